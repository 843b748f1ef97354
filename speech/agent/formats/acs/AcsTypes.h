// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

// The parts of a version 2 character file as the rest of the program sees them: plain values, no
// file offsets. Indexes into the image and sound lists are kept as read; the reader has already
// dropped branches and exit frames that point outside their animation.

// Name and description of the character in one language.
struct AcsLocalizedInfo {
    quint16 languageId = 0; // Windows LANGID; the low 10 bits are the primary language
    QString name;
    QString description;
    QString extraData;
};

// The text-to-speech settings the character was made for.
struct AcsVoiceInfo {
    QUuid engineId;
    QUuid modeId;
    quint32 speed = 0; // words per minute as the old speech interface counted them
    quint16 pitch = 0; // in Hz
    bool hasExtraData = false;
    quint16 languageId = 0;
    QString dialect;
    quint16 gender = 0; // 0 neutral, 1 female, 2 male
    quint16 age = 0;
    QString style;
};

// The word balloon: size in text and its colours and font.
struct AcsBalloonInfo {
    quint8 lines = 0;
    quint8 charsPerLine = 0;
    QColor foreground;
    QColor background;
    QColor border;
    QString fontName;
    qint32 fontHeight = 0; // logical font height (negative: character height in pixels)
    qint32 fontWeight = 0; // 400 normal, 700 bold
    bool italic = false;
    quint8 unknown = 0;
};

// A state (such as "SPEAKING" or "IDLINGLEVEL1") and the animations the character plays for it.
struct AcsState {
    QString name;
    QStringList animations;
};

namespace AcsFlags {
// Bits of AcsCharacterInfo::flags.
constexpr quint32 VoiceDisabled = 1u << 4;
constexpr quint32 VoiceEnabled = 1u << 5;
constexpr quint32 BalloonDisabled = 1u << 8;
constexpr quint32 BalloonEnabled = 1u << 9;
constexpr quint32 BalloonSizeToText = 1u << 16;
constexpr quint32 BalloonNoAutoHide = 1u << 17;
constexpr quint32 BalloonNoAutoPace = 1u << 18;
constexpr quint32 StandardAnimationSet = 1u << 20;
} // namespace AcsFlags

struct AcsCharacterInfo {
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    QUuid guid;
    QList<AcsLocalizedInfo> localized;
    quint16 width = 0;
    quint16 height = 0;
    quint8 transparentIndex = 0;
    quint32 flags = 0;
    quint16 animationSetMajor = 0;
    quint16 animationSetMinor = 0;
    bool hasVoice = false;
    AcsVoiceInfo voice;
    bool hasBalloon = false;
    AcsBalloonInfo balloon;
    // 256 entries, opaque; entries the file does not give are black.
    QList<QRgb> palette;
    // Null when the file has none or it could not be decoded.
    QImage trayIcon;
    QList<AcsState> states;

    // The name in English when the file has one, else in its first language.
    QString name() const;
    QString description() const;
};

// One image of a frame, drawn at an offset from the character's top left corner.
struct AcsFrameImage {
    quint32 image = 0;
    qint16 x = 0;
    qint16 y = 0;
};

struct AcsBranch {
    int frame = 0;
    int probability = 0; // percent
};

// Mouth shapes of the overlays shown while the character speaks.
enum class AcsMouth : quint8 {
    Closed = 0,
    WideOpen1 = 1,
    WideOpen2 = 2,
    WideOpen3 = 3,
    WideOpen4 = 4,
    Medium = 5,
    Narrow = 6,
};

struct AcsOverlay {
    quint8 type = 0; // an AcsMouth value when the file is sound
    bool replacesTopImage = false;
    quint16 image = 0;
    quint8 unknown = 0;
    qint16 x = 0;
    qint16 y = 0;
    quint16 width = 0;
    quint16 height = 0;
    // Window shape of the overlay, as RGNDATA bytes; empty when the file gives none.
    QByteArray region;
};

struct AcsFrame {
    // In the order of the file: the first image is drawn on top.
    QList<AcsFrameImage> images;
    int sound = -1;     // index into the sound list, -1 for none
    int durationMs = 0; // the file counts hundredths of a second
    int exitFrame = -1; // where to go when the animation is asked to end, -1 for none
    QList<AcsBranch> branches;
    QList<AcsOverlay> overlays;
};

// What the character does when an animation has played to its end.
enum class AcsTransition : quint8 {
    ReturnAnimation = 0, // play returnAnimation
    ExitBranches = 1,    // the frames' exit branches lead back to the rest pose
    None = 2,
};

struct AcsAnimation {
    QString name;
    AcsTransition transition = AcsTransition::None;
    quint8 rawTransition = 2;
    QString returnAnimation;
    QList<AcsFrame> frames;
};
