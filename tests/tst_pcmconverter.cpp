// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the engine's mono 16-bit speech into what an audio device asks for.
#include "speech/agent/voice/PcmConverter.h"
#include "speech/agent/voice/SignalRamp.h"

#include <QtTest>
#include <cmath>
#include <cstring>

namespace {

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
        QTest::newRow("twice the rate fills in between")
            << format(2000, 1, QAudioFormat::Int16) << QVector<float>{0, 500, 1000, 1500, 2000, 2500, 3000};
        QTest::newRow("half the rate keeps every other sample")
            << format(500, 1, QAudioFormat::Int16) << QVector<float>{0, 2000};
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

    void fadeInSurvivesEveryFormat_data()
    {
        QTest::addColumn<QAudioFormat>("target");
        QTest::newRow("mono 16 bit") << format(1000, 1, QAudioFormat::Int16);
        QTest::newRow("stereo 16 bit") << format(1000, 2, QAudioFormat::Int16);
        QTest::newRow("stereo floating point") << format(1000, 2, QAudioFormat::Float);
        QTest::newRow("more than twice the rate") << format(2205, 1, QAudioFormat::Int16);
        QTest::newRow("a lower rate") << format(800, 2, QAudioFormat::Float);
    }

    // The fade is made on the engine's samples before conversion: in the device's format it must
    // still start from nearly nothing and rise, and take no more and no fewer frames.
    void fadeInSurvivesEveryFormat()
    {
        QFETCH(QAudioFormat, target);
        const QVector<qint16> plain(40, 16000);
        QVector<qint16> faded = plain;
        SignalRamp ramp(1000);
        ramp.handOver(faded.data(), faded.size(), 0);

        const QByteArray fadedBytes = PcmConverter(1000, target).convert(faded.constData(), faded.size());
        QCOMPARE(fadedBytes.size(),
                 PcmConverter(1000, target).convert(plain.constData(), plain.size()).size());
        const QVector<float> values = asFloats(fadedBytes, target);
        const qsizetype channels = target.channelCount();
        const float full =
            asFloats(PcmConverter(1000, target).convert(plain.constData(), 1), target).constFirst();
        QVERIFY(std::abs(values.at(0)) <= std::abs(full) / 10);
        for (qsizetype c = 1; c < channels; ++c)
            QCOMPARE(values.at(c), values.at(0));
        const int rampFrames = int(std::ceil(double(ramp.length()) * target.sampleRate() / 1000));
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
        const QByteArray once = whole.convert(input.constData(), input.size());
        PcmConverter pieces(22050, target);
        QByteArray split;
        for (int at = 0; at < input.size(); at += 137)
            split += pieces.convert(input.constData() + at, qMin<qsizetype>(137, input.size() - at));
        QCOMPARE(split, once);
    }
};

QTEST_GUILESS_MAIN(TestPcmConverter)
#include "tst_pcmconverter.moc"
