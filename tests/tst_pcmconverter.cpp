// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the engine's mono 16-bit speech into what an audio device asks for.
#include "speech/agent/voice/PcmConverter.h"
#include "speech/agent/voice/SignalRamp.h"

#include <QtTest>
#include <cmath>
#include <cstring>

namespace {

constexpr int engineRate = 22050;

QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sampleFormat);
    return f;
}

QVector<float> asFloats(const QByteArray &bytes, const QAudioFormat &f)
{
    QVector<float> out;
    const int size = f.bytesPerSample();
    for (qsizetype at = 0; at + size <= bytes.size(); at += size) {
        if (f.sampleFormat() == QAudioFormat::Float) {
            float v;
            std::memcpy(&v, bytes.constData() + at, 4);
            out.append(v);
        } else {
            qint16 v;
            std::memcpy(&v, bytes.constData() + at, 2);
            out.append(v);
        }
    }
    return out;
}

// The whole signal: what convert() gives and what finish() brings out after it.
QByteArray convertWhole(const QVector<qint16> &samples, const QAudioFormat &target)
{
    PcmConverter converter(engineRate, target);
    QByteArray bytes = converter.convert(samples.constData(), samples.size());
    return bytes + converter.finish();
}

} // namespace

class TestPcmConverter : public QObject
{
    Q_OBJECT

private slots:
    void convert_data()
    {
        QTest::addColumn<QAudioFormat>("target");
        QTest::addColumn<QVector<float>>("expected");
        // The input is 0, 1000, 2000, 3000 at 1000 samples per second.
        QTest::newRow("the engine's own format passes unchanged")
            << format(1000, 1, QAudioFormat::Int16) << QVector<float>{0, 1000, 2000, 3000};
        QTest::newRow("stereo repeats each sample")
            << format(1000, 2, QAudioFormat::Int16)
            << QVector<float>{0, 0, 1000, 1000, 2000, 2000, 3000, 3000};
        QTest::newRow("floating point from -1 to 1")
            << format(1000, 1, QAudioFormat::Float)
            << QVector<float>{0, 1000 / 32768.0f, 2000 / 32768.0f, 3000 / 32768.0f};
    }

    void convert()
    {
        QFETCH(QAudioFormat, target);
        QFETCH(QVector<float>, expected);
        const QVector<qint16> input{0, 1000, 2000, 3000};
        PcmConverter converter(1000, target);
        QCOMPARE(asFloats(converter.convert(input.constData(), input.size()), target), expected);
    }

    void changesRate_data()
    {
        QTest::addColumn<QAudioFormat>("target");
        QTest::newRow("twice the rate") << format(2000, 1, QAudioFormat::Int16);
        QTest::newRow("half the rate") << format(500, 1, QAudioFormat::Int16);
        QTest::newRow("a device at 48 kHz, stereo floating point") << format(48000, 2, QAudioFormat::Float);
        QTest::newRow("a device at 44.1 kHz, stereo 16 bit") << format(44100, 2, QAudioFormat::Int16);
        QTest::newRow("a device at 16 kHz") << format(16000, 1, QAudioFormat::Int16);
    }

    // At another rate the whole signal, with what finish() brings out, has its length at that rate,
    // a steady level keeps its value, and every channel carries the same sample.
    void changesRate()
    {
        QFETCH(QAudioFormat, target);
        const int sourceRate = target.sampleRate() >= 8000 ? 22050 : 1000;
        const QVector<qint16> input(qsizetype(sourceRate) * 2, 8000);
        PcmConverter converter(sourceRate, target);
        QByteArray bytes = converter.convert(input.constData(), input.size());
        QVERIFY(converter.isHolding());
        bytes += converter.finish();
        QVERIFY(!converter.isHolding());
        QVERIFY(converter.finish().isEmpty());
        const QVector<float> values = asFloats(bytes, target);
        const qsizetype channels = target.channelCount();
        const qsizetype frames = values.size() / channels;
        const double expected = double(input.size()) * target.sampleRate() / sourceRate;
        QVERIFY2(std::abs(double(frames) - expected) <= 2, qPrintable(QString::number(frames)));
        const float level = target.sampleFormat() == QAudioFormat::Float ? 8000 / 32768.0f : 8000;
        const float tolerance = target.sampleFormat() == QAudioFormat::Float ? 2 / 32768.0f : 2;
        for (qsizetype f = frames / 4; f < frames * 3 / 4; ++f) {
            QVERIFY2(std::abs(values.at(f * channels) - level) <= tolerance, qPrintable(QString::number(f)));
            for (qsizetype c = 1; c < channels; ++c)
                QCOMPARE(values.at(f * channels + c), values.at(f * channels));
        }
    }

    void fadeInSurvivesEveryFormat_data()
    {
        QTest::addColumn<QAudioFormat>("target");
        // At the engine's own rate: at a rate as low as 1000 the fade's five samples would lie where
        // the resampler's filter cuts off, and no band-limited conversion keeps their shape.
        QTest::newRow("mono 16 bit") << format(engineRate, 1, QAudioFormat::Int16);
        QTest::newRow("stereo 16 bit") << format(engineRate, 2, QAudioFormat::Int16);
        QTest::newRow("stereo floating point") << format(engineRate, 2, QAudioFormat::Float);
        QTest::newRow("more than twice the rate") << format(48000, 1, QAudioFormat::Int16);
        QTest::newRow("a lower rate") << format(16000, 2, QAudioFormat::Float);
    }

    // The fade is made on the engine's samples before conversion: in the device's format it must
    // still start from nearly nothing and rise, and take no more and no fewer frames.
    void fadeInSurvivesEveryFormat()
    {
        QFETCH(QAudioFormat, target);
        const QVector<qint16> plain(engineRate * 40 / 1000, 16000);
        QVector<qint16> faded = plain;
        SignalRamp ramp(engineRate);
        ramp.handOver(faded.data(), faded.size(), 0);

        const QByteArray fadedBytes = convertWhole(faded, target);
        const QByteArray plainBytes = convertWhole(plain, target);
        QCOMPARE(fadedBytes.size(), plainBytes.size());
        const QVector<float> values = asFloats(fadedBytes, target);
        const qsizetype channels = target.channelCount();
        // At another rate the filter's first output is not yet the full level: the middle is.
        const QVector<float> plainValues = asFloats(plainBytes, target);
        const float full = plainValues.at(plainValues.size() / channels / 2 * channels);
        QVERIFY(std::abs(values.at(0)) <= std::abs(full) / 10);
        for (qsizetype c = 1; c < channels; ++c)
            QCOMPARE(values.at(c), values.at(0));
        // The frames that fall within the fade, whose last sample is at (length - 1) / engineRate s.
        const int rampFrames = int(double(ramp.length() - 1) * target.sampleRate() / engineRate) + 1;
        for (qsizetype f = 1; f < rampFrames; ++f)
            QVERIFY2(values.at(f * channels) > values.at((f - 1) * channels), qPrintable(QString::number(f)));
    }

    void chunksJoinWithoutASeam()
    {
        const QAudioFormat target = format(44100, 1, QAudioFormat::Int16);
        QVector<qint16> input;
        for (int i = 0; i < 1000; ++i)
            input.append(qint16(i * 7));
        PcmConverter whole(22050, target);
        QByteArray once = whole.convert(input.constData(), input.size());
        PcmConverter pieces(22050, target);
        QByteArray split;
        for (int at = 0; at < input.size(); at += 137)
            split += pieces.convert(input.constData() + at, qMin<qsizetype>(137, input.size() - at));
        QCOMPARE(split, once);
        QCOMPARE(split + pieces.finish(), once + whole.finish());
    }
};

QTEST_GUILESS_MAIN(TestPcmConverter)
#include "tst_pcmconverter.moc"
