// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/formats/CharacterFile.h"

// The character files of version 2 of the old agent platform, read by AcsCharacter and turned
// into a character the speaking-character component plays: its frames composed of several images
// and decoded only when first shown, its mouth overlays, frame sounds, voice and balloon. The
// platform's other kinds of file (web-delivery .acf and .aca, version 1.5) are recognised too, so
// that they are refused with a message that says what they are.
//
// The four animations the reader plays are taken from the character where it has them; where it
// does not, they stand for the nearest the character has, in this order:
//   Show        the first animation of the state "Showing"; none: the character just appears
//   Hide        the first animation of the state "Hiding"; none: the character just disappears
//   Read        "Reading", the first animation of the state "Speaking", else the rest pose
//   ReadReturn  the return animation of what Read stands for, "RestPose", else the rest pose
// The rest pose is "RestPose", else the first animation of the states "IdlingLevel1" to
// "IdlingLevel3", else the character's first animation; animations without frames are passed over. While
// speaking at rest the character plays the first animation of its state "Speaking", whose frames carry the
// mouth overlays.
class AcsCharacterReader : public CharacterReader
{
public:
    bool recognises(const QByteArray &head) const override;
    // Throws AcsFormatError (a LexoraError) for a file of another kind or one damaged beyond use.
    CharacterDefinition read(const QByteArray &data, const QString &path) const override;

    // The mouth overlay types (AcsMouth values) for the mouth shapes from barely to wide open.
    static QList<int> mouthTypes();
};
