// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Version 2 character files for the tests of the character loader and what plays its characters,
// made by the test-only writer from its sample character (tests/support/AcsTestWriter.h): a 24 x 20
// character with a voice of 170 words a minute at 120 Hz, a balloon of its own, and the
// animations "Show" (two frames, 120 and 300 ms, the first with sound 0), "Read" (two frames of
// 100 ms, return animation "ReadReturn"), "ReadReturn" (300 ms), "Idle" (frames of 100 ms with
// branches and exit branches; the state "IdlingLevel1") and "Speak" (one frame with mouth
// overlays; the state "Speaking").

#include "tests/support/AcsTestWriter.h"

#include <QFile>

namespace AcsTestCharacters {

using namespace AcsTestWriter;

// The sample with a "Hide" of two 100 ms frames and a sound 0 of one second.
inline Character reader()
{
    Character c = sample();
    c.sounds[0] = wave(11025, 0xC0);
    Frame hide;
    hide.images = {{0, 4, 3}};
    c.animations.append({QStringLiteral("Hide"), 2, QString(), {hide, hide}});
    return c;
}

// The same animations under other names, found only through the character's states.
inline Character statesOnly()
{
    Character c = reader();
    for (Animation &a : c.animations) {
        a.name = QStringLiteral("Other") + a.name;
        a.returnAnimation.clear();
    }
    c.states = {{QStringLiteral("Showing"), {QStringLiteral("NotThere"), QStringLiteral("OtherShow")}},
                {QStringLiteral("HIDING"), {QStringLiteral("OtherHide")}},
                {QStringLiteral("Speaking"), {QStringLiteral("OtherSpeak")}},
                {QStringLiteral("IdlingLevel1"), {QStringLiteral("OtherIdle")}}};
    return c;
}

// One animation and nothing else: no states, no voice, no balloon.
inline Character bare()
{
    Character c = reader();
    c.flags = 0;
    c.states.clear();
    c.animations = {c.animations.at(4)}; // "Speak"
    c.animations[0].name = QStringLiteral("Wave");
    return c;
}

inline QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test character %s", qPrintable(path));
    return path;
}

} // namespace AcsTestCharacters
