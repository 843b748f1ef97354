// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/VoiceCatalogue.h"
#include "speech/agent/voice/WaveSound.h"

#include <QString>
#include <memory>

class AudioOutput;
class SpeechEngine;

// What the voice module (the speech engines, the audio output and the decoding of the characters'
// sounds, with the libraries behind them) gives the program. The module is a library of its own,
// loaded the first time the program needs one of them, so that a start that reads no aloud never
// maps eSpeak NG, Flite, Qt Multimedia or libsndfile. Both sides are built from the same sources
// in the same build; version tells a module left over from another build.
struct VoiceModule {
    static constexpr int currentVersion = 1;
    int version = currentVersion;
    // The engine the characters speak through (see ChosenVoiceEngine), reading choice and language
    // at every speech.
    std::shared_ptr<SpeechEngine> (*engine)(std::shared_ptr<const VoiceId> choice,
                                            std::shared_ptr<const QString> language) = nullptr;
    // The default audio device at sampleRate, or the null output (see createAudioOutput).
    std::unique_ptr<AudioOutput> (*audio)(int sampleRate) = nullptr;
    VoiceCatalogue (*voices)() = nullptr;
    // A character's frame sound decoded and brought to rate (see WaveSound::decodeAt).
    WaveSound::Decoded (*decodeSound)(QByteArrayView wave, int rate) = nullptr;
};

// The engines, the audio and the decoding as the voice code provides them; the module's entry point
// hands this out, and a program that links the voice code itself (a test, a benchmark) may pass it
// to AgentServices::useLinkedVoiceModule().
const VoiceModule &linkedVoiceModule();

// The one symbol the module exports, by this name.
#define LEXORA_VOICE_MODULE_ENTRY "lexoraVoiceModule"
extern "C" const VoiceModule *lexoraVoiceModule();
