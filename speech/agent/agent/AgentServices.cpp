// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/agent/AgentServices.h"

#include "speech/agent/base/AgentClock.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/EspeakEngine.h"

AgentServices AgentServices::standard()
{
    AgentServices services;
    services.engine = [] { return std::static_pointer_cast<SpeechEngine>(EspeakEngine::shared()); };
    services.audio = [](int sampleRate) { return createAudioOutput(sampleRate); };
    services.clock = std::make_shared<SteadyClock>();
    return services;
}
