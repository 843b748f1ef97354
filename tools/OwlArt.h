// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>

// The drawings of Lexi, the reading owl that ships with Lexora Reader: every frame is drawn from a
// pose, so the animations stay consistent and can be changed in one place.
namespace OwlArt {

constexpr int width = 172;
constexpr int height = 184;

struct Pose {
    double scale = 1.0;    // about the feet, for appearing and leaving
    int bob = 0;           // pixels the whole owl is moved down
    double blink = 0.0;    // 0 eyes open, 1 closed
    QPointF look;          // pupils' offset from the middle, in pixels
    double book = 0.0;     // 0 no book, 1 book held up and open
    double page = 0.0;     // 0 no page turning; otherwise how far a page has turned over (0..1)
    double wingWave = 0.0; // raises the right wing (a greeting)
};

QImage draw(const Pose &pose);

// Mouth pictures, from barely open to wide open, and where their top-left corner goes on a frame
// drawn with the given bob.
QImage mouth(double open);
QPoint mouthAnchor(int bob);

} // namespace OwlArt
