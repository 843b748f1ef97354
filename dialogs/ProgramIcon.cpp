// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ProgramIcon.h"

#include <iterator>

namespace {
// As dialogs/CMakeLists.txt renders them.
constexpr int sizes[] = {16, 24, 32, 48, 64, 128};

QString file(int size)
{
    return QStringLiteral(":/icons/%1x%1/apps/lexora-reader.png").arg(size);
}
} // namespace

QIcon ProgramIcon::icon()
{
    QIcon icon;
    for (const int size : sizes)
        icon.addFile(file(size), QSize(size, size));
    return icon;
}

QImage ProgramIcon::largest()
{
    return QImage(file(sizes[std::size(sizes) - 1]));
}
