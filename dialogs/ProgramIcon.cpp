// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ProgramIcon.h"

namespace {
// As dialogs/CMakeLists.txt renders them. The window's icon goes to the window manager decoded at
// every size it has, at each start: the largest, which only the about box shows, is left out.
constexpr int windowSizes[] = {16, 24, 32, 48, 64};
constexpr int largestSize = 128;

QString file(int size)
{
    return QStringLiteral(":/icons/%1x%1/apps/lexora-reader.png").arg(size);
}
} // namespace

QIcon ProgramIcon::icon()
{
    QIcon icon;
    for (const int size : windowSizes)
        icon.addFile(file(size), QSize(size, size));
    return icon;
}

QImage ProgramIcon::largest()
{
    return QImage(file(largestSize));
}
