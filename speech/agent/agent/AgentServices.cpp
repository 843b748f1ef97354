// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/agent/AgentServices.h"

#include "speech/agent/base/AgentClock.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/ChosenVoiceEngine.h"
#include "speech/agent/voice/EspeakEngine.h"
#include "speech/agent/voice/FliteEngine.h"

AgentServices AgentServices::standard()
{
    AgentServices services;
    const auto choice = std::make_shared<VoiceId>();
    const auto language = std::make_shared<QString>();
    services.engine = [choice, language] {
        return std::make_shared<ChosenVoiceEngine>(
            EspeakEngine::shared(),
            [] { return std::static_pointer_cast<SpeechEngine>(FliteEngine::shared()); }, choice, language);
    };
    services.audio = [](int sampleRate) { return createAudioOutput(sampleRate); };
    services.clock = std::make_shared<SteadyClock>();
    services.voices = [] {
        const std::shared_ptr<EspeakEngine> espeak = EspeakEngine::shared();
        return VoiceCatalogue(espeak->voices(), espeak->variants(), FliteEngine::voices());
    };
    services.chooseVoice = [choice](const VoiceId &voice) { *choice = voice; };
    services.bookLanguage = [language](const QString &code) { *language = code; };
    return services;
}
