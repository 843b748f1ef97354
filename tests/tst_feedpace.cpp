// SPDX-License-Identifier: GPL-3.0-or-later
// How far ahead of the sound an audio device is kept, from how punctually the thread feeding it
// wakes: little at rest, enough to ride over late wakes on a busy machine, and back again.
#include "speech/agent/voice/FeedPace.h"

#include <QtTest>

namespace {
constexpr qint64 rested = -1; // in a list of wakes: nothing played between the two around it
}

class TestFeedPace : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheDeviceAhead_data()
    {
        QTest::addColumn<QList<qint64>>("wakesMs");
        QTest::addColumn<qint64>("askedAtMs");
        QTest::addColumn<qint64>("aheadMs");

        QList<qint64> punctual;
        for (qint64 t = 0; t <= 1000; t += 10)
            punctual << t;
        QTest::newRow("wakes every 10 ms keep it at rest") << punctual << qint64(1000) << qint64(70);
        QTest::newRow("a wake 20 ms late is still on time")
            << QList<qint64>{0, 10, 30} << qint64(30) << qint64(70);
        QTest::newRow("a wake 100 ms after the one before asks for three times that")
            << QList<qint64>{0, 10, 110} << qint64(110) << qint64(300);
        QTest::newRow("the pace stays up while wakes are on time")
            << QList<qint64>{0, 100, 110, 120} << qint64(5000) << qint64(300);
        QTest::newRow("a later wake raises it further, up to the most")
            << QList<qint64>{0, 100, 110, 410} << qint64(410) << qint64(FeedPace::maxAheadMs);
        QTest::newRow("time with nothing to play is no lateness")
            << QList<qint64>{0, 10, rested, 5000, 5010} << qint64(5010) << qint64(70);
        QTest::newRow("after a calm it comes down by 50 ms a second")
            << QList<qint64>{0, 100} << qint64(100 + FeedPace::calmUs / 1000 + 2000) << qint64(200);
        QTest::newRow("and no lower than at rest")
            << QList<qint64>{0, 100} << qint64(100 + FeedPace::calmUs / 1000 + 60000) << qint64(70);
    }

    void keepsTheDeviceAhead()
    {
        QFETCH(QList<qint64>, wakesMs);
        QFETCH(qint64, askedAtMs);
        QFETCH(qint64, aheadMs);
        FeedPace pace;
        for (qint64 at : wakesMs) {
            if (at == rested)
                pace.rested();
            else
                pace.woke(at * 1000);
        }
        QCOMPARE(pace.aheadUs(askedAtMs * 1000), aheadMs * 1000);
    }
};

QTEST_GUILESS_MAIN(TestFeedPace)
#include "tst_feedpace.moc"
