// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// Font heights in the logical-font convention the settings file stores: a negative value is the
// character (em) height in pixels, a positive one the cell height (ascent + descent) in pixels.
namespace FontHeight {

// A copy of font sized to the logical height h; 0 leaves the size as it is.
QFont apply(QFont font, int h);

// Logical height of a font chosen at the given point size, at 96 dots per inch.
int fromPoints(qreal points);

} // namespace FontHeight
