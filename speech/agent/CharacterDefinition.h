// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/SpeechEngine.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>

// One picture of an animation and how long it stays.
struct CharacterFrame {
    int image = 0; // index into CharacterDefinition::images
    int durationMs = 100;
    bool hasMouth = false; // whether the mouth pictures fit this frame
    QPoint mouth;          // where a mouth picture's top-left corner goes
};

// A named animation. Frames before loopFrom play once; with loopFrom >= 0 the frames from there on
// repeat until another animation is played, and the animation becomes the character's pose.
struct CharacterAnimation {
    QString name;
    QVector<CharacterFrame> frames;
    int loopFrom = -1;

    bool loops() const { return loopFrom >= 0; }
    qint64 introUs() const; // frames before the loop, or all frames of an animation that does not loop
    qint64 loopUs() const;  // one round of the loop; 0 when it does not loop
    // The frame shown elapsedUs after the animation started.
    int frameAt(qint64 elapsedUs) const;
};

// Everything a character file describes, checked and decoded: what the character looks like, how
// it moves and how it sounds. Animation names are matched without regard to case.
struct CharacterDefinition {
    QString name;
    QString description;
    QSize size;
    SpeechVoice voice;
    QVector<QImage> images; // every frame picture, all of size
    QVector<QImage> mouths; // mouth pictures from barely open to wide open; may be empty
    QString idleAnimation;  // the pose between animations
    QHash<QString, CharacterAnimation> animations; // keyed by lower-case name

    const CharacterAnimation *animation(const QString &name) const;
    // Names every character must have, since the reader plays them.
    static QStringList requiredAnimations();
};
