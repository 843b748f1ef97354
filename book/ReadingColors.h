// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

// The colours of the page the book is read on: the desktop's own, or, when the reader has chosen
// the other kind, light text on a dark page (night reading) or dark text on a light one.
namespace ReadingColors {

// A palette whose page is darker than its text.
bool isDark(const QPalette &palette);

// The desktop palette when it already is of the kind wanted; otherwise it with the colours of the
// page, its text and its selection replaced, every other colour kept.
QPalette forPage(const QPalette &desktop, bool night);

} // namespace ReadingColors
