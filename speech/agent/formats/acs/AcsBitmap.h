// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QString>

// Turns the Windows bitmap and region structures that character files embed into Qt values. All
// functions check every size against the bytes they are given and give up (a null image, a
// problem text) rather than read past them.
namespace AcsBitmap {

// Largest width or height of an image we decode; far above any character made for the platform,
// and it keeps a hostile file from asking for gigabytes.
constexpr int maxSide = 2048;

// An 8-bit palette image as the files store it: rows bottom-up, each padded to 4 bytes. Pixels of
// transparentIndex (when 0..255) become fully transparent. Missing bytes read as index 0.
QImage fromIndexed(QByteArrayView bottomUpRows, int width, int height, const QList<QRgb> &palette,
                   int transparentIndex);

// Bytes per padded row of an 8-bit image.
constexpr qsizetype stride(int width)
{
    return (qsizetype(width) + 3) & ~qsizetype(3);
}

// A device-independent bitmap without file header (BITMAPINFOHEADER, colour table, rows) of 1, 4,
// 8, 24 or 32 bits per pixel, uncompressed; null when it is anything else or damaged.
QImage fromDib(QByteArrayView dib);

// A tray icon from its two bitmaps: the colour one, with the pixels whose mask bit is set made
// transparent. Null when the colour bitmap cannot be decoded.
QImage trayIcon(QByteArrayView mask, QByteArrayView color);

// The rectangles of a Windows RGNDATA block (header, then RECTs), or a problem when the block is
// not one. Empty rectangles are left out.
struct Rects {
    QList<QRect> rects;
    QString problem;
};
Rects regionRects(QByteArrayView rgnData);

// The union of rects, built pairwise so that many rectangles do not cost quadratic time.
QRegion toRegion(const QList<QRect> &rects);

} // namespace AcsBitmap
