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

// The sizes zoom steps through, in points, as browsers have them; in pixels at 96 dots per inch
// (8 points are 11 pixels, 72 points 96).
constexpr int ZoomLadderPoints[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 72};
int ladderPixels(int points);

// The logical height steps zoom steps up the ladder (down for negative steps): each step goes to
// the next size of the ladder larger (smaller) than the present one in pixels, whichever the
// convention, which (the sign) is kept. Beyond the ladder's ends a step leaves the size as it is;
// a size between two rungs goes to the nearer rung in the step's direction. 0 (no size) stays 0.
int zoomed(int h, int steps);

} // namespace FontHeight
