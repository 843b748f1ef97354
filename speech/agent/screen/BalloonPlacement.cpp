// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/screen/BalloonPlacement.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {
constexpr int tail = BalloonPlacement::tailLength;
constexpr int gap = BalloonPlacement::gap;

int endX(const QRect &r)
{
    return r.x() + r.width();
}

int endY(const QRect &r)
{
    return r.y() + r.height();
}

// The start of a span of the given length, as near centred on centre as [low, high) lets it be;
// low when it is longer than that.
int fitAlong(int centre, int length, int low, int high)
{
    return std::max(low, std::min(centre - length / 2, high - length));
}

// The tail's base and tip along the body's edge. The tip leans towards aim by no more than the
// tail is long, so that a balloon held away from the head by the screen's edge still gets a
// pointed tail rather than a flat sliver.
std::pair<int, int> tailAlong(int aim, int edgeStart, int edgeLength)
{
    const int inset = BalloonPlacement::tailInset;
    const int base = edgeLength >= 2 * inset
                         ? std::clamp(aim, edgeStart + inset, edgeStart + edgeLength - inset)
                         : edgeStart + edgeLength / 2;
    return {base, std::clamp(aim, base - tail, base + tail)};
}

BalloonPlacement onSide(BalloonSide side, const QRect &area, const QRect &shown, const QSize &size)
{
    // Characters stand upright, so their head is taken to be in the middle of the top quarter.
    const QPoint head(shown.x() + shown.width() / 2, shown.y() + shown.height() / 4);
    BalloonPlacement p;
    p.side = side;
    if (side == BalloonSide::Above || side == BalloonSide::Below) {
        const bool above = side == BalloonSide::Above;
        const int x = fitAlong(head.x(), size.width(), area.x(), endX(area));
        p.body =
            QRect(QPoint(x, above ? shown.y() - gap - tail - size.height() : endY(shown) + gap + tail), size);
        p.window = p.body.adjusted(0, above ? 0 : -tail, 0, above ? tail : 0);
        const auto [base, tip] = tailAlong(head.x(), x, size.width());
        p.tailBase = QPoint(base, above ? endY(p.body) : p.body.y());
        p.tailTip = QPoint(tip, above ? endY(p.window) : p.window.y());
    } else {
        const bool right = side == BalloonSide::Right;
        const int y = fitAlong(head.y(), size.height(), area.y(), endY(area));
        p.body =
            QRect(QPoint(right ? endX(shown) + gap + tail : shown.x() - gap - tail - size.width(), y), size);
        p.window = p.body.adjusted(right ? -tail : 0, 0, right ? 0 : tail, 0);
        const auto [base, tip] = tailAlong(head.y(), y, size.height());
        p.tailBase = QPoint(right ? p.body.x() : endX(p.body), base);
        p.tailTip = QPoint(right ? p.window.x() : endX(p.window), tip);
    }
    return p;
}

// Moves the balloon the least that brings its window inside area.
void pushInto(BalloonPlacement &p, const QRect &area)
{
    const QPoint to(fitAlong(p.window.x() + p.window.width() / 2, p.window.width(), area.x(), endX(area)),
                    fitAlong(p.window.y() + p.window.height() / 2, p.window.height(), area.y(), endY(area)));
    const QPoint by = to - p.window.topLeft();
    p.window.translate(by);
    p.body.translate(by);
    p.tailBase += by;
    p.tailTip += by;
}
} // namespace

BalloonPlacement placeBalloon(const QRect &area, const QRect &character, const QRect &visible,
                              const QSize &body)
{
    const QRect shown =
        (visible.isEmpty() ? QRect(QPoint(), character.size()) : visible).translated(character.topLeft());
    constexpr BalloonSide preference[] = {BalloonSide::Above, BalloonSide::Right, BalloonSide::Left,
                                          BalloonSide::Below};
    for (const BalloonSide side : preference) {
        const BalloonPlacement p = onSide(side, area, shown, body);
        if (area.contains(p.window))
            return p;
    }
    // Each side pushed onto the screen; the one that hides least of the character wins, the
    // earlier in the preference on a tie.
    BalloonPlacement best;
    qint64 leastHidden = std::numeric_limits<qint64>::max();
    for (const BalloonSide side : preference) {
        BalloonPlacement p = onSide(side, area, shown, body);
        pushInto(p, area);
        const QRect hidden = p.window & shown;
        const qint64 pixels = qint64(hidden.width()) * hidden.height();
        if (pixels < leastHidden) {
            leastHidden = pixels;
            best = p;
        }
    }
    best.clear = !best.window.intersects(shown);
    return best;
}
