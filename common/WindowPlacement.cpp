// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/WindowPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace WindowPlacement {

namespace {

// A half-open interval [begin, begin + length) on one axis.
struct Span {
    qint64 begin;
    qint64 length;
};

qint64 overlap(Span a, Span b)
{
    // For example, {0, 100} and {80, 50} overlap by min(100, 130) - max(0, 80) = 20. Spans that
    // are disjoint or only touch give 0.
    return std::max<qint64>(0, std::min(a.begin + a.length, b.begin + b.length) - std::max(a.begin, b.begin));
}

// length raised to minimum and cut to room, room winning when it is the smaller.
qint64 usableLength(qint64 length, qint64 minimum, qint64 room)
{
    return std::min(std::max(length, minimum), room);
}

// begin moved just enough that [begin, begin + length) lies in the room's span.
qint64 broughtIn(qint64 begin, qint64 length, Span room)
{
    // When length exceeds the room, the upper bound would fall below room.begin. The max keeps lo
    // <= hi, which std::clamp requires, and the window then starts at room.begin.
    return std::clamp(begin, room.begin, std::max(room.begin, room.begin + room.length - length));
}

} // namespace

QRect placed(qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &screens, int primary,
             QSize minimum)
{
    width = std::max<qint64>(width, minimum.width());
    height = std::max<qint64>(height, minimum.height());
    if (screens.isEmpty()) {
        // Nothing to fit it to; only keep every edge within what a QRect can hold.
        constexpr qint64 most = std::numeric_limits<int>::max() / 2;
        width = std::min(width, most);
        height = std::min(height, most);
        return QRect(int(std::clamp(left, -most, most - width)), int(std::clamp(top, -most, most - height)),
                     int(width), int(height));
    }
    // The clamp keeps a bad primary index inside the list. Only a strictly larger positive area
    // replaces best, so the primary is kept when nothing overlaps, and a tie goes to the lower
    // index.
    int best = std::clamp(primary, 0, int(screens.size()) - 1);
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect &s = screens.at(i);
        const qint64 area =
            overlap({left, width}, {s.x(), s.width()}) * overlap({top, height}, {s.y(), s.height()});
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    const QRect &room = screens.at(best);
    const qint64 w = usableLength(width, minimum.width(), room.width());
    const qint64 h = usableLength(height, minimum.height(), room.height());
    return QRect(int(broughtIn(left, w, {room.x(), room.width()})),
                 int(broughtIn(top, h, {room.y(), room.height()})), int(w), int(h));
}

bool onAMissingScreen(qint64 left, qint64 top, qint64 width, qint64 height, const QList<QRect> &screens,
                      QSize minimum)
{
    // A coordinate beyond LargestCoordinate on either axis gives false at once, even when the
    // window overlaps no screen.
    if (std::max(std::abs(left), std::abs(top)) > LargestCoordinate)
        return false;
    width = std::max<qint64>(width, minimum.width());
    height = std::max<qint64>(height, minimum.height());
    // True only when the overlap area is zero for every screen. With an empty list, none_of gives
    // true.
    return std::none_of(screens.begin(), screens.end(), [&](const QRect &s) {
        return overlap({left, width}, {s.x(), s.width()}) * overlap({top, height}, {s.y(), s.height()}) > 0;
    });
}

} // namespace WindowPlacement
