// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/acs/AcsBitmap.h"

#include <QtEndian>

namespace {

// Reads a little-endian value at byte offset at with no bounds check; callers must first check
// that the bytes exist.
quint32 u32At(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.data() + at);
}

// The same four bytes read as signed, for DIB sizes and region coordinates, which may be negative.
qint32 i32At(QByteArrayView data, qsizetype at)
{
    return qint32(u32At(data, at));
}

quint16 u16At(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.data() + at);
}

// Region coordinates are kept within what a QRect and a window can use.
constexpr qint32 maxCoordinate = 1 << 15;

// A region header is 32 bytes, with its own size at 0 and the rectangle count at 8; each rectangle
// is four i32 values: left, top, right and bottom.
constexpr qsizetype rgnHeaderSize = 32;
constexpr qsizetype rectSize = 16;

} // namespace

// Turns one palette index per byte into premultiplied colours and flips the bottom-up rows, which
// lie stride(width) bytes apart. Indexes past the palette are opaque black, and transparentIndex
// is fully transparent. Bytes past the end of the data read as index 0, so short data still gives
// a picture; sizes out of range give a null image.
QImage AcsBitmap::fromIndexed(QByteArrayView bottomUpRows, int width, int height, const QList<QRgb> &palette,
                              int transparentIndex)
{
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return {};
    QRgb table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = i < palette.size() ? qPremultiply(palette[i]) : qRgb(0, 0, 0);
    if (transparentIndex >= 0 && transparentIndex < 256)
        table[transparentIndex] = 0;

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = stride(width);
    const qsizetype available = bottomUpRows.size();
    const uchar *src = reinterpret_cast<const uchar *>(bottomUpRows.data());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Row y of the picture comes from stored row height-1-y: with height 3, the top row is the
        // third stored row.
        const qsizetype rowStart = qsizetype(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const qsizetype at = rowStart + x;
            line[x] = table[at < available ? src[at] : 0];
        }
    }
    return image;
}

// Reads an uncompressed DIB with a header of at least 40 bytes at 1, 4, 8, 24 or 32 bits per pixel
// into an opaque picture. Anything else, or data too short for the pixels it declares, gives a
// null image.
QImage AcsBitmap::fromDib(QByteArrayView dib)
{
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = u32At(dib, 0);
    const qint32 width = i32At(dib, 4);
    const qint32 rawHeight = i32At(dib, 8);
    const int bitCount = u16At(dib, 14);
    const quint32 compression = u32At(dib, 16);
    const quint32 colorsUsed = u32At(dib, 32);
    if (headerSize < 40 || headerSize > quint32(dib.size()) || compression != 0)
        return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return {};
    // A positive height means the rows are stored bottom-up; a negative one means top-down.
    const bool bottomUp = rawHeight > 0;
    const qint64 height = qAbs(qint64(rawHeight));
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return {};

    // Palette formats use colorsUsed entries, or 2^bitCount when it is 0: 4 bits with colorsUsed 0
    // gives 16.
    const quint32 tableSize = bitCount <= 8 ? (colorsUsed ? colorsUsed : (1u << bitCount)) : 0;
    if (tableSize > 256)
        return {};
    const qsizetype bitsStart = qsizetype(headerSize) + qsizetype(tableSize) * 4;
    // Rows are padded to a multiple of 4 bytes: width 10 at 4 bits is 40 bits, and (40 + 31) / 32
    // * 4 gives 8 bytes.
    const qsizetype rowBytes = ((qsizetype(width) * bitCount + 31) / 32) * 4;
    if (bitsStart + rowBytes * height > dib.size())
        return {};

    // Zeroed, so an index past a short colour table gives transparent black.
    QRgb table[256] = {};
    for (quint32 i = 0; i < tableSize; ++i) {
        const qsizetype at = qsizetype(headerSize) + 4 * qsizetype(i);
        // Each table entry is stored as blue, green, red and one unused byte.
        table[i] = qRgb(uchar(dib[at + 2]), uchar(dib[at + 1]), uchar(dib[at]));
    }

    QImage image(width, int(height), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const auto *bits = reinterpret_cast<const uchar *>(dib.data() + bitsStart);
    for (int y = 0; y < height; ++y) {
        const uchar *row = bits + (bottomUp ? height - 1 - y : y) * rowBytes;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1:
                // Bits run from the most significant, so pixel 0 is bit 7 of the first byte.
                line[x] = table[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                line[x] = table[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                break;
            case 8:
                line[x] = table[row[x]];
                break;
            default: {
                const uchar *p = row + qsizetype(x) * (bitCount / 8);
                // qRgb makes every pixel opaque, so the fourth byte of a 32-bit pixel is ignored.
                line[x] = qRgb(p[2], p[1], p[0]);
            }
            }
        }
    }
    return image;
}

// Pixels whose mask is light (grey above 127) become transparent, and only where the two pictures
// overlap. A mask that cannot be read leaves the icon opaque.
QImage AcsBitmap::trayIcon(QByteArrayView mask, QByteArrayView color)
{
    QImage icon = fromDib(color);
    if (icon.isNull())
        return {};
    const QImage maskImage = fromDib(mask);
    if (maskImage.isNull())
        return icon;
    const int h = qMin(icon.height(), maskImage.height());
    const int w = qMin(icon.width(), maskImage.width());
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
        const auto *maskLine = reinterpret_cast<const QRgb *>(maskImage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qGray(maskLine[x]) > 127)
                line[x] = 0;
    }
    return icon;
}

// When the data is bad, problem holds the reason and rects stays empty. Rectangles with no area
// are dropped.
AcsBitmap::Rects AcsBitmap::regionRects(QByteArrayView rgnData)
{
    Rects result;
    if (rgnData.size() < rgnHeaderSize) {
        result.problem =
            QStringLiteral("its region data is %1 bytes, shorter than a region header").arg(rgnData.size());
        return result;
    }
    const quint32 headerSize = u32At(rgnData, 0);
    const quint32 count = u32At(rgnData, 8);
    if (headerSize < rgnHeaderSize || headerSize > quint32(rgnData.size())) {
        result.problem = QStringLiteral("its region data has a header of %1 bytes").arg(headerSize);
        return result;
    }
    // count * 16 is computed in 64 bits, so a huge count cannot wrap before the comparison.
    if (qint64(count) * rectSize > rgnData.size() - qsizetype(headerSize)) {
        result.problem =
            QStringLiteral("its region data counts %1 rectangles, more than it holds").arg(count);
        return result;
    }
    result.rects.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(headerSize) + qsizetype(i) * rectSize;
        const qint32 left = qBound(-maxCoordinate, i32At(rgnData, at), maxCoordinate);
        const qint32 top = qBound(-maxCoordinate, i32At(rgnData, at + 4), maxCoordinate);
        const qint32 right = qBound(-maxCoordinate, i32At(rgnData, at + 8), maxCoordinate);
        const qint32 bottom = qBound(-maxCoordinate, i32At(rgnData, at + 12), maxCoordinate);
        // The stored right and bottom are exclusive while a QRect's are inclusive, hence the -1:
        // (0, 0, 10, 5) becomes a 10 x 5 rectangle.
        if (right > left && bottom > top)
            result.rects.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
    return result;
}

// Unites the rectangles in pairs, level by level, so each union joins regions of similar size: 5
// rectangles go 5, 3, 2, 1. An empty list gives an empty region.
QRegion AcsBitmap::toRegion(const QList<QRect> &rects)
{
    QList<QRegion> level;
    level.reserve(rects.size());
    for (const QRect &r : rects)
        level.append(QRegion(r));
    while (level.size() > 1) {
        QList<QRegion> next;
        next.reserve((level.size() + 1) / 2);
        for (qsizetype i = 0; i + 1 < level.size(); i += 2)
            next.append(level[i].united(level[i + 1]));
        // With an odd count, the last region moves up to the next level unchanged.
        if (level.size() % 2)
            next.append(level.last());
        level.swap(next);
    }
    return level.isEmpty() ? QRegion() : level.first();
}
