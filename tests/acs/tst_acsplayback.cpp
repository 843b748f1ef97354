// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing an animation's frames: branches, exit branches and the step limit against endless loops.
#include "speech/agent/character/FramePlayback.h"
#include "speech/agent/formats/acs/AcsTypes.h"

#include <QTest>

namespace {

// An animation of n frames; branches and exits are added per test.
AcsAnimation frames(int n)
{
    AcsAnimation a;
    a.name = QStringLiteral("Test");
    a.frames.resize(n);
    return a;
}

// Builds on frames(n), so from must be a frame index below n. The rows read each branch as {target
// frame, probability}: {3, 100} sends frame 0 straight to frame 3.
AcsAnimation withBranch(int n, int from, QList<AcsBranch> branches)
{
    AcsAnimation a = frames(n);
    a.frames[from].branches = std::move(branches);
    return a;
}

} // namespace

// QTest::addColumn and QFETCH can carry AcsAnimation as a column value only once it is a
// registered metatype.
Q_DECLARE_METATYPE(AcsAnimation)

class TestAcsPlayback : public QObject
{
    Q_OBJECT

private slots:
    void playsWithoutChance_data()
    {
        QTest::addColumn<AcsAnimation>("animation");
        QTest::addColumn<int>("maxSteps");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("limited");
        QTest::newRow("no branches: every frame once") << frames(3) << 100 << QList<int>{0, 1, 2} << false;
        QTest::newRow("no frames") << frames(0) << 100 << QList<int>{} << false;
        QTest::newRow("uncertain branch is not taken")
            << withBranch(3, 1, {{0, 99}}) << 100 << QList<int>{0, 1, 2} << false;
        QTest::newRow("certain branch forward skips frames")
            << withBranch(4, 0, {{3, 100}}) << 100 << QList<int>{0, 3} << false;
        // The two probabilities add up to exactly 100, and without chance the expected frames show
        // the last branch, to frame 3, being taken.
        QTest::newRow("branches adding up to 100 take the last")
            << withBranch(4, 0, {{1, 60}, {3, 40}}) << 100 << QList<int>{0, 3} << false;
        // Frame 2 always returns to frame 1, so the play never ends on its own. Seven steps give
        // 0, 1, 2, 1, 2, 1, 2, and limited reports that the step limit cut it off.
        QTest::newRow("endless loop stops at the step limit")
            << withBranch(3, 2, {{1, 100}}) << 7 << QList<int>{0, 1, 2, 1, 2, 1, 2} << true;
        QTest::newRow("frame branching to itself stops at the step limit")
            << withBranch(2, 0, {{0, 100}}) << 4 << QList<int>{0, 0, 0, 0} << true;
        // Two probabilities of 65535 each. The expected frames show the first branch, to frame 2,
        // taken, and the play then ends normally with limited false.
        QTest::newRow("probabilities beyond 100 do not overflow")
            << withBranch(3, 0, {{2, 65535}, {1, 65535}}) << 10 << QList<int>{0, 2} << false;
    }
    void playsWithoutChance()
    {
        QFETCH(AcsAnimation, animation);
        QFETCH(int, maxSteps);
        QFETCH(QList<int>, expected);
        QFETCH(bool, limited);
        // Only maxSteps is set here, and randomBranches keeps its default, which these rows rely
        // on to get fixed frame lists.
        AcsPlayback::Options options;
        options.maxSteps = maxSteps;
        const AcsPlayback::Sequence played = AcsPlayback::play(animation, options);
        QCOMPARE(played.frames, expected);
        QCOMPARE(played.limited, limited);
    }

    void limitedSequenceGoesOnWhereItStopped()
    {
        // Frame 2 always branches back to 1, so frame 3 is never reached.
        const AcsAnimation loop = withBranch(4, 2, {{1, 100}});
        AcsPlayback::Options options;
        options.maxSteps = 4;
        const AcsPlayback::Sequence first = AcsPlayback::play(loop, options);
        QCOMPARE(first.frames, QList<int>({0, 1, 2, 1}));
        // next is the frame that would have come after the last one played. Frame 1 leads to 2, so
        // handing it back as fromFrame continues the loop with 2, 1, 2, 1.
        QCOMPARE(first.next, 2);
        options.fromFrame = first.next;
        const AcsPlayback::Sequence second = AcsPlayback::play(loop, options);
        QCOMPARE(second.frames, QList<int>({2, 1, 2, 1}));
        QCOMPARE(AcsPlayback::play(frames(3)).next, -1); // a play that ends has nothing to go on from
    }

    void randomBranchesFollowTheSeed()
    {
        // Frame 1 branches back to 0 half of the time: a geometric number of rounds.
        const AcsAnimation a = withBranch(3, 1, {{0, 50}});
        AcsPlayback::Options options;
        options.randomBranches = true;
        options.maxSteps = 10000;
        QSet<qsizetype> lengths;
        // Each of the 40 seeds is played twice, so the frames must depend on the seed alone. Every
        // play must still end on frame 2, well within 10000 steps.
        for (quint32 seed = 0; seed < 40; ++seed) {
            options.seed = seed;
            const AcsPlayback::Sequence once = AcsPlayback::play(a, options);
            QCOMPARE(AcsPlayback::play(a, options).frames, once.frames); // same seed, same frames
            QVERIFY(!once.limited);
            QCOMPARE(once.frames.last(), 2);
            lengths.insert(once.frames.size());
        }
        // Lengths grow by two frames per extra round through the branch. More than three distinct
        // lengths shows that the roll differs between seeds.
        QVERIFY2(lengths.size() > 3, "the branch was taken in too few ways to be random");

        // A branch of probability 0 is never taken, whatever the roll.
        const AcsAnimation never = withBranch(3, 0, {{2, 0}});
        for (quint32 seed = 0; seed < 20; ++seed) {
            options.seed = seed;
            QCOMPARE(AcsPlayback::play(never, options).frames, QList<int>({0, 1, 2}));
        }
    }

    void exitsThroughExitBranches_data()
    {
        QTest::addColumn<AcsAnimation>("animation");
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<bool>("limited");
        // Frames 1 and 2 lead out to 4 and 5, while frame 2's certain branch back to 0 would
        // otherwise loop for ever.
        AcsAnimation idle = withBranch(6, 2, {{0, 100}}); // a loop that exit branches leave
        idle.frames[1].exitFrame = 4;
        idle.frames[2].exitFrame = 5;
        // From 1 the play takes 1's exit to 4, then goes on to 5. From 0, which has no exit frame,
        // it steps to 1 first, giving 1, 4, 5.
        QTest::newRow("exit branch jumps to the way out") << idle << 1 << QList<int>{4, 5} << false;
        QTest::newRow("random branches are ignored on the way out")
            << idle << 0 << QList<int>{1, 4, 5} << false;
        QTest::newRow("last frame has nothing after it") << idle << 5 << QList<int>{} << false;
        // Both frame 5, the last, and frame 9, outside six frames, yield an empty sequence without
        // being limited.
        QTest::newRow("frame outside the animation") << idle << 9 << QList<int>{} << false;
        AcsAnimation circle = frames(3);
        // Frame 0 steps on to 1 and frame 1 exits back to 0. With maxSteps 5 this gives 1, 0, 1,
        // 0, 1 and limited true.
        circle.frames[1].exitFrame = 0;
        QTest::newRow("exit branches in a circle stop at the step limit")
            << circle << 0 << QList<int>{1, 0, 1, 0, 1} << true;
    }
    void exitsThroughExitBranches()
    {
        QFETCH(AcsAnimation, animation);
        QFETCH(int, from);
        QFETCH(QList<int>, expected);
        QFETCH(bool, limited);
        AcsPlayback::Options options;
        options.maxSteps = 5;
        const AcsPlayback::Sequence played = AcsPlayback::exit(animation, from, options);
        QCOMPARE(played.frames, expected);
        QCOMPARE(played.limited, limited);
    }
};

QTEST_GUILESS_MAIN(TestAcsPlayback)
#include "tst_acsplayback.moc"
