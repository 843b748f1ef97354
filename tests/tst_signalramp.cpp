// SPDX-License-Identifier: GPL-3.0-or-later
// Fading audio in where it starts from silence and out where it is cut off, on sample arrays at 1000
// samples a second, where the 5 ms fade is five samples long and a sample lasts a millisecond.
#include "speech/agent/voice/SignalRamp.h"

#include <QtTest>
#include <cstdlib>

namespace {
// Samples per second for every ramp in the hand-over, cut, run-out, playing and after-fade tests.
// At this rate one sample spans 1000 µs, so each millisecond in a row is also a sample position,
// and times passed as ms * 1000 land on sample boundaries.
constexpr int rate = 1000;

// A flat signal of count copies of value, so any sample the ramp changes shows up as differing
// from value; a count of zero gives an empty vector.
QVector<qint16> level(qint16 value, int count)
{
    return QVector<qint16>(count, value);
}
} // namespace

class TestSignalRamp : public QObject
{
    Q_OBJECT

private slots:
    void fadeLength_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("length");
        // 5 ms at 22050 samples a second is 110.25 samples, and the row expects 110; at 100 a
        // second it is half a sample, which the next row expects to become 1 rather than 0.
        QTest::newRow("the engine's rate fades over 5 ms") << 22050 << 110;
        QTest::newRow("a rate too low for one sample in 5 ms still fades over one") << 100 << 1;
    }

    void fadeLength()
    {
        QFETCH(int, sampleRate);
        QFETCH(int, length);
        QCOMPARE(SignalRamp(sampleRate).length(), length);
    }

    // sizes are the chunk lengths handed over in turn, and atMs the clock time of each hand-over;
    // fadesAt and stillPlaying are positions in the joined output and indexes into sizes.
    void handOver_data()
    {
        QTest::addColumn<qint16>("value");
        QTest::addColumn<QVector<int>>("sizes");
        QTest::addColumn<QVector<int>>("atMs");
        QTest::addColumn<QVector<int>>("fadesAt"); // where in all the samples a fade-in begins
        // The hand-overs at which the device says it is still playing what came before.
        QTest::addColumn<QVector<int>>("stillPlaying");

        QTest::newRow("the first audio fades in")
            << qint16(10000) << QVector<int>{20} << QVector<int>{0} << QVector<int>{0} << QVector<int>{};
        QTest::newRow("a negative signal fades in too")
            << qint16(-10000) << QVector<int>{20} << QVector<int>{0} << QVector<int>{0} << QVector<int>{};
        // The first 20 samples, handed over at 0 ms, last until 20 ms, so a hand-over at 19 ms
        // comes while they play; only sample 0 starts a fade, and samples 20 to 39 must equal
        // value exactly.
        QTest::newRow("audio handed over before the last has played follows on untouched")
            << qint16(10000) << QVector<int>{20, 20} << QVector<int>{0, 19} << QVector<int>{0}
            << QVector<int>{};
        QTest::newRow("audio handed over as the last ends starts from silence")
            << qint16(10000) << QVector<int>{20, 20} << QVector<int>{0, 20} << QVector<int>{0, 20}
            << QVector<int>{};
        QTest::newRow("audio after a pause fades in again")
            << qint16(10000) << QVector<int>{20, 20} << QVector<int>{0, 500} << QVector<int>{0, 20}
            << QVector<int>{};
        // Five chunks of 1, 2, 1, 3 and 10 samples, handed over at 0, 0, 1, 2 and 3 ms, give 17
        // samples. Only sample 0 starts a fade, so the first ramp.length() samples must rise
        // strictly across the chunk boundaries as one fade.
        QTest::newRow("a fade-in goes on across hand-overs shorter than it")
            << qint16(10000) << QVector<int>{1, 2, 1, 3, 10} << QVector<int>{0, 0, 1, 2, 3} << QVector<int>{0}
            << QVector<int>{};
        // The lone sample at 20 is a fade start, so it is checked only for being at most a tenth
        // of value; there is no following sample to rise.
        QTest::newRow("a hand-over of a single sample after a pause fades it")
            << qint16(10000) << QVector<int>{20, 1} << QVector<int>{0, 500} << QVector<int>{0, 20}
            << QVector<int>{};
        // By the clock the first chunk ended long before 500 ms, but index 1 is in stillPlaying,
        // so the row expects no fade at sample 20.
        QTest::newRow("audio late by the clock while the device still plays what came before follows on")
            << qint16(10000) << QVector<int>{20, 20} << QVector<int>{0, 500} << QVector<int>{0}
            << QVector<int>{1};
    }

    void handOver()
    {
        QFETCH(qint16, value);
        QFETCH(QVector<int>, sizes);
        QFETCH(QVector<int>, atMs);
        QFETCH(QVector<int>, fadesAt);
        QFETCH(QVector<int>, stillPlaying);
        SignalRamp ramp(rate);
        const int n = ramp.length();
        QVector<qint16> out;
        for (int i = 0; i < sizes.size(); ++i) {
            QVector<qint16> chunk = level(value, sizes.at(i));
            // handOver changes the chunk in place through its data pointer, and out collects the
            // changed samples. The time is ms * 1000 in qint64, and the last argument is true only
            // for indexes listed in stillPlaying.
            ramp.handOver(chunk.data(), chunk.size(), qint64(atMs.at(i)) * 1000, stillPlaying.contains(i));
            out += chunk;
        }
        // fadeStart follows the latest fade start seen so far; a sample counts as fading while it
        // lies fewer than n samples past it.
        int fadeStart = -1;
        for (int k = 0; k < out.size(); ++k) {
            if (fadesAt.contains(k))
                fadeStart = k;
            const bool fading = fadeStart >= 0 && k - fadeStart < n;
            if (!fading) {
                // Outside a fade the ramp must leave each sample exactly as handed over.
                QCOMPARE(out.at(k), value);
                continue;
            }
            const int magnitude = std::abs(int(out.at(k)));
            // Inside a fade each sample lies strictly below the level in magnitude and is either
            // zero or of the level's sign.
            QVERIFY2(magnitude < std::abs(int(value)), qPrintable(QStringLiteral("sample %1").arg(k)));
            QVERIFY(out.at(k) == 0 || (out.at(k) < 0) == (value < 0));
            // A fade's first sample is at most a tenth of the level (1000 for 10000); each later
            // one must be strictly larger in magnitude than the one before it.
            if (k == fadeStart)
                QVERIFY2(magnitude <= std::abs(int(value)) / 10,
                         qPrintable(QStringLiteral("first sample %1 of a fade").arg(out.at(k))));
            else
                QVERIFY2(magnitude > std::abs(int(out.at(k - 1))),
                         qPrintable(QStringLiteral("sample %1 does not rise").arg(k)));
        }
    }

    void cut_data()
    {
        // next holds the samples that would have followed at the cut, and atMs is the cut time.
        QTest::addColumn<QVector<int>>("sizes"); // handed over at 0, 1, 2... ms, each of 10000
        QTest::addColumn<QVector<qint16>>("next");
        QTest::addColumn<int>("atMs");
        QTest::addColumn<int>("from"); // the level the fade starts at; 0 for no fade

        // The 40 samples from 0 ms are cut at 10 ms; the next samples are -8000, so the fade must
        // start within 1600 of -8000 and be negative.
        QTest::newRow("a cut mid-signal fades from the sample that would have come next")
            << QVector<int>{40} << level(-8000, 20) << 10 << -8000;
        QTest::newRow("a cut with nothing more to come fades from the last sample")
            << QVector<int>{40} << QVector<qint16>() << 10 << 10000;
        // Two samples remain, fewer than the fade's length, and the row expects the fade to start
        // from the first of them, 9000.
        QTest::newRow("a cut with less to come than the fade holds its last sample")
            << QVector<int>{40} << QVector<qint16>{9000, 7000} << 10 << 9000;
        // Two samples at 0 ms, cut at 1 ms while fading in; the fade must start between 2000 and
        // 3000, not near 10000.
        QTest::newRow("a cut during the fade-in starts from the faded level")
            << QVector<int>{2} << QVector<qint16>() << 1 << 2500;
        // The 40 samples from 0 ms have all played by 40 ms, so the row expects an empty result.
        QTest::newRow("a cut once everything has played adds nothing")
            << QVector<int>{40} << QVector<qint16>() << 40 << 0;
        // With nothing handed over, the cut yields nothing, even though next holds 20 samples.
        QTest::newRow("a cut before any audio adds nothing") << QVector<int>{} << level(10000, 20) << 0 << 0;
    }

    void cut()
    {
        QFETCH(QVector<int>, sizes);
        QFETCH(QVector<qint16>, next);
        QFETCH(int, atMs);
        QFETCH(int, from);
        SignalRamp ramp(rate);
        for (int i = 0; i < sizes.size(); ++i) {
            QVector<qint16> chunk = level(10000, sizes.at(i));
            ramp.handOver(chunk.data(), chunk.size(), qint64(i) * 1000);
        }
        // cut returns its fade as a new vector; an empty one means no fade.
        const QVector<qint16> fade = ramp.cut(next.constData(), next.size(), qint64(atMs) * 1000);
        if (from == 0) {
            QCOMPARE(fade, QVector<qint16>());
            return;
        }
        // Any fade is exactly ramp.length() samples, ends at 0 and falls strictly in magnitude at
        // every step.
        QCOMPARE(fade.size(), ramp.length());
        QCOMPARE(fade.constLast(), qint16(0));
        // The first step down is small next to the level, as a continuation of the signal.
        QVERIFY2(std::abs(fade.constFirst() - from) <= std::abs(from) / 5 &&
                     (fade.constFirst() < 0) == (from < 0),
                 qPrintable(QStringLiteral("starts at %1").arg(fade.constFirst())));
        for (int k = 1; k < fade.size(); ++k)
            QVERIFY2(std::abs(int(fade.at(k))) < std::abs(int(fade.at(k - 1))),
                     qPrintable(QStringLiteral("sample %1 does not fall").arg(k)));
    }

    void runOut_data()
    {
        // The 20 samples at 0 ms end at 20 ms; atMs is the present time and leadMs how far ahead
        // the end may be for a fade.
        QTest::addColumn<qint16>("value"); // of 20 samples handed over at 0 ms
        QTest::addColumn<int>("atMs");
        QTest::addColumn<int>("leadMs");
        QTest::addColumn<bool>("fades");

        QTest::newRow("a signal running out mid-waveform dies away") << qint16(10000) << 10 << 20 << true;
        // At 15 ms the end is 5 ms off, equal to the 5 ms lead, and the row expects a fade.
        QTest::newRow("so does a negative one") << qint16(-10000) << 15 << 5 << true;
        QTest::newRow("a signal ending in silence needs no fade") << qint16(0) << 10 << 20 << false;
        QTest::newRow("nor does one ending at a level too low to click")
            << qint16(SignalRamp::quietLevel) << 10 << 20 << false;
        // At 10 ms the end is 10 ms off, beyond the 5 ms lead, so runOut yields nothing.
        QTest::newRow("nothing while the end is further off than the lead")
            << qint16(10000) << 10 << 5 << false;
        QTest::newRow("a signal past its end by the clock still dies away: the device plays later")
            << qint16(10000) << 30 << 20 << true;
    }

    void runOut()
    {
        QFETCH(qint16, value);
        QFETCH(int, atMs);
        QFETCH(int, leadMs);
        QFETCH(bool, fades);
        SignalRamp ramp(rate);
        QVector<qint16> audio = level(value, 20);
        ramp.handOver(audio.data(), audio.size(), 0);
        const QVector<qint16> fade = ramp.runOut(qint64(atMs) * 1000, qint64(leadMs) * 1000);
        if (!fades) {
            QCOMPARE(fade, QVector<qint16>());
            return;
        }
        QCOMPARE(fade.size(), ramp.length());
        // The fade starts within a fifth of the level: for 10000, between 8000 and 12000.
        QVERIFY(std::abs(fade.constFirst() - value) <= std::abs(int(value)) / 5);
        QCOMPARE(fade.constLast(), qint16(0));
        for (int k = 1; k < fade.size(); ++k)
            QVERIFY(std::abs(int(fade.at(k))) < std::abs(int(fade.at(k - 1))));
        // Once only: the signal now ends in silence.
        QCOMPARE(ramp.runOut(qint64(atMs) * 1000, qint64(leadMs) * 1000), QVector<qint16>());
    }

    void audioAfterARunOutFadesIn()
    {
        SignalRamp ramp(rate);
        QVector<qint16> first = level(10000, 20);
        ramp.handOver(first.data(), first.size(), 0);
        // At 15 ms the end at 20 ms is within the 10 ms lead, so a fade is produced.
        QVERIFY(!ramp.runOut(15'000, 10'000).isEmpty());
        // It comes after the fade, which plays on from where the audio ends.
        QVERIFY(ramp.isPlaying(24'000));
        QVector<qint16> after = level(10000, 20);
        ramp.handOver(after.data(), after.size(), 21'000);
        // Handed over at 21 ms while the fade plays, the new audio must still start at or below a
        // tenth of its level.
        QVERIFY(std::abs(after.constFirst()) <= 1000);
    }

    void audioAfterACutFadesInAtOnce()
    {
        SignalRamp ramp(rate);
        QVector<qint16> first = level(10000, 40);
        ramp.handOver(first.data(), first.size(), 0);
        // Cut at 10 ms with no samples to come, so the fade starts from the last level, 10000.
        const QVector<qint16> fade = ramp.cut(nullptr, 0, 10'000);
        QVERIFY(!fade.isEmpty());
        // Handed over while the fade still plays: it follows the fade, which ended at zero.
        QVector<qint16> after = level(10000, 20);
        ramp.handOver(after.data(), after.size(), 11'000);
        QVERIFY(std::abs(after.constFirst()) <= 1000);
        // The fade-in lasts exactly ramp.length() samples: the sample at that index is back at the
        // full 10000.
        QCOMPARE(after.at(ramp.length()), qint16(10000));
    }

    void playing_data()
    {
        QTest::addColumn<QVector<int>>("sizes"); // handed over at 0, 1, 2... ms
        QTest::addColumn<int>("cutAtMs");        // -1 for no cut
        QTest::addColumn<int>("atMs");
        QTest::addColumn<bool>("playing");

        QTest::newRow("nothing handed over") << QVector<int>{} << -1 << 0 << false;
        // 30 samples from 0 ms play through 29 ms; at 30 ms they have ended.
        QTest::newRow("while the audio lasts") << QVector<int>{30} << -1 << 29 << true;
        QTest::newRow("once it has ended") << QVector<int>{30} << -1 << 30 << false;
        // Thirty samples handed over at 1 ms would end at 31 ms on their own; playing at 59 ms
        // means they queue after the first 30 and end at 60 ms.
        QTest::newRow("hand-overs that overlap add up") << QVector<int>{30, 30} << -1 << 59 << true;
        // Of 300 samples, cut at 10 ms: playing at 14 ms but not at 15 ms, so the end after a cut
        // is set by the fade, not by the samples cut away.
        QTest::newRow("a cut ends it after the fade") << QVector<int>{300} << 10 << 15 << false;
        QTest::newRow("while the fade of a cut plays") << QVector<int>{300} << 10 << 14 << true;
    }

    void playing()
    {
        QFETCH(QVector<int>, sizes);
        QFETCH(int, cutAtMs);
        QFETCH(int, atMs);
        QFETCH(bool, playing);
        SignalRamp ramp(rate);
        for (int i = 0; i < sizes.size(); ++i) {
            QVector<qint16> chunk = level(10000, sizes.at(i));
            ramp.handOver(chunk.data(), chunk.size(), qint64(i) * 1000);
        }
        if (cutAtMs >= 0)
            ramp.cut(nullptr, 0, qint64(cutAtMs) * 1000);
        QCOMPARE(ramp.isPlaying(qint64(atMs) * 1000), playing);
    }
};

// Expands to a main that runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSignalRamp)
#include "tst_signalramp.moc"
