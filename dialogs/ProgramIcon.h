// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

// The program's icon, drawn from data/icons/lexora-reader.svg when the program is built, at the
// sizes windows and the about box show it, and compiled in: drawing the SVG at start would load the
// SVG renderer (Qt Svg and its plugins) for it alone.
namespace ProgramIcon {

// The sizes up to 64 pixels, for the windows.
QIcon icon();
// The largest size, for the about box to stretch.
QImage largest();

} // namespace ProgramIcon
