// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/ChosenVoiceEngine.h"
#include "speech/agent/voice/EspeakEngine.h"
#include "speech/agent/voice/FliteEngine.h"
#include "speech/agent/voice/VoiceModule.h"

namespace {

std::shared_ptr<SpeechEngine> makeEngine(std::shared_ptr<const VoiceId> choice,
                                         std::shared_ptr<const QString> language)
{
    // The eSpeak NG engine is taken at once, but Flite is given as a function returning its shared
    // engine.
    return std::make_shared<ChosenVoiceEngine>(
        EspeakEngine::shared(), [] { return std::static_pointer_cast<SpeechEngine>(FliteEngine::shared()); },
        std::move(choice), std::move(language));
}

VoiceCatalogue listVoices()
{
    const std::shared_ptr<EspeakEngine> espeak = EspeakEngine::shared();
    // Voices and variants come from the shared eSpeak NG engine; Flite's list comes from a static
    // call.
    return VoiceCatalogue(espeak->voices(), espeak->variants(), FliteEngine::voices());
}

} // namespace

const VoiceModule &linkedVoiceModule()
{
    // The local static is built once, on the first call, with thread-safe initialisation, so every
    // call and lexoraVoiceModule() return the same object.
    static const VoiceModule module = [] {
        VoiceModule m;
        m.engine = makeEngine;
        m.audio = createAudioOutput;
        m.voices = listVoices;
        m.decodeSound = WaveSound::decodeAt;
        return m;
    }();
    return module;
}
