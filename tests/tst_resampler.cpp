// SPDX-License-Identifier: GPL-3.0-or-later
// The one resampler of the speech audio: what lies above the lower rate's Nyquist frequency is
// removed instead of folding back, what lies below keeps its level and its time, the lengths come
// out right whether the audio arrives whole or in pieces, and the same rate passes untouched.
#include "speech/agent/voice/Resampler.h"

#include <QtTest>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

QVector<qint16> sine(double hz, int rate, qsizetype count, double amplitude = 10000)
{
    QVector<qint16> out(count);
    for (qsizetype i = 0; i < count; ++i)
        out[i] = qint16(std::lround(amplitude * std::sin(2 * pi * hz * double(i) / rate)));
    return out;
}

// The root mean square of the middle half, away from the edges where the filter starts and ends.
double middleLevel(const QVector<qint16> &samples)
{
    const qsizetype from = samples.size() / 4;
    const qsizetype to = samples.size() * 3 / 4;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += double(samples.at(i)) * samples.at(i);
    return std::sqrt(sum / double(qMax<qsizetype>(1, to - from)));
}

// The whole signal through a streaming resampler in pieces of the given sizes, taken in turn.
QVector<qint16> inPieces(const QVector<qint16> &samples, int from, int to, Resampler::Latency latency,
                         const QVector<int> &sizes)
{
    Resampler resampler(from, to, latency);
    QVector<qint16> out;
    qsizetype at = 0;
    for (int i = 0; at < samples.size(); ++i) {
        const qsizetype n = qMin<qsizetype>(sizes.at(i % sizes.size()), samples.size() - at);
        resampler.process(samples.constData() + at, n, out);
        at += n;
    }
    resampler.flush(out);
    return out;
}

const QVector<int> unevenPieces{1, 137, 2, 1000, 441, 7, 4096};

} // namespace

Q_DECLARE_METATYPE(Resampler::Latency)

class TestResampler : public QObject
{
    Q_OBJECT

private slots:
    void removesWhatWouldFoldBack_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<double>("hz");
        QTest::addColumn<Resampler::Latency>("latency");
        // Above 11,025 Hz a tone cannot be held at 22,050 samples a second; kept, it would come back
        // as a tone of 22,050 - hz.
        QTest::newRow("a 48 kHz sound with a 15 kHz tone") << 48000 << 15000.0 << Resampler::Latency::Any;
        QTest::newRow("a 44.1 kHz sound with a 13 kHz tone") << 44100 << 13000.0 << Resampler::Latency::Any;
        QTest::newRow("a 44.1 kHz sound with a 20 kHz tone") << 44100 << 20000.0 << Resampler::Latency::Any;
        QTest::newRow("a 48 kHz sound with a 12 kHz tone, just above")
            << 48000 << 12000.0 << Resampler::Latency::Any;
        QTest::newRow("a 48 kHz stream with a 15 kHz tone, low latency")
            << 48000 << 15000.0 << Resampler::Latency::Low;
        QTest::newRow("a 44.1 kHz stream with a 13 kHz tone, low latency")
            << 44100 << 13000.0 << Resampler::Latency::Low;
    }

    void removesWhatWouldFoldBack()
    {
        QFETCH(int, from);
        QFETCH(double, hz);
        QFETCH(Resampler::Latency, latency);
        const QVector<qint16> tone = sine(hz, from, from / 2);
        const QVector<qint16> out = inPieces(tone, from, 22050, latency, unevenPieces);
        // At least 40 dB down: at most 1 % of the tone's level.
        QVERIFY2(middleLevel(out) < middleLevel(tone) / 100,
                 qPrintable(QStringLiteral("%1 of %2").arg(middleLevel(out)).arg(middleLevel(tone))));
    }

    void keepsWhatItCanHold_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("hz");
        QTest::addColumn<Resampler::Latency>("latency");
        QTest::addColumn<double>("toleranceDb");
        const auto any = Resampler::Latency::Any;
        const auto low = Resampler::Latency::Low;
        QTest::newRow("1 kHz from a 48 kHz sound") << 48000 << 22050 << 1000.0 << any << 0.1;
        QTest::newRow("1 kHz from a 44.1 kHz sound") << 44100 << 22050 << 1000.0 << any << 0.1;
        QTest::newRow("1 kHz from a 16 kHz voice") << 16000 << 22050 << 1000.0 << any << 0.1;
        QTest::newRow("1 kHz from an 8 kHz sound") << 8000 << 22050 << 1000.0 << any << 0.1;
        // Near the top of the pass band the filter may roll off by up to 0.35 dB.
        QTest::newRow("9 kHz, high in the band, from a 48 kHz sound")
            << 48000 << 22050 << 9000.0 << any << 0.35;
        QTest::newRow("1 kHz from the speech to a 48 kHz device") << 22050 << 48000 << 1000.0 << low << 0.1;
        QTest::newRow("1 kHz from the speech to a 16 kHz device") << 22050 << 16000 << 1000.0 << low << 0.1;
    }

    // The level stays; through the linear-phase filter the tone also stays where it was in time, as
    // the engine's word times and a sound's frames rely on.
    void keepsWhatItCanHold()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(double, hz);
        QFETCH(Resampler::Latency, latency);
        QFETCH(double, toleranceDb);
        const QVector<qint16> out = inPieces(sine(hz, from, from / 2), from, to, latency, unevenPieces);
        const QVector<qint16> ideal = sine(hz, to, out.size());
        const double ratio = middleLevel(out) / middleLevel(ideal);
        QVERIFY2(std::abs(20 * std::log10(ratio)) < toleranceDb, qPrintable(QString::number(ratio)));
        if (latency == Resampler::Latency::Any) {
            // Beside the level: a shift by a tenth of a sample would be off by hundreds.
            for (qsizetype i = out.size() / 4; i < out.size() * 3 / 4; ++i) {
                const double off = out.at(i) - ratio * ideal.at(i);
                QVERIFY2(std::abs(off) < 50, qPrintable(QStringLiteral("%1 at %2").arg(off).arg(i)));
            }
        }
    }

    void lengths_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("count");
        QTest::addColumn<Resampler::Latency>("latency");
        QTest::newRow("a 48 kHz sound to 22.05 kHz") << 48000 << 22050 << 48000 << Resampler::Latency::Any;
        QTest::newRow("a 44.1 kHz sound to 22.05 kHz") << 44100 << 22050 << 12345 << Resampler::Latency::Any;
        QTest::newRow("a 16 kHz voice to 22.05 kHz") << 16000 << 22050 << 16001 << Resampler::Latency::Any;
        QTest::newRow("an 11.025 kHz sound to 22.05 kHz") << 11025 << 22050 << 999 << Resampler::Latency::Any;
        QTest::newRow("a short click") << 44100 << 22050 << 3 << Resampler::Latency::Any;
        QTest::newRow("the speech to a 48 kHz device") << 22050 << 48000 << 22050 << Resampler::Latency::Low;
        QTest::newRow("the speech to a 44.1 kHz device") << 22050 << 44100 << 5000 << Resampler::Latency::Low;
        QTest::newRow("the speech to an 8 kHz device") << 22050 << 8000 << 7777 << Resampler::Latency::Low;
    }

    // count × to / from samples, within a few, whole or in uneven pieces; and the pieces join
    // without a seam, giving the very samples of the whole.
    void lengths()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, count);
        QFETCH(Resampler::Latency, latency);
        const QVector<qint16> in = sine(440, from, count);
        const QVector<qint16> whole = inPieces(in, from, to, latency, {count});
        const double expected = double(count) * to / from;
        QVERIFY2(std::abs(double(whole.size()) - expected) <= 2, qPrintable(QString::number(whole.size())));
        QCOMPARE(inPieces(in, from, to, latency, unevenPieces), whole);
        if (latency == Resampler::Latency::Any)
            QCOMPARE(Resampler::resample(in, from, to), whole);
    }

    void sameRatePassesUntouched_data()
    {
        QTest::addColumn<Resampler::Latency>("latency");
        QTest::newRow("a whole sound") << Resampler::Latency::Any;
        QTest::newRow("the way to a device") << Resampler::Latency::Low;
    }

    // Nothing is filtered, and nothing is held back for a flush.
    void sameRatePassesUntouched()
    {
        QFETCH(Resampler::Latency, latency);
        const QVector<qint16> in{0, 32767, -32768, 1, -1, 12345, 0, 0, 7};
        QCOMPARE(Resampler::resample(in, 22050, 22050), in);
        Resampler resampler(22050, 22050, latency);
        QVERIFY(resampler.passesThrough());
        QVector<qint16> out;
        resampler.process(in.constData(), 4, out);
        QCOMPARE(out, in.first(4));
        QVERIFY(!resampler.isHolding());
        QCOMPARE(resampler.delay(), 0.0);
        resampler.process(in.constData() + 4, in.size() - 4, out);
        resampler.flush(out);
        QCOMPARE(out, in);
    }

    void unusableRatesPassUntouched_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("no rate to come from") << 0 << 22050;
        QTest::newRow("a negative rate to go to") << 22050 << -1;
    }

    void unusableRatesPassUntouched()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const QVector<qint16> in{1, 2, 3};
        QCOMPARE(Resampler::resample(in, from, to), in);
    }

    // A flush ends one signal and the next starts as if on a new resampler: nothing of the first
    // leaks into it, and a flush with nothing given gives nothing.
    void flushStartsAfresh()
    {
        const QVector<qint16> in = sine(1000, 16000, 4000);
        Resampler resampler(16000, 22050);
        QVector<qint16> first;
        resampler.flush(first);
        QVERIFY(first.isEmpty());
        QVERIFY(!resampler.isHolding());
        resampler.process(in.constData(), in.size(), first);
        QVERIFY(resampler.isHolding());
        QVERIFY(resampler.delay() > 0);
        resampler.flush(first);
        QVERIFY(!resampler.isHolding());
        QVector<qint16> second;
        resampler.process(in.constData(), in.size(), second);
        resampler.flush(second);
        QCOMPARE(second, first);
        QCOMPARE(first, Resampler::resample(in, 16000, 22050));
    }

    // Silence stays exactly silent (the output is not dithered), and full scale does not wrap round.
    void silenceAndFullScale_data()
    {
        QTest::addColumn<qint16>("level");
        QTest::newRow("silence") << qint16(0);
        QTest::newRow("full scale up") << qint16(32767);
        QTest::newRow("full scale down") << qint16(-32768);
    }

    void silenceAndFullScale()
    {
        QFETCH(qint16, level);
        const QVector<qint16> out = Resampler::resample(QVector<qint16>(8000, level), 44100, 22050);
        for (qsizetype i = out.size() / 4; i < out.size() * 3 / 4; ++i)
            QVERIFY2(std::abs(out.at(i) - level) <= 1, qPrintable(QString::number(out.at(i))));
    }
};

QTEST_GUILESS_MAIN(TestResampler)
#include "tst_resampler.moc"
