// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// How a character's voice sounds: what a character file asks of the speech engine, kept apart from
// the engine so that a character's description does not depend on how speech is made. Engines
// ignore what they cannot do.
struct SpeechVoice {
    QString name; // the engine's voice name; empty for its default voice
    int wordsPerMinute = 140;
    int pitch = 50; // 0 (lowest) to 100
    // The voice's own pitch in Hz, for characters made for engines that count so; 0 for none.
    // When given, it takes the place of pitch.
    int pitchHz = 0;
    // As character files count it: 0 any, 1 female, 2 male. A voice of the character's own (no name)
    // takes the gender where the engine has a voice of it.
    int gender = 0;
};
