// SPDX-License-Identifier: GPL-3.0-or-later
// The sleep timer: the minutes left on a clock the test moves, the end of a chapter told from where
// a piece starts and where the next would, and a timer that ends the reading once, then is off.
#include "speech/SleepTimer.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Every time in this file is in milliseconds, so the data rows build their minute counts from this
// constant.
constexpr qint64 Minute = 60000; // milliseconds
} // namespace

class TestSleepTimer : public QObject
{
    Q_OBJECT

    qint64 m_now = 0;
    // A fresh timer is made in init and destroyed in cleanup, so no state carries over from one
    // test or data row to the next.
    std::unique_ptr<SleepTimer> m_timer;

private slots:
    void init()
    {
        // Not zero: a deadline must count from when the timer was started, not from the clock's start.
        m_now = 3600000;
        m_timer = std::make_unique<SleepTimer>();
        // The clock lambda reads m_now, so a test moves time by changing m_now and then calling
        // refresh() or asking the timer. The lambda captures this, which is why cleanup resets the
        // timer before the test object goes.
        m_timer->setClock([this] { return m_now; });
    }
    void cleanup() { m_timer.reset(); }

    void minutesLeft_data()
    {
        QTest::addColumn<qint64>("msLeft");
        QTest::addColumn<int>("minutes");
        QTest::newRow("a timer just set shows all its minutes") << (15 * Minute) << 15;
        // These rows show that the count rounds up. 14 * 60000 + 1 = 840001 ms is 14 minutes and a
        // millisecond, so it shows 15. Even 1 ms shows 1, and only 0 or less shows 0.
        QTest::newRow("a millisecond into a minute still counts it whole") << (14 * Minute + 1) << 15;
        QTest::newRow("exactly fourteen minutes") << (14 * Minute) << 14;
        QTest::newRow("the last second still shows a minute") << qint64(1000) << 1;
        QTest::newRow("the last millisecond still shows a minute") << qint64(1) << 1;
        QTest::newRow("time up") << qint64(0) << 0;
        QTest::newRow("past the time") << qint64(-5000) << 0;
    }
    void minutesLeft()
    {
        QFETCH(qint64, msLeft);
        QFETCH(int, minutes);
        QCOMPARE(SleepRule::minutesLeft(msLeft), minutes);
    }

    void chapterEnds_data()
    {
        QTest::addColumn<QVector<qint32>>("chapters");
        QTest::addColumn<qint32>("pieceStart");
        QTest::addColumn<qint32>("nextStart");
        QTest::addColumn<bool>("ends");
        // With chapters at 100, 500 and 900, a piece ends its chapter when the next piece would
        // start at or past the first chapter start after the piece's own start. So 480 to 499 goes
        // on, while 500 to 530 stays inside the chapter that starts at 500.
        const QVector<qint32> book{100, 500, 900};
        QTest::newRow("a piece inside a chapter goes on") << book << 120 << 180 << false;
        QTest::newRow("the next piece would start at the next chapter") << book << 450 << 500 << true;
        QTest::newRow("the next piece would start beyond the next chapter") << book << 480 << 520 << true;
        QTest::newRow("a piece just before the heading goes on to it") << book << 480 << 499 << false;
        QTest::newRow("the heading's piece belongs to its chapter") << book << 500 << 530 << false;
        QTest::newRow("the text before the first chapter ends at it") << book << 10 << 100 << true;
        QTest::newRow("the last chapter runs on to the end of the book") << book << 950 << 990 << false;
        // A next start below the piece start means reading wraps to the book's start, and that
        // ends the chapter. The same holds with no chapters at all, as the last row shows.
        QTest::newRow("going round to the start ends the last chapter") << book << 990 << 0 << true;
        // This gives the same answer as the sorted book, so chapterEnds must not rely on the list
        // being in order.
        QTest::newRow("chapters in any order") << QVector<qint32>{900, 100, 500} << 450 << 500 << true;
        QTest::newRow("a book without chapters reads on") << QVector<qint32>{} << 10 << 20 << false;
        QTest::newRow("a book without chapters ends at its end") << QVector<qint32>{} << 990 << 0 << true;
    }
    void chapterEnds()
    {
        QFETCH(QVector<qint32>, chapters);
        QFETCH(qint32, pieceStart);
        QFETCH(qint32, nextStart);
        QFETCH(bool, ends);
        QCOMPARE(SleepRule::chapterEnds(chapters, pieceStart, nextStart), ends);
    }

    void firstWordAt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("from");
        QTest::addColumn<qint32>("at");
        const QString text = QStringLiteral("Two.\r\r \tCHAPTER II\r\rWords");
        // In this text, index 4 is the first \r after "Two.", 8 is the C of the heading, 18 and 19
        // are the \r pair after it, and 20 is the W. Carriage returns, spaces and tabs from `from`
        // onward are skipped.
        QTest::newRow("the paragraph break before a heading is skipped") << text << 4 << 8;
        QTest::newRow("a word is where it is") << text << 8 << 8;
        QTest::newRow("a line break inside a heading's piece is skipped") << text << 18 << 20;
        // When only blanks remain, the answer is the text length, 6. When `from` is already at the
        // end, the answer is that end, 4.
        QTest::newRow("only blanks to the end: the end") << QStringLiteral("end.\r\r") << 4 << 6;
        QTest::newRow("at the end: the end") << QStringLiteral("end.") << 4 << 4;
    }
    void firstWordAt()
    {
        QFETCH(QString, text);
        QFETCH(qint32, from);
        QFETCH(qint32, at);
        QCOMPARE(SleepRule::firstWordAt(BookChars(text), from), at);
    }

    void minutesCountDownOnTheClock()
    {
        QSignalSpy changed(m_timer.get(), &SleepTimer::changed);
        QSignalSpy timeUp(m_timer.get(), &SleepTimer::timeUp);
        m_timer->startMinutes(15);
        QCOMPARE(m_timer->mode(), SleepTimer::Mode::Minutes);
        QCOMPARE(m_timer->minutesChosen(), 15);
        QCOMPARE(m_timer->minutesLeft(), 15);
        QCOMPARE(changed.size(), 1);
        // Half a minute in, 14.5 minutes are left, which rounds up to 15.
        m_now += 30000;
        m_timer->refresh();
        QCOMPARE(changed.size(), 1); // still 15 shown: nothing to tell
        // A full minute in, exactly 14 minutes are left, so the shown value drops and changed
        // fires a second time.
        m_now += 30000;
        m_timer->refresh();
        QCOMPARE(m_timer->minutesLeft(), 14);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!m_timer->isTimeUp());
        // This reaches exactly 15 minutes after the start, which is the zero row of minutesLeft,
        // so time is up.
        m_now += 14 * Minute;
        m_timer->refresh();
        QVERIFY(m_timer->isTimeUp());
        QCOMPARE(timeUp.size(), 1);
        // A later refresh must not fire timeUp again; it fires once for each start.
        m_now += 60000;
        m_timer->refresh();
        QCOMPARE(timeUp.size(), 1);
        // Time up is not off: the timer waits for the piece being read.
        QCOMPARE(m_timer->mode(), SleepTimer::Mode::Minutes);
    }

    // What the timer answers when a piece is done, and what it is afterwards.
    void endsBefore_data()
    {
        QTest::addColumn<int>("minutes"); // -1: End of Chapter, 0: Off
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint32>("pieceStart");
        QTest::addColumn<qint32>("nextStart");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("runningAfter");
        QTest::newRow("off never ends the reading") << 0 << qint64(0) << 450 << 500 << false << false;
        QTest::newRow("minutes left: reading goes on") << 15 << (14 * Minute) << 450 << 500 << false << true;
        // Fifteen minutes elapsed is exactly the deadline, so the positions play no part and this
        // piece ends the reading.
        QTest::newRow("time up: the reading ends and the timer is off")
            << 15 << (15 * Minute) << 10 << 20 << true << false;
        QTest::newRow("end of chapter inside a chapter: reading goes on")
            << -1 << qint64(0) << 120 << 180 << false << true;
        QTest::newRow("end of chapter at the next chapter: the reading ends and the timer is off")
            << -1 << qint64(0) << 450 << 500 << true << false;
        // Six hundred minutes elapsed shows that end-of-chapter mode ignores the clock; only the
        // positions against 100, 500 and 900 decide.
        QTest::newRow("end of chapter waits however long the chapter takes")
            << -1 << (600 * Minute) << 120 << 180 << false << true;
    }
    void endsBefore()
    {
        QFETCH(int, minutes);
        QFETCH(qint64, elapsed);
        QFETCH(qint32, pieceStart);
        QFETCH(qint32, nextStart);
        QFETCH(bool, ends);
        QFETCH(bool, runningAfter);
        m_timer->setChapterStarts([] { return QVector<qint32>{100, 500, 900}; });
        if (minutes < 0)
            m_timer->startEndOfChapter();
        else
            m_timer->startMinutes(minutes);
        // The time moves on after the start, so the deadline counts from the 3600000 set in init,
        // not from zero.
        m_now += elapsed;
        QCOMPARE(m_timer->endsBefore(pieceStart, nextStart), ends);
        QCOMPARE(m_timer->isRunning(), runningAfter);
        // A timer that has ended the reading ends nothing more.
        if (ends)
            QVERIFY(!m_timer->endsBefore(pieceStart, nextStart));
    }

    void choosingAgainStartsAfresh()
    {
        m_timer->startMinutes(15);
        m_now += 10 * Minute;
        // Ten minutes into a 15-minute timer, choosing 30 shows 30, not 20, because the deadline
        // is measured from this call.
        m_timer->startMinutes(30);
        QCOMPARE(m_timer->minutesLeft(), 30);
        // Zero minutes means Off, and an Off timer shows no minutes left.
        m_timer->startMinutes(0);
        QCOMPARE(m_timer->mode(), SleepTimer::Mode::Off);
        QCOMPARE(m_timer->minutesLeft(), 0);
        // Switching to end of chapter clears the chosen minutes, so no minute count survives a
        // change of mode.
        m_timer->startEndOfChapter();
        QCOMPARE(m_timer->minutesChosen(), 0);
        QCOMPARE(m_timer->minutesLeft(), 0);
    }
};

// The test needs no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestSleepTimer)
#include "tst_sleeptimer.moc"
