// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/VoiceCatalogue.h"
#include "speech/agent/voice/WaveSound.h"

#include <functional>
#include <memory>

class AgentClock;
class AudioOutput;
class SpeechEngine;
struct VoiceModule;

// What the agent component needs from outside: a speech engine, somewhere for the audio to go and
// a clock. The program uses standard(); tests pass a fake engine, the null output and a clock
// they move by hand.
struct AgentServices {
    // Makes (or shares) the engine; called when the first character loads, so that a reader that
    // shows none never starts one. Must not throw: an engine that cannot work says so in ensureReady().
    std::function<std::shared_ptr<SpeechEngine>()> engine;
    // An output for a character's audio at the engine's sample rate, made when the character loads.
    std::function<std::unique_ptr<AudioOutput>(int sampleRate)> audio;
    std::shared_ptr<const AgentClock> clock;
    // The voices there are to choose from; listing them may start the engines that have them.
    // Either function may be empty: then no voice is offered, and a choice changes nothing.
    std::function<VoiceCatalogue()> voices;
    // Has the engines engine() makes speak with voice from their next speech on.
    std::function<void(const VoiceId &voice)> chooseVoice;
    // Tells the engines engine() makes the language of the book being read (an eSpeak NG language
    // name, "en" for English), for the character's own voice to give way to a voice of that
    // language. May be empty: then every book is read by the character's own voice.
    std::function<void(const QString &language)> bookLanguage;
    // Decodes the characters' frame sounds (on a thread of the pool). May be empty: then the
    // characters play no frame sounds.
    WaveSound::Decoder decodeSound;

    // libespeak-ng with the voice chosen among its voices and Flite's, the default audio device (or
    // none), libsndfile for the frame sounds and the machine's clock. The engines, the audio and
    // the decoding live in the voice module, loaded when one of them is first asked for; when it
    // cannot be loaded, the engine says why in ensureReady(), the audio is the null output, no voice
    // is listed and no frame sound decoded.
    static AgentServices standard();
    // For a program that links the voice code itself (tests, benchmarks): standard() uses module
    // instead of loading its own copy, so that the process has one eSpeak NG engine. Call before
    // standard()'s functions are first used.
    static void useLinkedVoiceModule(const VoiceModule *module);
};
