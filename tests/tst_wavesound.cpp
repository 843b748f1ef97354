// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the sounds characters play with their frames, and bringing them to the speech rate.
#include "speech/agent/voice/WaveSound.h"

#include <QtEndian>
#include <QtTest>

namespace {

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 statedSize = -1)
{
    QByteArray c = id + le32(quint32(statedSize >= 0 ? statedSize : body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

QByteArray format(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                             le16(quint16(channels * bits / 8)) + le16(bits));
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray samples16(const QList<qint16> &values)
{
    QByteArray b;
    for (qint16 v : values)
        b += le16(quint16(v));
    return b;
}

} // namespace

class TestWaveSound : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("wave");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<qint16>>("samples");
        QTest::addColumn<QString>("problem");
        QTest::newRow("8-bit mono, unsigned around 128")
            << riff(format(1, 1, 11025, 8) + chunk("data", QByteArray("\x80\xFF\x00", 3))) << 11025
            << QList<qint16>{0, 127 * 256, -128 * 256} << QString();
        QTest::newRow("16-bit stereo is mixed")
            << riff(format(1, 2, 22050, 16) + chunk("data", samples16({1000, 3000, -200, -400}))) << 22050
            << QList<qint16>{2000, -300} << QString();
        QTest::newRow("chunks it does not know are passed over, odd ones with their pad byte")
            << riff(chunk("LIST", "abc") + format(1, 1, 8000, 16) + chunk("data", samples16({5, 6}))) << 8000
            << QList<qint16>{5, 6} << QString();
        QTest::newRow("a cut file keeps the samples it has")
            << riff(format(1, 1, 8000, 16) + chunk("data", samples16({7, 8, 9}), 1000)) << 8000
            << QList<qint16>{7, 8, 9} << QString();
        QTest::newRow("not a wave file")
            << QByteArray("RIFX....WAVEfmt ") << 0 << QList<qint16>{} << "not a RIFF WAVE file";
        QTest::newRow("compressed samples") << riff(format(2, 1, 8000, 4) + chunk("data", "xx")) << 0
                                            << QList<qint16>{} << "not 8 or 16-bit PCM";
        QTest::newRow("no samples") << riff(format(1, 1, 8000, 16)) << 0 << QList<qint16>{} << "no samples";
        QTest::newRow("an impossible rate") << riff(format(1, 1, 0xFFFFFFFF, 16) + chunk("data", "xx")) << 0
                                            << QList<qint16>{} << "out of range";
        QTest::newRow("a chunk said to be huge ends the search")
            << riff(chunk("JUNK", "x", 0xFFFFFFF0) + format(1, 1, 8000, 16)) << 0 << QList<qint16>{}
            << "no format";
    }

    void decodes()
    {
        QFETCH(QByteArray, wave);
        QFETCH(int, rate);
        QFETCH(QList<qint16>, samples);
        QFETCH(QString, problem);
        const WaveSound::Decoded d = WaveSound::decode(wave);
        if (problem.isEmpty()) {
            QVERIFY2(d.problem.isEmpty(), qPrintable(d.problem));
            QCOMPARE(d.sampleRate, rate);
            QCOMPARE(QList<qint16>(d.samples.cbegin(), d.samples.cend()), samples);
        } else {
            QVERIFY2(d.problem.contains(problem), qPrintable(d.problem));
            QVERIFY(d.samples.isEmpty());
        }
    }

    void longSoundsAreCut()
    {
        const QByteArray data(qsizetype(8000) * (WaveSound::maxSeconds + 5), '\x90');
        const WaveSound::Decoded d = WaveSound::decode(riff(format(1, 1, 8000, 8) + chunk("data", data)));
        QCOMPARE(d.samples.size(), 8000 * WaveSound::maxSeconds);
    }

    void resamples_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<qint16>>("samples");
        QTest::addColumn<QList<qint16>>("expected");
        QTest::newRow("the same rate is left alone")
            << 8000 << 8000 << QList<qint16>{1, 2, 3} << QList<qint16>{1, 2, 3};
        QTest::newRow("twice the rate interpolates")
            << 8000 << 16000 << QList<qint16>{0, 100} << QList<qint16>{0, 50, 100, 100};
        QTest::newRow("half the rate takes every other")
            << 16000 << 8000 << QList<qint16>{0, 10, 20, 30} << QList<qint16>{0, 20};
    }

    void resamples()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<qint16>, samples);
        QFETCH(QList<qint16>, expected);
        const QVector<qint16> out =
            WaveSound::resample(QVector<qint16>(samples.cbegin(), samples.cend()), from, to);
        QCOMPARE(QList<qint16>(out.cbegin(), out.cend()), expected);
    }
};

QTEST_GUILESS_MAIN(TestWaveSound)
#include "tst_wavesound.moc"
