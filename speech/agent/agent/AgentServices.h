// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

class AgentClock;
class AudioOutput;
class SpeechEngine;

// What the agent component needs from outside: a speech engine, somewhere for the audio to go and
// a clock. The program uses standard(); tests pass a fake engine, the null output and a clock
// they move by hand.
struct AgentServices {
    // Makes (or shares) the engine; called when the agent connects, so that the engine warms up
    // while the program starts. Must not throw: an engine that cannot work says so in ensureReady().
    std::function<std::shared_ptr<SpeechEngine>()> engine;
    // An output for a character's audio at the engine's sample rate, made when the character loads.
    std::function<std::unique_ptr<AudioOutput>(int sampleRate)> audio;
    std::shared_ptr<const AgentClock> clock;

    // libespeak-ng, the default audio device (or none) and the machine's clock.
    static AgentServices standard();
};
