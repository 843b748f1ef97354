// SPDX-License-Identifier: GPL-3.0-or-later
#include "OwlArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace OwlArt {

namespace {

// The owl's palette; blush carries an alpha of 120, so the face shows through the cheeks.
const QColor outline(59, 39, 22);
const QColor feathers(154, 106, 67);
const QColor wingColor(122, 79, 46);
const QColor belly(238, 217, 182);
const QColor bellyMarks(201, 167, 126);
const QColor face(246, 231, 204);
const QColor blush(242, 150, 140, 120);
const QColor iris(244, 182, 63);
const QColor pupil(32, 21, 13);
const QColor rims(45, 42, 50);
const QColor beak(242, 154, 46);
const QColor beakShade(184, 101, 26);
const QColor mouthInside(120, 38, 30);
const QColor cover(47, 127, 122);
const QColor paper(255, 253, 245);
const QColor printLines(185, 178, 165);

// Eye centres in the 150-pixel design, shared by drawEye, drawGlasses and the face disc.
const QPointF leftEye(54, 58);
const QPointF rightEye(96, 58);
constexpr double beakTop = 78;
// Shifts the 150-pixel design to the middle of the wider picture; width is the picture width from
// OwlArt.h.
constexpr int xOffset = (width - 150) / 2;

QPen outlinePen(double width = 2.0)
{
    return QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The ellipse is built at the origin, rotated, then moved, so it turns about its own centre.
QPainterPath ellipse(QPointF centre, double rx, double ry, double degrees = 0)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), rx, ry);
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    return t.map(path);
}

void drawWing(QPainter &p, QPointF centre, double degrees)
{
    p.setPen(outlinePen());
    p.setBrush(wingColor);
    p.drawPath(ellipse(centre, 13, 33, degrees));
    // Three feather tips along the lower edge.
    p.setPen(QPen(outline, 1.2, Qt::SolidLine, Qt::RoundCap));
    // The same transform as the wing's, so the feather lines turn with it.
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    for (int i = -1; i <= 1; ++i)
        p.drawLine(t.map(QLineF(i * 5.0, 14, i * 4.0, 26)));
}

void drawEye(QPainter &p, QPointF centre, const Pose &pose)
{
    p.setPen(outlinePen(1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 16, 16);
    // At 0.95 or above the eye counts as shut and is drawn closed instead.
    if (pose.blink < 0.95) {
        // Each direction of look is clamped to 4.5 pixels, so the iris of radius 11 moves without
        // leaving the white.
        const QPointF look(qBound(-4.5, pose.look.x(), 4.5), qBound(-4.5, pose.look.y(), 4.5));
        p.save();
        // Clipping to just inside the white's outline keeps the iris, pupil and lid from spilling
        // over it.
        p.setClipPath(ellipse(centre, 15.2, 15.2));
        p.setPen(Qt::NoPen);
        p.setBrush(iris);
        p.drawEllipse(centre + look, 11, 11);
        p.setBrush(pupil);
        p.drawEllipse(centre + look, 6.5, 6.5);
        p.setBrush(Qt::white);
        p.drawEllipse(centre + look + QPointF(-2.6, -2.8), 2.6, 2.6);
        p.drawEllipse(centre + look + QPointF(2.8, 2.6), 1.1, 1.1);
        if (pose.blink > 0) {
            // The lid comes down from the top.
            const double lidY = centre.y() - 16 + 32 * pose.blink;
            p.setBrush(face);
            // The rectangle runs from just above the eye down to the lid line and paints over the
            // iris there in the face colour.
            p.drawRect(QRectF(centre.x() - 17, centre.y() - 17, 34, lidY - centre.y() + 17));
            p.setPen(outlinePen(1.5));
            p.drawLine(QPointF(centre.x() - 15, lidY), QPointF(centre.x() + 15, lidY));
        }
        p.restore();
    } else {
        // Closed: a contented curve.
        p.setBrush(face);
        p.drawEllipse(centre, 16, 16);
        QPainterPath lid;
        lid.moveTo(centre + QPointF(-11, -1));
        lid.quadTo(centre + QPointF(0, 8), centre + QPointF(11, -1));
        p.setBrush(Qt::NoBrush);
        p.setPen(outlinePen(2.2));
        p.drawPath(lid);
    }
}

void drawGlasses(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    // The rims have a radius of 19.5, wider than the 16 of the white, so the lenses frame each
    // eye.
    p.setPen(QPen(rims, 3.0));
    p.drawEllipse(leftEye, 19.5, 19.5);
    p.drawEllipse(rightEye, 19.5, 19.5);
    QPainterPath bridge;
    bridge.moveTo(leftEye + QPointF(19.2, -3));
    bridge.quadTo(QPointF(75, leftEye.y() - 9), rightEye + QPointF(-19.2, -3));
    p.drawPath(bridge);
    // A glint on each lens.
    p.setPen(QPen(QColor(255, 255, 255, 170), 2.0, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree: each glint is a 40-degree arc starting at 100
    // degrees, on the upper left of the lens.
    p.drawArc(QRectF(leftEye - QPointF(15, 15), QSizeF(30, 30)), 100 * 16, 40 * 16);
    p.drawArc(QRectF(rightEye - QPointF(15, 15), QSizeF(30, 30)), 100 * 16, 40 * 16);
}

void drawClosedBeak(QPainter &p, QPointF top)
{
    QPolygonF shape;
    // A trapezoid 14 pixels wide at the top, narrowing to 2.4 pixels at the tip, 13 pixels lower.
    shape << top + QPointF(-7, 0) << top + QPointF(7, 0) << top + QPointF(1.2, 13) << top + QPointF(-1.2, 13);
    p.setPen(QPen(beakShade, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(beak);
    p.drawPolygon(shape);
    p.setPen(QPen(QColor(255, 220, 160), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(top + QPointF(-3, 2.5), top + QPointF(-0.8, 8));
}

void drawOpenBeak(QPainter &p, QPointF top, double open)
{
    // At an open of 1 the lower jaw drops 6 pixels. The dark inside is drawn first, then the lower
    // jaw, then the upper jaw so it overlaps the lower one.
    const double drop = 6 * open;
    p.setPen(Qt::NoPen);
    p.setBrush(mouthInside);
    p.drawEllipse(top + QPointF(0, 8 + drop / 2), 5.5, 3 + drop / 1.4);
    QPolygonF lower;
    lower << top + QPointF(-5.5, 7 + drop) << top + QPointF(5.5, 7 + drop) << top + QPointF(0.8, 14 + drop)
          << top + QPointF(-0.8, 14 + drop);
    QPolygonF upper;
    upper << top + QPointF(-7.5, 0) << top + QPointF(7.5, 0) << top + QPointF(0.8, 10)
          << top + QPointF(-0.8, 10);
    p.setPen(QPen(beakShade, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(beak);
    p.drawPolygon(lower);
    p.drawPolygon(upper);
}

void drawBook(QPainter &p, const Pose &pose)
{
    const double b = qBound(0.0, pose.book, 1.0);
    // A book of 0 sits low at cy 200 and a book of 1 is raised to cy 134.
    const double cy = 200 - 66 * b;
    // The pages stay shut until book passes 0.35 and are fully open at 1. Example: a book of 0.7
    // gives an open of 0.54 and a page about 24 pixels wide.
    const double open = qBound(0.0, (b - 0.35) / 0.65, 1.0);
    const double half = 8 + 30 * open; // page width
    // A page shape reaches from the spine at x 75 out to the side sx, which is -1 or 1. grow
    // enlarges it for the cover behind, and inset lowers its inner corners.
    auto quad = [&](double sx, double inset, double grow) {
        QPolygonF q;
        q << QPointF(75, cy - 15 + inset - grow) << QPointF(75 + sx * (half + grow), cy - 21 - grow)
          << QPointF(75 + sx * (half + grow), cy + 17 + grow) << QPointF(75, cy + 21 + inset + grow);
        return q;
    };
    p.setPen(outlinePen(1.8));
    p.setBrush(cover);
    p.drawPolygon(quad(-1, 2, 3));
    p.drawPolygon(quad(1, 2, 3));
    // While the book is shut only the covers are drawn.
    if (open <= 0)
        return;
    p.setBrush(paper);
    p.setPen(outlinePen(1.2));
    p.drawPolygon(quad(-1, 0, 0));
    p.drawPolygon(quad(1, 0, 0));
    p.setPen(QPen(printLines, 1.3, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
        for (int i = 0; i < 5; ++i) {
            const double t = 0.16 + i * 0.16;
            const double y0 = cy - 15 + 36 * t;
            const double y1 = cy - 21 + 38 * t;
            // Five print lines on each page, with the last one shorter.
            const double len = (i == 4 ? 0.55 : 0.8) * half;
            p.drawLine(QPointF(75 + side * 5, y0 - 0.5),
                       QPointF(75 + side * (5 + len), y1 + (y0 - y1) * 0.1));
        }
    }
    if (pose.page > 0 && pose.page < 1) {
        // A page on its way over, seen edge-on at the middle of the turn.
        const double x = 75 + half * std::cos(M_PI * pose.page);
        const double lift = 10 * std::sin(M_PI * pose.page);
        QPolygonF turning;
        turning << QPointF(75, cy - 15) << QPointF(x, cy - 21 - lift) << QPointF(x, cy + 17 - lift)
                << QPointF(75, cy + 21);
        p.setPen(outlinePen(1.2));
        p.setBrush(QColor(250, 246, 232));
        p.drawPolygon(turning);
    }
    p.setPen(outlinePen(1.4));
    p.drawLine(QPointF(75, cy - 15), QPointF(75, cy + 21));
}

} // namespace

QImage draw(const Pose &pose)
{
    // Premultiplied ARGB filled with transparency, so only the owl's pixels cover what lies
    // beneath the picture.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 150-pixel-wide design, centred in the wider picture so that a raised wing fits.
    p.translate(xOffset, 0);
    // Scaling about (75, 180), by the feet, keeps the owl standing in the same place as it grows
    // or shrinks, and bob then moves the whole drawing down by that many design pixels.
    p.translate(75, 180);
    p.scale(pose.scale, pose.scale);
    p.translate(-75, -180 + pose.bob);

    // Feet.
    p.setPen(QPen(beakShade, 1.5));
    p.setBrush(beak);
    p.drawEllipse(QPointF(60, 175), 9, 4.5);
    p.drawEllipse(QPointF(90, 175), 9, 4.5);

    // Body with its pale front and feather marks.
    p.setPen(outlinePen());
    p.setBrush(feathers);
    p.drawPath(ellipse(QPointF(75, 122), 50, 54));
    p.setPen(Qt::NoPen);
    p.setBrush(belly);
    p.drawPath(ellipse(QPointF(75, 131), 32, 39));
    p.setPen(QPen(bellyMarks, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int row = 0; row < 4; ++row) {
        const double y = 112 + row * 13;
        const int count = row % 2 ? 3 : 4;
        for (int i = 0; i < count; ++i) {
            const double x = 75 + (i - (count - 1) / 2.0) * 12;
            p.drawArc(QRectF(x - 4, y - 3, 8, 6), 200 * 16, 140 * 16);
        }
    }

    // With the book up, both wings are drawn after the face to hold it; otherwise they are drawn
    // here, behind the head.
    const bool holding = pose.book > 0;
    if (!holding) {
        drawWing(p, QPointF(30, 124), 12);
        QTransform wave;
        // The right wing turns about its shoulder at (112, 98), by up to 110 degrees at a wingWave
        // of 1.
        wave.translate(112, 98);
        wave.rotate(-110 * pose.wingWave);
        wave.translate(-112, -98);
        p.save();
        // Passing true combines the turn with the current transform rather than replacing it.
        p.setTransform(wave, true);
        drawWing(p, QPointF(120, 124), -12);
        p.restore();
    }

    // Ear tufts behind the head, then the head.
    p.setPen(outlinePen());
    p.setBrush(feathers);
    QPolygonF leftTuft;
    leftTuft << QPointF(36, 40) << QPointF(24, 6) << QPointF(56, 24);
    QPolygonF rightTuft;
    rightTuft << QPointF(114, 40) << QPointF(126, 6) << QPointF(94, 24);
    p.drawPolygon(leftTuft);
    p.drawPolygon(rightTuft);
    p.drawPath(ellipse(QPointF(75, 62), 54, 46));

    // The face: a pale heart-shaped disc, cheeks, eyes behind round glasses, and the beak.
    QPainterPath disc =
        ellipse(leftEye, 25, 25).united(ellipse(rightEye, 25, 25)).united(ellipse(QPointF(75, 84), 21, 17));
    // The two eye circles and the muzzle are joined into one path, so the disc gets a single
    // outline.
    p.setPen(QPen(bellyMarks, 1.2));
    p.setBrush(face);
    p.drawPath(disc);
    p.setPen(Qt::NoPen);
    p.setBrush(blush);
    p.drawEllipse(QPointF(39, 85), 8, 4.5);
    p.drawEllipse(QPointF(111, 85), 8, 4.5);
    drawEye(p, leftEye, pose);
    drawEye(p, rightEye, pose);
    drawGlasses(p);
    drawClosedBeak(p, QPointF(75, beakTop));

    if (holding) {
        drawBook(p, pose);
        const double b = qBound(0.0, pose.book, 1.0);
        // At a book of 1, each wing moves 6 pixels inward and 8 pixels down and turns 42 degrees
        // toward the book.
        drawWing(p, QPointF(31 + 6 * b, 124 + 8 * b), 12 - 42 * b);
        drawWing(p, QPointF(119 - 6 * b, 124 + 8 * b), -12 + 42 * b);
    }
    return image;
}

QImage mouth(double open)
{
    // A small picture laid over the beak of a full-size frame.
    QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF top(13, 3);
    // Cover the closed beak with the face's colour first.
    QPolygonF closed;
    closed << top + QPointF(-7, 0) << top + QPointF(7, 0) << top + QPointF(1.2, 13)
           << top + QPointF(-1.2, 13);
    // The 4-pixel pen in the face colour covers the closed beak's outline as well as its fill.
    p.setPen(QPen(face, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(face);
    p.drawPolygon(closed);
    drawOpenBeak(p, top, open);
    return image;
}

QPoint mouthAnchor(int bob)
{
    // Where the mouth picture's top-left corner goes in a full frame. 62 is 75 - 13, so the
    // picture's beak top at (13, 3) lands on (75 + xOffset, beakTop + bob), the top of the closed
    // beak. This holds only at a scale of 1.
    return QPoint(62 + xOffset, int(beakTop) - 3 + bob);
}

} // namespace OwlArt
