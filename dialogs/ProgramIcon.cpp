// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ProgramIcon.h"

#include <QImageReader>
#include <QPixmap>

namespace {
// As dialogs/CMakeLists.txt renders them. The window's icon goes to the window manager decoded at
// every size it has, at each start: the largest, which only the about box shows, is left out.
constexpr int windowSizes[] = {16, 24, 32, 48, 64};
constexpr int largestSize = 128;

QImage image(int size)
{
    // Named as PNG, so that Qt does not first try every image plugin on the system on it.
    QImageReader reader(QStringLiteral(":/icons/%1x%1/apps/lexora-reader.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
} // namespace

QIcon ProgramIcon::icon()
{
    QIcon icon;
    for (const int size : windowSizes)
        icon.addPixmap(QPixmap::fromImage(image(size)));
    return icon;
}

QImage ProgramIcon::largest()
{
    return image(largestSize);
}
