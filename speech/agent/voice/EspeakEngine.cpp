// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/EspeakEngine.h"

#include "common/LexoraError.h"
#include "speech/agent/base/AgentLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

namespace {

// Milliseconds of audio per callback: short, so that playing can start soon after a speak call.
constexpr int chunkMs = 40;
const QString defaultVoice = QStringLiteral("en");

QString statusText(espeak_ng_STATUS status)
{
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromLocal8Bit(buffer);
}

// What the synthesis callback needs to know about the speech in progress. The callback is a plain
// function of the library and runs on the worker thread inside espeak_Synth().
struct Synthesis {
    SpeechStream *stream = nullptr;
    int sampleRate = 0;
    std::vector<int> codePointToUtf16; // empty when the text is all in the basic plane
    int textLength = 0;
    qint64 samples = 0;

    int utf16Index(int codePoint) const
    {
        if (codePoint < 0)
            return 0;
        if (codePointToUtf16.empty())
            return qMin(codePoint, textLength);
        return codePointToUtf16[size_t(qMin<qsizetype>(codePoint, qsizetype(codePointToUtf16.size()) - 1))];
    }
};
thread_local Synthesis *currentSynthesis = nullptr;

// The voices the library lists for spec, named by the last part of their identifiers (the name a
// voice is selected by; "gmw/en-GB-scotland" is "en-GB-scotland", the variant "!v/f3" is "f3").
// Voices for MBROLA get an empty name.
QVector<InstalledVoice> listed(espeak_VOICE *spec)
{
    QVector<InstalledVoice> out;
    const espeak_VOICE **voices = espeak_ListVoices(spec);
    for (; voices && *voices; ++voices) {
        const QString identifier = QString::fromUtf8((*voices)->identifier);
        const QString name = identifier.startsWith(QLatin1String("mb/"))
                                 ? QString()
                                 : identifier.section(QLatin1Char('/'), -1).trimmed();
        QString title = QString::fromUtf8((*voices)->name).trimmed();
        title.replace(QLatin1Char('_'), QLatin1Char(' '));
        out.append(InstalledVoice{name, title});
    }
    return out;
}

int synthCallback(short *wav, int count, espeak_EVENT *events)
{
    Synthesis *s = currentSynthesis;
    if (!s)
        return 0; // the warm-up text: nothing to deliver
    SpeechChunk chunk;
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type != espeakEVENT_WORD)
            continue;
        SpeechWord word;
        word.sample = qint64(e->audio_position) * s->sampleRate / 1000;
        word.position = s->utf16Index(e->text_position - 1);
        word.length = s->utf16Index(e->text_position - 1 + e->length) - word.position;
        // The library reports empty words for characters it cannot say, out of their order.
        if (word.length > 0)
            chunk.words.append(word);
    }
    if (wav && count > 0)
        chunk.samples = QVector<qint16>(wav, wav + count);
    if (chunk.samples.isEmpty() && chunk.words.isEmpty())
        return s->stream->isCancelled() ? 1 : 0;
    s->samples += chunk.samples.size();
    return s->stream->push(std::move(chunk)) ? 0 : 1;
}

} // namespace

std::shared_ptr<EspeakEngine> EspeakEngine::shared()
{
    // Never destroyed, so never stopped: the library cannot start again once it has been stopped
    // (a second espeak_ng_Terminate() does not return).
    static const auto *const instance = new std::shared_ptr<EspeakEngine>(new EspeakEngine);
    return *instance;
}

EspeakEngine::EspeakEngine()
    : m_thread([this] { return start(); }, [this](const SpeechJobThread::Job &job) { speak(job); }, {})
{
}

EspeakEngine::~EspeakEngine() = default;

void EspeakEngine::ensureReady()
{
    const QString error = m_thread.waitUntilStarted();
    if (!error.isEmpty())
        throw LexoraError(error);
}

int EspeakEngine::sampleRate() const
{
    std::unique_lock lock(m_mutex);
    return m_sampleRate;
}

void EspeakEngine::synthesize(const QString &text, const SpeechVoice &voice,
                              const std::shared_ptr<SpeechStream> &stream)
{
    m_thread.add(SpeechJobThread::Job{text, voice, stream});
}

bool EspeakEngine::hasVoice(const QString &name) const
{
    const QString voice = name.section(QLatin1Char('+'), 0, 0);
    const QString variant = name.section(QLatin1Char('+'), 1);
    const auto named = [](const QVector<InstalledVoice> &list, const QString &wanted) {
        return std::any_of(list.begin(), list.end(), [&wanted](const InstalledVoice &v) {
            return v.name.compare(wanted, Qt::CaseInsensitive) == 0;
        });
    };
    m_thread.waitUntilStarted();
    std::unique_lock lock(m_mutex);
    return named(m_voices, voice) && (variant.isEmpty() || named(m_variants, variant));
}

QVector<InstalledVoice> EspeakEngine::voices() const
{
    m_thread.waitUntilStarted();
    std::unique_lock lock(m_mutex);
    return m_voices;
}

QVector<InstalledVoice> EspeakEngine::variants() const
{
    m_thread.waitUntilStarted();
    std::unique_lock lock(m_mutex);
    return m_variants;
}

QString EspeakEngine::start()
{
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status == ENS_OK)
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, chunkMs, nullptr);
    if (status != ENS_OK) {
        const QString why = statusText(status);
        qCWarning(lcAgent) << "espeak-ng did not start:" << why;
        return QCoreApplication::translate(
                   "EspeakEngine",
                   "The speech engine could not start (%1). Install the espeak-ng-data package")
            .arg(why);
    }
    espeak_SetSynthCallback(synthCallback);
    QVector<InstalledVoice> voices = listed(nullptr);
    voices.erase(std::remove_if(voices.begin(), voices.end(),
                                [](const InstalledVoice &v) { return v.name.isEmpty(); }),
                 voices.end());
    espeak_VOICE variantSpec{};
    variantSpec.languages = "variant";
    const QVector<InstalledVoice> variants = listed(&variantSpec);
    selectVoice(SpeechVoice{defaultVoice, 175, 50});
    // The first text after start-up is slow (voice and dictionary loading); speak one nobody hears
    // so that the first real piece starts at once.
    static const char warmUp[] = "Ready.";
    espeak_Synth(warmUp, sizeof warmUp, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    std::unique_lock lock(m_mutex);
    m_sampleRate = espeak_ng_GetSampleRate();
    m_voices = voices;
    m_variants = variants;
    return QString();
}

QString EspeakEngine::voiceNameFor(const SpeechVoice &voice)
{
    if (!voice.name.isEmpty())
        return voice.name;
    return voice.gender == 1 ? defaultVoice + QStringLiteral("+f3") : defaultVoice;
}

int EspeakEngine::pitchFor(const SpeechVoice &voice)
{
    if (voice.pitchHz <= 0)
        return voice.pitch;
    const bool female = voice.name.isEmpty() && voice.gender == 1;
    return pitchForHz(voice.pitchHz, female ? femaleVoiceHz : defaultVoiceHz);
}

void EspeakEngine::selectVoice(const SpeechVoice &voice)
{
    const QString name = voiceNameFor(voice);
    if (name != m_voice) {
        espeak_ng_STATUS status = espeak_ng_SetVoiceByName(name.toUtf8().constData());
        if (status != ENS_OK) {
            qCWarning(lcAgent) << "espeak-ng voice" << name << "unusable:" << statusText(status) << "- using"
                               << defaultVoice;
            status = espeak_ng_SetVoiceByName(defaultVoice.toUtf8().constData());
            if (status != ENS_OK)
                qCWarning(lcAgent) << "espeak-ng default voice unusable:" << statusText(status);
        }
        m_voice = name;
    }
    espeak_ng_SetParameter(espeakRATE, qBound(minimumRate, voice.wordsPerMinute, maximumRate), 0);
    espeak_ng_SetParameter(espeakPITCH, qBound(0, pitchFor(voice), 100), 0);
}

int EspeakEngine::pitchForHz(int hz, double baseHz)
{
    if (hz <= 0)
        return 50;
    return qBound(0, int(std::lround(50.0 + 50.0 * std::log2(hz / baseHz))), 100);
}

void EspeakEngine::speak(const SpeechJobThread::Job &job)
{
    selectVoice(job.voice);

    Synthesis synthesis;
    synthesis.stream = job.stream.get();
    synthesis.sampleRate = sampleRate();
    synthesis.textLength = int(job.text.size());
    QString text = job.text;
    // A NUL would end the library's text early.
    text.replace(QChar(0), QChar(32));
    bool surrogates = false;
    for (QChar c : std::as_const(text))
        surrogates = surrogates || c.isSurrogate();
    if (surrogates) {
        synthesis.codePointToUtf16.reserve(size_t(text.size()) + 1);
        for (int i = 0; i < text.size(); ++i) {
            synthesis.codePointToUtf16.push_back(i);
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        synthesis.codePointToUtf16.push_back(int(text.size()));
    }
    const QByteArray utf8 = text.toUtf8();

    currentSynthesis = &synthesis;
    // The pause after the last word is the sentence's own pause, so that pieces follow each other
    // as sentences of one text do.
    const espeak_ERROR error = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    currentSynthesis = nullptr;
    if (error != EE_OK && !job.stream->isCancelled()) {
        qCWarning(lcAgent) << "espeak-ng synthesis failed with" << error;
        job.stream->fail(
            QCoreApplication::translate("EspeakEngine", "The speech engine failed to speak the text"));
        return;
    }
    job.stream->finish();
}
