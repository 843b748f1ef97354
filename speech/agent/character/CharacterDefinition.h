// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/VoiceSettings.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVector>
#include <memory>

// Where a frame may go after it has shown: to frame, in probability percent of the plays.
struct CharacterBranch {
    int frame = 0;
    int probability = 0;
};

// One picture of an animation and how long it stays.
struct CharacterFrame {
    int image = 0;          // the picture, as the character's artwork numbers them
    int durationMs = 100;   // 0: passed over at once
    bool hasPicture = true; // a frame without one shows nothing, and is not shown at all when it lasts 0
    bool hasMouth = false;  // whether the mouth pictures fit this frame
    QPoint mouth;           // where a mouth picture's top-left corner goes, for artwork that needs it
    int sound = -1;         // the artwork's sound played as the frame appears; -1 for none
    int exitFrame = -1;     // where to go when the animation is ended early; -1: the next frame
    QVector<CharacterBranch> branches; // taken by chance after the frame (AcsPlayback's rules)
};

// A named animation. Its frames play in order unless a branch leads elsewhere; an animation whose
// certain branches (100 %) lead back for ever loops: it becomes the character's pose and goes on
// until another animation is played.
struct CharacterAnimation {
    QString name;
    QVector<CharacterFrame> frames;
    // Played before whatever the character does next after this animation, to bring it back to
    // its rest pose; empty for none. Until then the character keeps the last frame on show.
    QString returnAnimation;

    bool loops() const;
    // How long a play lasts taking only certain branches: to the end, or up to where it loops.
    qint64 introUs() const;
};

// How the word balloon looks; invalid colours and an empty font family leave the balloon's own.
struct BalloonStyle {
    QColor foreground;
    QColor background;
    QColor border;
    QString fontFamily;
    int fontPixelSize = 0; // 0: the balloon's own size
    int fontWeight = 400;  // 100 to 900
    bool italic = false;
    int lines = 0;        // 0: the balloon's own number of lines
    int charsPerLine = 0; // 0: the balloon's own width
};

// Draws a character's frames. Each kind of character file draws in its own way (whole pictures
// with a mouth drawn on top, or frames composed of several images with mouth overlays) and may
// decode its pictures only when they are first shown. Called on the GUI thread only.
class CharacterArtwork
{
public:
    virtual ~CharacterArtwork() = default;
    // The frame at the character's size with mouth (an index into the mouth shapes, -1 for the
    // frame as it is), premultiplied ARGB. A picture that cannot be decoded shows as nothing.
    virtual QImage picture(const CharacterFrame &frame, int mouth) const = 0;
    // The sound at index (a RIFF WAVE file as stored); empty when there is none.
    virtual QByteArray sound(int index) const;
    virtual int soundCount() const;
};

// Everything a character file describes, checked: what the character looks like, how it moves
// and how it sounds. Animation names are matched without regard to case; an alias lets a name the
// program plays stand for the animation a character has in its place.
struct CharacterDefinition {
    QString name;
    QString description;
    QSize size;
    SpeechVoice voice;
    BalloonStyle balloon;
    std::shared_ptr<const CharacterArtwork> artwork;
    int mouthShapes = 0;   // mouth shapes from barely to wide open
    QString idleAnimation; // the pose between animations
    // Played while speaking when the frame on show has no mouth and the character is at rest;
    // empty for none.
    QString speakingAnimation;
    QHash<QString, CharacterAnimation> animations; // keyed by lower-case name
    QHash<QString, QString> aliases;               // lower-case name to the name of an animation

    const CharacterAnimation *animation(const QString &name) const;
    // Names the reader plays. Our own files must have each; for other kinds the reader finds
    // animations to stand in for them, and a character without "Show" or "Hide" just appears or
    // disappears.
    static QStringList requiredAnimations();
};
