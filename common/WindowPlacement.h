// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the main window goes at start-up. The settings file may hold any 32-bit numbers for the
// window's outer geometry (edited by hand, written on a larger desktop, damaged); the window always
// comes up whole on one screen at a usable size. All sums are 64-bit, so no value overflows.
namespace WindowPlacement {

// The smallest outer size a stored one is raised to: the text, the contents and the menus usable.
inline constexpr QSize MinimumSize(400, 300);

// X11 window positions are 16-bit: a stored position beyond this is on no screen that can ever come
// back, unlike one on a screen that is merely unplugged now.
inline constexpr qint64 LargestCoordinate = 32767;

// The stored outer geometry (left, top, width, height as read) placed whole on the screen it overlaps
// most, or on the primary one when it overlaps none: the size raised to minimum and cut to that
// screen's available area, then the place moved just enough to bring it all in. screens are the
// screens' available areas; primary is an index into them. With no screen the stored geometry comes
// back with only the size raised and each value kept to what a QRect can hold.
QRect placed(qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &screens, int primary,
             QSize minimum = MinimumSize);

// Whether the stored outer geometry, its size raised to minimum, shows on none of the screens, yet
// could be on a screen that is not there now (an unplugged one; see LargestCoordinate).
bool onAMissingScreen(qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &screens,
                      QSize minimum = MinimumSize);

} // namespace WindowPlacement
