// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// Font heights in the logical-font convention the settings file stores: a negative value is the
// character (em) height in pixels, a positive one the cell height (ascent + descent) in pixels.
namespace FontHeight {

// Largest character or cell height given to a font, in pixels.
constexpr int MaxPixels = 1000;

// A copy of font sized to the logical height h; 0 leaves the size as it is. Heights beyond
// MaxPixels either way are applied as MaxPixels.
QFont apply(QFont font, int h);

// Logical height of a font chosen at the given point size, at 96 dots per inch.
int fromPoints(qreal points);

// The logical height steps zoom steps larger (smaller for negative steps): about a tenth of the
// size a step, at least a pixel, kept in the same convention (sign) and between MinZoomPixels and
// MaxPixels. 0 (no size) stays 0.
int zoomed(int h, int steps);
constexpr int MinZoomPixels = 4;

} // namespace FontHeight
