// SPDX-License-Identifier: GPL-3.0-or-later
// Where the word balloon goes by the character: on the screen, clear of the character's visible
// pixels, with the tail pointing at its head.
#include "speech/agent/screen/BalloonPlacement.h"

#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(BalloonSide)

namespace {
// Distance from a point on the lines between pixels to a box of pixels, along the farther axis.
int distance(const QPoint &point, const QRect &box)
{
    const int dx = std::max({box.x() - point.x(), 0, point.x() - (box.x() + box.width())});
    const int dy = std::max({box.y() - point.y(), 0, point.y() - (box.y() + box.height())});
    return std::max(dx, dy);
}

// Whether a point lies on the outline of a box of pixels.
bool onOutline(const QPoint &point, const QRect &box)
{
    const int right = box.x() + box.width();
    const int bottom = box.y() + box.height();
    const bool within =
        point.x() >= box.x() && point.x() <= right && point.y() >= box.y() && point.y() <= bottom;
    return within &&
           (point.x() == box.x() || point.x() == right || point.y() == box.y() || point.y() == bottom);
}
} // namespace

class TestBalloonPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("character");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QSize>("body");
        QTest::addColumn<BalloonSide>("side");
        QTest::addColumn<int>("hidden"); // pixels of the visible box the balloon covers

        const QRect screen(0, 0, 1920, 1080);
        const QSize window(128, 128);
        const QRect figure(20, 10, 88, 110);
        const QSize balloon(280, 100);

        QTest::newRow("middle of the screen: above")
            << screen << QRect(QPoint(896, 476), window) << figure << balloon << BalloonSide::Above << 0;
        QTest::newRow("bottom edge: above")
            << screen << QRect(QPoint(896, 952), window) << figure << balloon << BalloonSide::Above << 0;
        QTest::newRow("top edge: to the right")
            << screen << QRect(QPoint(896, 0), window) << figure << balloon << BalloonSide::Right << 0;
        QTest::newRow("top-left corner: to the right, pushed down onto the screen")
            << screen << QRect(QPoint(0, 0), window) << figure << balloon << BalloonSide::Right << 0;
        QTest::newRow("top-right corner: to the left")
            << screen << QRect(QPoint(1792, 0), window) << figure << balloon << BalloonSide::Left << 0;
        QTest::newRow("top corner of a screen too narrow for beside: below")
            << QRect(0, 0, 400, 900) << QRect(QPoint(272, 0), window) << figure << QSize(300, 100)
            << BalloonSide::Below << 0;
        QTest::newRow("half off the screen's left edge: above, kept on the screen")
            << screen << QRect(QPoint(-60, 476), window) << figure << balloon << BalloonSide::Above << 0;
        QTest::newRow("narrow figure at the screen's left edge: the tail leans to reach it")
            << screen << QRect(0, 476, 40, 128) << QRect(0, 10, 10, 110) << balloon << BalloonSide::Above
            << 0;
        QTest::newRow("transparent top of a tall window: above the visible pixels, over the window")
            << screen << QRect(0, 0, 128, 400) << QRect(30, 250, 60, 150) << balloon << BalloonSide::Above
            << 0;
        QTest::newRow("no visible pixels known: clear of the whole window")
            << screen << QRect(QPoint(896, 0), window) << QRect() << balloon << BalloonSide::Right << 0;
        // Staying on the screen comes first, so the balloon gives up keeping clear: it goes where it
        // hides least, above, pushed down over the top four rows of the figure.
        QTest::newRow("larger than the free space on every side: on the screen, hiding the least")
            << QRect(0, 0, 640, 480) << QRect(QPoint(256, 300), window) << figure << QSize(600, 300)
            << BalloonSide::Above << 4 * 88;
        QTest::newRow("second screen to the right: above")
            << QRect(1920, 0, 1280, 1024) << QRect(QPoint(2496, 448), window) << figure << balloon
            << BalloonSide::Above << 0;
        QTest::newRow("second screen above: its top edge is no room above")
            << QRect(0, -1024, 1280, 1024) << QRect(QPoint(576, -1024), window) << figure << balloon
            << BalloonSide::Right << 0;
        QTest::newRow("second screen to the left, its top-right corner: to the left")
            << QRect(-1280, 0, 1280, 1024) << QRect(QPoint(-128, 0), window) << figure << balloon
            << BalloonSide::Left << 0;
    }

    void place()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, character);
        QFETCH(QRect, visible);
        QFETCH(QSize, body);
        QFETCH(BalloonSide, side);
        QFETCH(int, hidden);
        const QRect shown = visible.isEmpty() ? character : visible.translated(character.topLeft());

        const BalloonPlacement p = placeBalloon(area, character, visible, body);
        QCOMPARE(p.side, side);
        QVERIFY(area.contains(p.window));
        QCOMPARE(p.body.size(), body);
        QVERIFY(p.window.contains(p.body));
        const QRect covered = p.window & shown;
        QCOMPARE(covered.width() * covered.height(), hidden);
        QCOMPARE(p.clear, hidden == 0);

        // The tail leaves the body's side that faces the character and ends at the window's edge,
        // nearer the character and level with its head: within the figure across for a balloon
        // above or below, within its upper half for one beside.
        QVERIFY(onOutline(p.tailBase, p.body));
        QVERIFY(onOutline(p.tailTip, p.window));
        QVERIFY(!p.body.contains(p.tailTip));
        QVERIFY(distance(p.tailTip, shown) < distance(p.tailBase, shown));
        if (hidden == 0)
            QCOMPARE(distance(p.tailTip, shown), BalloonPlacement::gap);
        if (side == BalloonSide::Above || side == BalloonSide::Below) {
            QVERIFY(p.tailTip.x() >= shown.x() && p.tailTip.x() <= shown.x() + shown.width());
        } else {
            QVERIFY(p.tailTip.y() >= shown.y() && p.tailTip.y() <= shown.y() + shown.height() / 2);
        }
    }
};

QTEST_GUILESS_MAIN(TestBalloonPlacement)
#include "tst_balloonplacement.moc"
