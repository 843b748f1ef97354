// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the word balloon goes by the speaking character: wholly on the screen, clear of the
// character's visible pixels, with its tail pointing at the character's head. It goes above the
// character when there is room, else to its right, else to its left, else below it. Needs no
// window, so that its rules are tested without one.
//
// Rectangles are in screen pixels. The points lie on the lines between pixels: the tail's tip of a
// balloon above the character is at window.y() + window.height(), the window's lower edge.
enum class BalloonSide { Above, Right, Left, Below };

struct BalloonPlacement {
    static constexpr int tailLength = 14; // from the body's edge to the tip
    static constexpr int gap = 2;         // between the tip and the character
    // Nearest the tail's middle comes to a corner of the body, so that it leaves the rounded
    // corner whole.
    static constexpr int tailInset = 21;

    BalloonSide side = BalloonSide::Above;
    QRect window; // the balloon's window: the body and the tail's strip
    QRect body;   // the box that holds the text, inside window
    // The middle of the tail's base, on the body's edge that faces the character.
    QPoint tailBase;
    // Where the tail ends, on the window's edge that faces the character, as near the character's
    // head as the tail reaches.
    QPoint tailTip;
    // Whether the window keeps clear of the character; false only when no side has room.
    bool clear = true;
};

// The balloon's place for a body (the box without its tail) of the given size. area is the
// available geometry of the screen the character is on, character its window on the screen and
// visible the box of its visible pixels in the window's own coordinates (an empty box counts as
// the whole window).
//
// When no side has room, keeping the balloon on the screen comes first: it covers as little of
// the character as it can and clear is false. A body larger than area itself is pinned to area's
// top-left corner, where the beginning of its lines shows.
BalloonPlacement placeBalloon(const QRect &area, const QRect &character, const QRect &visible,
                              const QSize &body);
