// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ProgramIcon.h"

#include <QImageReader>
#include <QPixmap>

namespace {
struct IconPixels {
    int size;
    const quint32 *pixels;
};
#include "icon_pixels.inc"
} // namespace

QIcon ProgramIcon::icon()
{
    // Pixels compiled in: the window manager is given every size at each start, and decoding them
    // from PNG would start the image reader and its plugin lookup for nothing else.
    QIcon icon;
    for (const IconPixels &p : iconPixels)
        icon.addPixmap(QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(p.pixels), p.size, p.size,
                                                 QImage::Format_ARGB32_Premultiplied)));
    return icon;
}

QImage ProgramIcon::largest()
{
    // Named as PNG, so that Qt does not first try every image plugin on the system on it.
    QImageReader reader(QStringLiteral(":/icons/128x128/apps/lexora-reader.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
