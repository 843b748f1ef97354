// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/agent/AgentServices.h"

#include "common/LexoraError.h"
#include "speech/agent/base/AgentClock.h"
#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/SpeechEngine.h"
#include "speech/agent/voice/VoiceModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace {

// When module is null, library is empty and problem holds the reason.
struct LoadedModule {
    // Never unloaded (a QLibrary leaves its library loaded when it goes): the engines' threads and
    // the audio run in it until the process ends.
    std::unique_ptr<QLibrary> library;
    const VoiceModule *module = nullptr;
    QString problem; // why there is no module
};

// Where the module may be: installed, in the library folder the packaging puts it in; in the build
// folder, beside the program, or one folder up for the tests' and benchmarks' programs.
QStringList modulePlaces()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral(LEXORA_VOICE_MODULE_FILE);
    return {dir + QStringLiteral("/" LEXORA_VOICE_MODULE_DIR "/") + file, dir + QLatin1Char('/') + file,
            dir + QStringLiteral("/../") + file};
}

// Tries each place in order, and the first one that exists, has the entry and matches the version
// wins. If several fail, problem keeps the reason from the last one.
LoadedModule loadModule()
{
    LoadedModule loaded;
    const QStringList places = modulePlaces();
    for (const QString &place : places) {
        if (!QFileInfo::exists(place))
            continue;
        // The library is opened by its canonical path, though the log shows the place as it was
        // found.
        auto library = std::make_unique<QLibrary>(QFileInfo(place).canonicalFilePath());
        const auto entry =
            reinterpret_cast<const VoiceModule *(*)()>(library->resolve(LEXORA_VOICE_MODULE_ENTRY));
        if (!entry) {
            // The resolve error is kept and the next place is tried.
            loaded.problem = library->errorString();
            continue;
        }
        const VoiceModule *module = entry();
        // A null module or one whose version is not currentVersion is rejected.
        if (!module || module->version != VoiceModule::currentVersion) {
            loaded.problem = QStringLiteral("%1 is from another build of the program").arg(place);
            continue;
        }
        qCInfo(lcAgent) << "voice module loaded from" << place;
        // Moving the library into the result keeps the QLibrary alive in the static LoadedModule.
        loaded.library = std::move(library);
        loaded.module = module;
        return loaded;
    }
    // The problem is still empty only when none of the places existed, so the message lists every
    // place that was searched.
    if (loaded.problem.isEmpty())
        loaded.problem =
            QStringLiteral("%1 was not found in %2")
                .arg(QStringLiteral(LEXORA_VOICE_MODULE_FILE), places.join(QStringLiteral(", ")));
    qCWarning(lcAgent).noquote() << "no speech or sound:" << loaded.problem;
    return loaded;
}

// A function-local static, so useLinkedVoiceModule can set it before voiceModule first reads it,
// whatever the order of static initialisation.
const VoiceModule *&linkedModule()
{
    static const VoiceModule *module = nullptr;
    return module;
}

// Loaded once, by whichever thread asks first.
const LoadedModule &voiceModule()
{
    // A local static is initialised once even when threads race. The linked module is read only at
    // that moment, so setting it later has no effect. A linked module has no library.
    static const LoadedModule loaded = [] {
        if (!linkedModule())
            return loadModule();
        LoadedModule linked;
        linked.module = linkedModule();
        return linked;
    }();
    return loaded;
}

// Stands for the engine when the module could not be loaded: it says why wherever it is asked to
// speak.
class MissingEngine : public SpeechEngine
{
public:
    // The user's message is built once and reused by every failing call.
    explicit MissingEngine(QString problem)
        : m_problem(QCoreApplication::translate("AgentServices", "The speech engine could not be loaded: %1")
                        .arg(problem))
    {
    }
    void ensureReady() override { throw LexoraError(m_problem); }
    // A fixed rate is returned even though ensureReady always throws.
    int sampleRate() const override { return 22050; }
    void synthesize(const QString &, const SpeechVoice &,
                    const std::shared_ptr<SpeechStream> &stream) override
    {
        // Speaking does not throw; the stream is failed with the same message.
        stream->fail(m_problem);
    }
    bool hasVoice(const QString &) const override { return false; }

private:
    QString m_problem;
};

} // namespace

void AgentServices::useLinkedVoiceModule(const VoiceModule *module)
{
    linkedModule() = module;
}

// Each call makes its own choice and language. The setters write them, and the engines that
// engine() makes get the same pointers, so they see later choices.
AgentServices AgentServices::standard()
{
    AgentServices services;
    const auto choice = std::make_shared<VoiceId>();
    const auto language = std::make_shared<QString>();
    services.engine = [choice, language]() -> std::shared_ptr<SpeechEngine> {
        const LoadedModule &loaded = voiceModule();
        // With no module, each call makes a new MissingEngine carrying the load problem.
        if (!loaded.module)
            return std::make_shared<MissingEngine>(loaded.problem);
        return loaded.module->engine(choice, language);
    };
    services.audio = [](int sampleRate) -> std::unique_ptr<AudioOutput> {
        const LoadedModule &loaded = voiceModule();
        // Without a module the audio is the null output, whatever the sample rate.
        if (!loaded.module)
            return std::make_unique<NullAudioOutput>();
        return loaded.module->audio(sampleRate);
    };
    services.clock = std::make_shared<SteadyClock>();
    services.voices = [] {
        const LoadedModule &loaded = voiceModule();
        // Without a module the catalogue is empty.
        return loaded.module ? loaded.module->voices() : VoiceCatalogue();
    };
    services.chooseVoice = [choice](const VoiceId &voice) { *choice = voice; };
    services.bookLanguage = [language](const QString &code) { *language = code; };
    services.decodeSound = [](QByteArrayView wave, int rate) {
        const LoadedModule &loaded = voiceModule();
        if (!loaded.module) {
            // Without a module the decoder reports the load problem instead of samples.
            WaveSound::Decoded none;
            none.problem = loaded.problem;
            return none;
        }
        return loaded.module->decodeSound(wave, rate);
    };
    return services;
}
