// SPDX-License-Identifier: GPL-3.0-or-later
// Playing an animation by the clock: frames for their durations, branches, loops that go on past
// the step limit, frames that last no time, exits, and a clock that jumps or cannot move on.
#include "speech/agent/character/AnimationRun.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Frames of the given durations in milliseconds, each with a picture.
CharacterAnimation animation(const QList<int> &durations)
{
    CharacterAnimation a;
    a.name = QStringLiteral("Test");
    for (int d : durations) {
        CharacterFrame f;
        // Each frame shows the picture of its own index, and with no branches set the run goes
        // from each frame to the next.
        f.image = int(a.frames.size());
        f.durationMs = d;
        a.frames.append(f);
    }
    return a;
}

// The frames animation() builds, with one branch of weight 100 from frame from to frame to, the
// certain branch that the rows below rely on.
CharacterAnimation looping(const QList<int> &durations, int from, int to)
{
    CharacterAnimation a = animation(durations);
    a.frames[from].branches = {CharacterBranch{to, 100}};
    return a;
}

} // namespace

// Lets a CharacterAnimation stand in a QTest data column.
Q_DECLARE_METATYPE(CharacterAnimation)

class TestAnimationRun : public QObject
{
    Q_OBJECT

private slots:
    void showsFramesByTheClock_data()
    {
        QTest::addColumn<CharacterAnimation>("animation");
        QTest::addColumn<QList<int>>("atMs");
        QTest::addColumn<QList<int>>("frames"); // -2: ended
        // Durations 100, 50 and 200 give frame 0 over [0, 100), frame 1 over [100, 150) and frame
        // 2 over [150, 350), so the run ends at 350 ms.
        QTest::newRow("each frame for its duration, then the end")
            << animation({100, 50, 200}) << QList<int>{0, 99, 100, 149, 150, 349, 350}
            << QList<int>{0, 0, 1, 1, 2, 2, -2};
        // Frames 1 and 2 then repeat every 200 ms from 100 ms on; at 200150 ms, (200150 - 100) mod
        // 200 = 50 falls in frame 1, after about two thousand frames in one advance.
        QTest::newRow("a certain branch back loops, past the step limit of a slice")
            << looping({100, 100, 100}, 2, 1) << QList<int>{0, 150, 250, 350, 450, 200'150}
            << QList<int>{0, 1, 2, 1, 2, 1};
        // Frame 1 starts and ends at 100 ms, so frame 2 is shown from 100 ms and the run ends at
        // 200 ms.
        QTest::newRow("a frame that lasts no time is passed over")
            << animation({100, 0, 100}) << QList<int>{99, 100, 199, 200} << QList<int>{0, 2, 2, -2};
        // The last frame starts and ends at 100 ms, so by then the run has ended, at 100'000 µs.
        QTest::newRow("an animation that ends on a frame of no time shows it")
            << animation({100, 0}) << QList<int>{99, 100} << QList<int>{0, -2};
    }

    void showsFramesByTheClock()
    {
        QFETCH(CharacterAnimation, animation);
        QFETCH(QList<int>, atMs);
        QFETCH(QList<int>, frames);
        // The third argument is the seed, as randomBranchesStayOnTheirPaths passes it.
        AnimationRun run(&animation, 0, 1);
        for (int i = 0; i < atMs.size(); ++i) {
            // advance takes microseconds; the milliseconds are widened to qint64 before
            // multiplying.
            run.advance(qint64(atMs.at(i)) * 1000);
            if (frames.at(i) == -2) {
                QVERIFY2(run.hasEnded(), qPrintable(QString::number(atMs.at(i))));
                // The end time is the moment the last frame ran out, which in these rows is the
                // time just passed in.
                QCOMPARE(run.endedAtUs(), qint64(atMs.at(i)) * 1000);
            } else {
                QVERIFY(!run.hasEnded());
                QCOMPARE(run.frame(), frames.at(i));
                QVERIFY(run.nextChangeUs() > qint64(atMs.at(i)) * 1000);
            }
        }
    }

    void framesWithoutPicturesAreNeverShown()
    {
        // A branching frame: no picture, no time.
        CharacterAnimation a = animation({100, 0, 100});
        a.frames[1].hasPicture = false;
        AnimationRun run(&a, 0, 1);
        run.advance(0);
        // The Entered list holds the frames this call entered, here frames 1 and 2.
        const QList<AnimationRun::Entered> entered = run.advance(100'000);
        QCOMPARE(entered.size(), 2);
        QCOMPARE(entered.at(0).frame, 1); // entered, for its sound
        QCOMPARE(run.frame(), 2);
    }

    void randomBranchesStayOnTheirPaths()
    {
        // Frame 1 goes back to 0 or on to 3 by chance; frame 2 is reached only from 1.
        CharacterAnimation a = animation({10, 10, 10, 10});
        a.frames[1].branches = {CharacterBranch{0, 40}, CharacterBranch{3, 30}};
        QSet<int> seen;
        for (quint32 seed = 0; seed < 30; ++seed) {
            AnimationRun run(&a, 0, seed);
            int previous = -1;
            // Steps of 10 ms match every frame's duration, so each advance moves on one frame and
            // every jump between frames is seen.
            for (qint64 t = 0; !run.hasEnded(); t += 10'000) {
                run.advance(t);
                if (run.hasEnded())
                    break;
                const int f = run.frame();
                if (previous >= 0 && f != previous + 1)
                    QVERIFY2(previous == 1 && (f == 0 || f == 3),
                             qPrintable(QStringLiteral("%1 to %2").arg(previous).arg(f)));
                seen.insert(f);
                previous = f;
            }
        }
        // Across the thirty seeds each path, the branch back to 0, the jump to 3 and the way
        // through 2, has been taken.
        QCOMPARE(seen, (QSet<int>{0, 1, 2, 3}));
    }

    void exitFollowsExitBranches_data()
    {
        QTest::addColumn<int>("exitAtMs");
        QTest::addColumn<QList<int>>("framesAfter");
        // Frames 0 and 1 loop; both exit to 3, which ends the animation.
        QTest::newRow("from the first frame") << 50 << QList<int>{3};
        QTest::newRow("from the looping frame") << 150 << QList<int>{3};
    }

    void exitFollowsExitBranches()
    {
        QFETCH(int, exitAtMs);
        QFETCH(QList<int>, framesAfter);
        // Frames 0 and 1 repeat every 200 ms, and frame 2 is never reached.
        CharacterAnimation a = looping({100, 100, 100, 100}, 1, 0);
        a.frames[0].exitFrame = 3;
        a.frames[1].exitFrame = 3;
        AnimationRun run(&a, 0, 1);
        run.advance(qint64(exitAtMs) * 1000);
        run.exitAt(qint64(exitAtMs) * 1000);
        QVERIFY(run.isExiting());
        QList<int> shown;
        for (const AnimationRun::Entered &e : run.advance(qint64(exitAtMs + 1000) * 1000))
            shown.append(e.frame);
        QCOMPARE(shown, framesAfter);
        QVERIFY(run.hasEnded());
        // The exit takes effect at once: at 150 ms frame 3 starts, cutting frame 1 short, and its
        // 100 ms end the run at 250 ms.
        QCOMPARE(run.endedAtUs(), qint64(exitAtMs + 100) * 1000);
    }

    void loopOfNoTimeEndsInsteadOfSpinning()
    {
        // Both frames last no time and frame 1 loops back to 0, so without a guard advance(0)
        // would loop forever; the run ends on frame 1 instead.
        const CharacterAnimation a = looping({0, 0}, 1, 0);
        AnimationRun run(&a, 0, 1);
        run.advance(0);
        QVERIFY(run.hasEnded());
        QCOMPARE(run.frame(), 1);
    }

    void clockJumpIsFollowedQuickly()
    {
        // Ten hours of 10 ms frames are not stepped through one by one.
        const CharacterAnimation a = looping({10, 10}, 1, 0);
        AnimationRun run(&a, 0, 1);
        QElapsedTimer timer;
        timer.start();
        // Ten hours is 36'000'000'000 µs, beyond an int, so the product is built in qint64.
        const QList<AnimationRun::Entered> entered = run.advance(qint64(10) * 3600 * 1'000'000);
        QVERIFY(entered.size() <= qsizetype(2) * AnimationRun::maxStepsPerAdvance);
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!run.hasEnded());
        QVERIFY(run.nextChangeUs() > qint64(10) * 3600 * 1'000'000);
    }
};

QTEST_GUILESS_MAIN(TestAnimationRun)
#include "tst_animationrun.moc"
