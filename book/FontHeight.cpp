// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/FontHeight.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace FontHeight {

QFont apply(QFont font, int h)
{
    // The stored height is kept whatever it is; what the view is given stays within what a screen
    // can show, so a damaged settings file cannot ask for a font the size of a building.
    h = qBound(-MaxPixels, h, MaxPixels);
    if (h < 0) {
        font.setPixelSize(-h);
    } else if (h > 0) {
        // A cell height includes the internal leading: find the em size whose cell is h pixels.
        QFont probe = font;
        probe.setPixelSize(h);
        const int cell = QFontMetrics(probe).ascent() + QFontMetrics(probe).descent();
        int px = cell > 0 ? int(std::lround(double(h) * h / cell)) : h;
        font.setPixelSize(qMax(1, px));
    }
    return font;
}

int fromPoints(qreal points)
{
    return -int(std::lround(points * 96.0 / 72.0));
}

int ladderPixels(int points)
{
    return -fromPoints(points);
}

int zoomed(int h, int steps)
{
    if (h == 0)
        return 0;
    const int sign = h < 0 ? -1 : 1;
    int pixels = qAbs(h);
    for (; steps > 0; --steps) {
        const auto *rung = std::find_if(std::begin(ZoomLadderPoints), std::end(ZoomLadderPoints),
                                        [pixels](int points) { return ladderPixels(points) > pixels; });
        if (rung == std::end(ZoomLadderPoints))
            break;
        pixels = ladderPixels(*rung);
    }
    for (; steps < 0; ++steps) {
        const auto rung = std::find_if(std::rbegin(ZoomLadderPoints), std::rend(ZoomLadderPoints),
                                       [pixels](int points) { return ladderPixels(points) < pixels; });
        if (rung == std::rend(ZoomLadderPoints))
            break;
        pixels = ladderPixels(*rung);
    }
    return sign * pixels;
}

} // namespace FontHeight
