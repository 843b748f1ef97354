// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

// Test-only writer of version 2 character files: builds small synthetic characters (with
// compressed and uncompressed images, region data, branches, return animations, sounds) and
// records where their parts lie so that tests can damage them on purpose. It has its own encoder
// of the file's compression, written from the format description independently of the reader.
namespace AcsTestWriter {

// Appends bits from the least significant end of each byte, as the compressed data stores them.
class BitWriter
{
public:
    void bit(bool b);
    void bits(quint32 value, int count);
    // A literal byte (0 then 8 bits).
    void literal(uchar byte);
    // A copy (1, offset class and offset, length). Lengths are those the format can say.
    void copy(quint32 offset, quint32 length);
    void endMarker();
    // The compressed data: a 0x00 byte, the bits (the last byte filled with one bits) and
    // trailing 0xFF bytes.
    QByteArray data(int trailingFF = 6) const;

private:
    QByteArray m_bytes;
    int m_used = 8;
};

// Greedy LZ encoder of the format, ending with the end marker.
QByteArray compress(const QByteArray &raw);

struct Image {
    int width = 0;
    int height = 0;
    QByteArray pixels; // palette indexes, top row first, width * height bytes
    bool compressed = false;
    QList<QRect> region;
    bool regionCompressed = false;
    bool noPicture = false; // a one-byte block, as files use for an empty image
};

struct FrameImage {
    quint32 image = 0;
    qint16 x = 0;
    qint16 y = 0;
};

struct Branch {
    quint16 frame = 0;
    quint16 probability = 0;
};

struct Overlay {
    quint8 type = 0;
    bool replacesTopImage = false;
    quint16 image = 0;
    qint16 x = 0;
    qint16 y = 0;
    quint16 width = 0;
    quint16 height = 0;
    QList<QRect> region;
};

struct Frame {
    QList<FrameImage> images;
    qint16 sound = -1;
    quint16 duration = 10;
    qint16 exitFrame = -1;
    QList<Branch> branches;
    QList<Overlay> overlays;
};

struct Animation {
    QString name;
    quint8 transition = 2;
    QString returnAnimation;
    QList<Frame> frames;
};

struct Names {
    quint16 language = 0x0409;
    QString name;
    QString description;
    QString extra;
};

struct State {
    QString name;
    QStringList animations;
};

struct Character {
    quint16 width = 16;
    quint16 height = 16;
    quint8 transparentIndex = 0;
    quint32 flags = (1u << 5) | (1u << 9);
    QByteArray guid = QByteArray(16, '\x11');
    QList<Names> names;
    quint32 voiceSpeed = 0;
    quint16 voicePitch = 0;
    bool voiceExtra = false;
    quint8 balloonLines = 2;
    quint8 balloonChars = 20;
    QRgb balloonForeground = qRgb(0, 0, 0);
    QRgb balloonBackground = qRgb(255, 255, 225);
    QRgb balloonBorder = qRgb(10, 20, 30);
    QString balloonFont = QStringLiteral("Sans");
    qint32 balloonFontHeight = -13;
    qint32 balloonFontWeight = 700;
    bool balloonItalic = true;
    QList<QRgb> palette;
    QByteArray trayMask; // DIBs; no tray icon when both are empty
    QByteArray trayColor;
    QList<State> states;
    QList<Animation> animations;
    QList<Image> images;
    QList<QByteArray> sounds;
};

// Where the parts of a built file lie (absolute offsets).
struct Layout {
    qsizetype characterInfo = 0;
    qsizetype paletteCount = 0;
    qsizetype trayIconFlag = 0;
    qsizetype localizedInfo = 0;
    qsizetype animationList = 0;
    qsizetype imageList = 0;
    qsizetype soundList = 0;
    QList<qsizetype> animations;           // each animation's block
    QList<qsizetype> animationFrameCounts; // each animation's frame count field
    QList<qsizetype> images;               // each image's block
    QList<qsizetype> imagePixels;          // each image's pixel data (after its size field)
    QList<qsizetype> imageRegions;         // each image's region sizes (compressed, uncompressed)
    QList<qsizetype> sounds;
};

QByteArray build(const Character &character, Layout *layout = nullptr);

// A short mono 8-bit RIFF WAVE file.
QByteArray wave(int samples, uchar fill);

// A DIB (BITMAPINFOHEADER, table, rows bottom-up) of width x height; bitCount 1 or 4; rows are
// given top first as palette indexes.
QByteArray dib(int width, int height, int bitCount, const QList<QRgb> &table, const QList<QByteArray> &rows);

// A small but complete character: a palette with a transparent colour, compressed and uncompressed
// images with regions, animations "Show" (two layered images and a sound), "Read" (a return
// animation "ReadReturn"), "ReadReturn", "Idle" (random branches and exit branches), a speaking
// frame with mouth overlays, states, names in two languages, voice, balloon and a tray icon.
Character sample();

// Writes little-endian values into a built file, for damaging it.
void putU16(QByteArray &file, qsizetype at, quint16 value);
void putU32(QByteArray &file, qsizetype at, quint32 value);

} // namespace AcsTestWriter
