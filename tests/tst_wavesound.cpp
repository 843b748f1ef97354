// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the sounds characters play with their frames, and bringing them to the speech rate.
#include "speech/agent/voice/WaveSound.h"
#include "tests/support/SoundWriter.h"

#include <QtEndian>
#include <QtTest>

#include <sndfile.h>

#include <cmath>

namespace {

// Little-endian bytes of a 16-bit value, the byte order RIFF uses for every number; le32 below
// does the same for 32 bits.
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

// Builds a RIFF chunk from a four-byte id, a 32-bit size and the body. An odd body gets one zero
// pad byte so the next chunk starts at an even offset, and the size does not count that byte. A
// statedSize of 0 or more replaces the real size, so a test can write a size that lies. Example:
// chunk("LIST", "abc") is 8 + 3 + 1 = 12 bytes with a stated size of 3.
QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 statedSize = -1)
{
    QByteArray c = id + le32(quint32(statedSize >= 0 ? statedSize : body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// A plain 16-byte format body holding the tag, channels, rate, bytes per second, block align and
// bits per sample, with the two middle values derived from the others. It has no extra fields, so
// an ADPCM tag written with it has none of the block details that coding needs. Example: format(1,
// 2, 22050, 16) gives 88200 bytes a second and a block align of 4.
QByteArray format(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                             le16(quint16(channels * bits / 8)) + le16(bits));
}

QByteArray riff(const QByteArray &chunks)
{
    // The RIFF size counts the "WAVE" tag and every chunk but not the eight bytes of the RIFF
    // header itself.
    return "RIFF" + le32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray samples16(const QList<qint16> &values)
{
    QByteArray b;
    for (qint16 v : values)
        b += le16(quint16(v));
    return b;
}

// The number of frames in every encoded sine; the ADPCM accuracy checks run over exactly this
// many.
constexpr int sineFrames = 3000;

// A 440 Hz sine at a fair loudness on the first channel and at half of it on the second, so a mix
// that drops or doubles a channel shows.
qint16 sine(int channel, int frame, int rate)
{
    const double amplitude = channel == 0 ? 12000.0 : 6000.0;
    // frame / rate is the time in seconds, so the tone has the same pitch at any rate.
    return qint16(std::lround(amplitude * std::sin(2.0 * M_PI * 440.0 * frame / rate)));
}

// What the decoder should give for the sine: the channels' mean.
double mixedSine(int channels, int frame, int rate)
{
    double sum = 0;
    for (int c = 0; c < channels; ++c)
        sum += sine(c, frame, rate);
    return sum / channels;
}

QByteArray encodedSine(int coding, int channels, int rate)
{
    QVector<qint16> interleaved;
    // Samples are appended frame by frame and channel by channel, the interleaved order that
    // SoundWriter::wave takes.
    for (int i = 0; i < sineFrames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.append(sine(c, i, rate));
    return SoundWriter::wave(interleaved, channels, rate, coding);
}

// Where a chunk's body starts in a file libsndfile wrote.
qsizetype chunkBody(const QByteArray &wave, const char *id)
{
    // Searching from offset 12 passes over the RIFF header and the "WAVE" tag, and adding 8 steps
    // over the chunk's id and size.
    return wave.indexOf(id, 12) + 8;
}

quint16 formatField(const QByteArray &wave, int offset)
{
    return qFromLittleEndian<quint16>(wave.constData() + chunkBody(wave, "fmt ") + offset);
}

// Offsets into the fmt body: channels at 2, block align at 12 and, for ADPCM, samples per block at
// 18, which comes after the two-byte extra size at 16.
constexpr int channelsField = 2;
constexpr int blockAlignField = 12;
constexpr int samplesPerBlockField = 18;

// Takes the file by value and returns the changed copy, so the caller's bytes stay as they were.
QByteArray withU16(QByteArray wave, qsizetype at, quint16 value)
{
    qToLittleEndian(value, wave.data() + at);
    return wave;
}

QByteArray withU32(QByteArray wave, qsizetype at, quint32 value)
{
    qToLittleEndian(value, wave.data() + at);
    return wave;
}

QByteArray withFormatField(const QByteArray &wave, int offset, quint16 value)
{
    return withU16(wave, chunkBody(wave, "fmt ") + offset, value);
}

// The file up to the given number of blocks into its samples.
QByteArray cutAtBlocks(const QByteArray &wave, double blocks)
{
    // blocks may be fractional, so 1.5 keeps one whole block and half of the next. The data
    // chunk's stated size is left unchanged, so it claims more bytes than the file now holds.
    return wave.left(chunkBody(wave, "data") + qsizetype(blocks * formatField(wave, blockAlignField)));
}

// A sound of frames frames of the sine in an ADPCM coding whose last block is short, as writers
// save it: the data chunk holds only the bytes that block's frames need, and the fact chunk (or,
// with withFact false, a chunk no reader knows in its place) gives the number of frames.
QByteArray endingInAShortBlock(int coding, int channels, int rate, int frames, bool withFact = true)
{
    QVector<qint16> interleaved;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.append(sine(c, i, rate));
    // padded is the file as SoundWriter writes it, with its last block filled out to full size.
    const QByteArray padded = SoundWriter::wave(interleaved, channels, rate, coding);
    const int blockAlign = formatField(padded, 12);
    const int perBlock = formatField(padded, 18);
    // The sound is split into whole full blocks and rest frames left over for a short last block.
    const int whole = frames / perBlock;
    const int rest = frames % perBlock;
    int partial = 0;
    if (rest > 0) {
        // The bytes a short block needs for rest frames. An MS ADPCM block starts with a 7-byte
        // header per channel that holds two frames, then one 4-bit nibble for each further sample,
        // rounded up to whole bytes. An IMA ADPCM block starts with a 4-byte header per channel
        // that holds one frame, then groups of eight samples at 4 bytes per channel per group.
        // Example: MS mono with 256 frames in one short block gives 7 + (254 + 1) / 2 = 134 bytes.
        partial = coding == SF_FORMAT_MS_ADPCM ? 7 * channels + ((rest - 2) * channels + 1) / 2
                                               : 4 * channels + (rest - 1 + 7) / 8 * 4 * channels;
    }
    const qsizetype dataBody = chunkBody(padded, "data");
    const QByteArray body = padded.mid(dataBody, qsizetype(whole) * blockAlign + partial);
    // Everything before the data chunk's id is kept, the data chunk is rebuilt with its true size,
    // and whatever followed it in the padded file is dropped.
    QByteArray wave = padded.left(dataBody - 8) + "data" + le32(quint32(body.size())) + body;
    if (body.size() % 2)
        wave += '\0';
    // The RIFF size at offset 4 counts everything after the first eight bytes, so it is rewritten
    // after the data chunk shrinks.
    wave = withU32(wave, 4, quint32(wave.size() - 8));
    // The first field of the fact chunk's body is the frame count; it is set to frames so a reader
    // can stop partway through the short block.
    wave = withU32(wave, chunkBody(wave, "fact"), quint32(frames));
    if (!withFact)
        wave.replace(chunkBody(wave, "fact") - 8, 4, "JUNK");
    return wave;
}

// Fixtures shared by several tests, which cut or patch them: a mono MS ADPCM sine and a stereo IMA
// ADPCM one.
QByteArray msMono()
{
    return encodedSine(SF_FORMAT_MS_ADPCM, 1, 11025);
}

QByteArray imaStereo()
{
    return encodedSine(SF_FORMAT_IMA_ADPCM, 2, 22050);
}

} // namespace

class TestWaveSound : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data()
    {
        // Each row gives the bytes, plus the rate and samples expected when decoding works, plus
        // text that the decoder's problem must contain when it fails. An empty problem means
        // decoding must succeed.
        QTest::addColumn<QByteArray>("wave");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QList<qint16>>("samples");
        QTest::addColumn<QString>("problem");
        // 8-bit samples are unsigned around 128 and scaled by 256: 0x80 gives 0, 0xFF gives 127 *
        // 256 and 0x00 gives -128 * 256.
        QTest::newRow("8-bit mono, unsigned around 128")
            << riff(format(1, 1, 11025, 8) + chunk("data", QByteArray("\x80\xFF\x00", 3))) << 11025
            << QList<qint16>{0, 127 * 256, -128 * 256} << QString();
        // The channels of each frame are averaged: (1000 + 3000) / 2 = 2000 and (-200 + -400) / 2
        // = -300.
        QTest::newRow("16-bit stereo is mixed")
            << riff(format(1, 2, 22050, 16) + chunk("data", samples16({1000, 3000, -200, -400}))) << 22050
            << QList<qint16>{2000, -300} << QString();
        // "abc" is three bytes, so chunk() adds a pad byte, and the decoder must skip 4 bytes of
        // body, not 3, to reach fmt.
        QTest::newRow("chunks it does not know are passed over, odd ones with their pad byte")
            << riff(chunk("LIST", "abc") + format(1, 1, 8000, 16) + chunk("data", samples16({5, 6}))) << 8000
            << QList<qint16>{5, 6} << QString();
        // The data chunk claims 1000 bytes but holds only 6, and the three samples in those bytes
        // are kept.
        QTest::newRow("a cut file keeps the samples it has")
            << riff(format(1, 1, 8000, 16) + chunk("data", samples16({7, 8, 9}), 1000)) << 8000
            << QList<qint16>{7, 8, 9} << QString();
        // (100 + 200 + 300 + 400) / 4 = 250.
        QTest::newRow("four channels are mixed too")
            << riff(format(1, 4, 8000, 16) + chunk("data", samples16({100, 200, 300, 400}))) << 8000
            << QList<qint16>{250} << QString();
        QTest::newRow("not a wave file")
            << QByteArray("RIFX....WAVEfmt ") << 0 << QList<qint16>{} << "not a RIFF WAVE file";
        QTest::newRow("a format tag no decoder knows")
            << riff(format(0x7777, 1, 8000, 16) + chunk("data", "xx")) << 0 << QList<qint16>{}
            << "cannot be decoded";
        // Tag 2 is written with only the plain 16-byte format, so there is no samples-per-block
        // field.
        QTest::newRow("ADPCM without the block details of its format")
            << riff(format(2, 1, 8000, 4) + chunk("data", "xx")) << 0 << QList<qint16>{}
            << "cannot be decoded";
        QTest::newRow("no samples") << riff(format(1, 1, 8000, 16)) << 0 << QList<qint16>{} << "no samples";
        // An empty body and a one-byte body both hold no whole 16-bit sample.
        QTest::newRow("an empty data chunk")
            << riff(format(1, 1, 8000, 16) + chunk("data", "")) << 0 << QList<qint16>{} << "no whole samples";
        QTest::newRow("half a 16-bit sample") << riff(format(1, 1, 8000, 16) + chunk("data", "x")) << 0
                                              << QList<qint16>{} << "no whole samples";
        QTest::newRow("zero channels")
            << riff(format(1, 0, 8000, 16) + chunk("data", "xx")) << 0 << QList<qint16>{} << "no channels";
        QTest::newRow("an impossible rate") << riff(format(1, 1, 0xFFFFFFFF, 16) + chunk("data", "xx")) << 0
                                            << QList<qint16>{} << "out of range";
        // The JUNK chunk's stated size runs past the end of the file, so the fmt chunk after it is
        // never reached.
        QTest::newRow("a chunk said to be huge ends the search")
            << riff(chunk("JUNK", "x", 0xFFFFFFF0) + format(1, 1, 8000, 16)) << 0 << QList<qint16>{}
            << "no format";
        // The first 30 bytes are the 12-byte RIFF header, the fmt chunk's 8-byte header and 10
        // bytes of its body, which stops short of the block align.
        QTest::newRow("ADPCM cut inside its format")
            << msMono().left(30) << 0 << QList<qint16>{} << "no format";
        QTest::newRow("ADPCM cut inside its first block")
            << cutAtBlocks(imaStereo(), 0.5) << 0 << QList<qint16>{} << "no whole samples";
        // Four bytes before the data body is the chunk's size field; even with that field patched,
        // only half a block of real bytes remains.
        QTest::newRow("an ADPCM data size said to be huge over less than a block")
            << withU32(cutAtBlocks(msMono(), 0.5), chunkBody(msMono(), "data") - 4, 0xFFFFFFF0) << 0
            << QList<qint16>{} << "no whole samples";
        QTest::newRow("an ADPCM block align of zero")
            << withFormatField(msMono(), blockAlignField, 0) << 0 << QList<qint16>{} << "cannot be decoded";
        // Six bytes is less than the 7-byte header that a mono MS ADPCM block starts with.
        QTest::newRow("an ADPCM block align smaller than a block's header")
            << withFormatField(msMono(), blockAlignField, 6) << 0 << QList<qint16>{} << "cannot be decoded";
        // A block align of 0xFFFF no longer agrees with the samples-per-block field that was
        // written for the file.
        QTest::newRow("an ADPCM block align that does not hold its samples per block")
            << withFormatField(imaStereo(), blockAlignField, 0xFFFF) << 0 << QList<qint16>{}
            << "cannot be decoded";
        QTest::newRow("ADPCM with zero samples per block")
            << withFormatField(imaStereo(), samplesPerBlockField, 0) << 0 << QList<qint16>{}
            << "cannot be decoded";
        QTest::newRow("ADPCM with zero channels")
            << withFormatField(msMono(), channelsField, 0) << 0 << QList<qint16>{} << "no channels";
        // Three channels are written into a file whose blocks were laid out for one.
        QTest::newRow("ADPCM with more channels than its coding allows")
            << withFormatField(msMono(), channelsField, 3) << 0 << QList<qint16>{} << "cannot be decoded";
    }

    void decodes()
    {
        QFETCH(QByteArray, wave);
        QFETCH(int, rate);
        QFETCH(QList<qint16>, samples);
        QFETCH(QString, problem);
        // On success the samples are converted to a QList for comparison with the row; on failure
        // the samples must also be empty.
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
        // Every byte is a valid 8-bit sample, maxSeconds + 5 seconds of them at 8000 Hz, so only
        // the length limit can shorten the result.
        const QByteArray data(qsizetype(8000) * (WaveSound::maxSeconds + 5), '\x90');
        const WaveSound::Decoded d = WaveSound::decode(riff(format(1, 1, 8000, 8) + chunk("data", data)));
        // Exactly maxSeconds worth of samples is kept and the rest is dropped.
        QCOMPARE(d.samples.size(), 8000 * WaveSound::maxSeconds);
    }

    // The compressed sounds most character files hold, written by libsndfile from a known sine.
    void decodesAdpcm_data()
    {
        QTest::addColumn<QByteArray>("wave");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        const QByteArray ms = msMono();
        QTest::newRow("Microsoft ADPCM, mono") << ms << 1 << 11025;
        QTest::newRow("Microsoft ADPCM, stereo mixed")
            << encodedSine(SF_FORMAT_MS_ADPCM, 2, 22050) << 2 << 22050;
        QTest::newRow("IMA ADPCM, mono") << encodedSine(SF_FORMAT_IMA_ADPCM, 1, 8000) << 1 << 8000;
        QTest::newRow("IMA ADPCM, stereo mixed") << imaStereo() << 2 << 22050;
        // The RIFF size at offset 4 and the fact chunk's frame count are both set near 4 GiB. The
        // patched file has the same layout as ms, so chunkBody(ms, "fact") points at the same
        // field. Decoding must still stop at the real data.
        QTest::newRow("sample counts said to be huge in the RIFF and fact chunks are not believed")
            << withU32(withU32(ms, 4, 0xFFFFFFF0), chunkBody(ms, "fact"), 0xFFFFFFF0) << 1 << 11025;
    }

    void decodesAdpcm()
    {
        QFETCH(QByteArray, wave);
        QFETCH(int, channels);
        QFETCH(int, rate);
        const WaveSound::Decoded d = WaveSound::decode(wave);
        QVERIFY2(d.problem.isEmpty(), qPrintable(d.problem));
        QCOMPARE(d.sampleRate, rate);
        // The last block is filled out past the sine's end.
        QVERIFY2(d.samples.size() >= sineFrames &&
                     d.samples.size() < sineFrames + formatField(wave, samplesPerBlockField),
                 qPrintable(QString::number(d.samples.size())));
        // Sums of squared error and of squared expected value over the first sineFrames samples;
        // the ratio below is the error's RMS over the signal's RMS, so 0.1 allows 10%.
        double error = 0;
        double signal = 0;
        for (int i = 0; i < sineFrames; ++i) {
            const double expected = mixedSine(channels, i, rate);
            error += std::pow(d.samples.at(i) - expected, 2);
            signal += expected * expected;
        }
        // 4-bit ADPCM follows a steady sine to within a few percent once its step size has settled.
        const double ratio = std::sqrt(error / signal);
        QVERIFY2(ratio < 0.1, qPrintable(QStringLiteral("error %1 of the signal").arg(ratio)));
    }

    void keepsWholeBlocksOfACutAdpcmFile_data()
    {
        QTest::addColumn<QByteArray>("wave");
        QTest::addColumn<QByteArray>("cut");
        const QByteArray ms = msMono();
        const QByteArray ima = imaStereo();
        // A cut at one and a half blocks leaves only the first block whole.
        QTest::newRow("Microsoft ADPCM cut inside its second block") << ms << cutAtBlocks(ms, 1.5);
        QTest::newRow("IMA ADPCM cut inside its second block") << ima << cutAtBlocks(ima, 1.5);
        // The data size claims near 4 GiB over the same block and a half, and must still give just
        // the one block.
        QTest::newRow("a data size said to be huge over a block and a half")
            << ima << withU32(cutAtBlocks(ima, 1.5), chunkBody(ima, "data") - 4, 0xFFFFFFF0);
    }

    void keepsWholeBlocksOfACutAdpcmFile()
    {
        QFETCH(QByteArray, wave);
        QFETCH(QByteArray, cut);
        const WaveSound::Decoded whole = WaveSound::decode(wave);
        const WaveSound::Decoded d = WaveSound::decode(cut);
        QVERIFY2(d.problem.isEmpty(), qPrintable(d.problem));
        // Samples per block counts frames, and mixing leaves one sample per frame, so one block
        // gives this many samples.
        const int block = formatField(wave, samplesPerBlockField);
        QCOMPARE(d.samples.size(), block);
        // The kept block must decode to exactly the samples at the start of the uncut file.
        QCOMPARE(d.samples, whole.samples.first(block));
    }

    void decodesAShortLastBlockUpToItsFrames_data()
    {
        QTest::addColumn<QByteArray>("wave");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("dataBytes"); // 0: not checked
        // A genuine character carries a sound of 134 bytes holding 256 frames.
        QTest::newRow("Microsoft ADPCM whose only block is short, 256 frames in 134 bytes")
            << endingInAShortBlock(SF_FORMAT_MS_ADPCM, 1, 8000, 256) << 256 << 134;
        // With no fact chunk, the frames come from the bytes: the 7-byte header holds 2 frames and
        // the remaining 127 bytes hold 254 nibbles, 256 frames in all.
        QTest::newRow("the same without a fact chunk: all the frames its bytes hold")
            << endingInAShortBlock(SF_FORMAT_MS_ADPCM, 1, 8000, 256, false) << 256 << 134;
        // After the one frame in the 4-byte header, 249 samples take (249 + 7) / 8 = 32 groups,
        // room for 256, so the fact count of 250 stops the block six frames short.
        QTest::newRow("IMA ADPCM whose only block is short, the fact chunk ending it mid-group")
            << endingInAShortBlock(SF_FORMAT_IMA_ADPCM, 1, 8000, 250) << 250 << 0;
        QTest::newRow("Microsoft ADPCM, stereo, whole blocks and a short one")
            << endingInAShortBlock(SF_FORMAT_MS_ADPCM, 2, 22050, 1500) << 1500 << 0;
        QTest::newRow("IMA ADPCM, stereo, whole blocks and a short one")
            << endingInAShortBlock(SF_FORMAT_IMA_ADPCM, 2, 22050, 1500) << 1500 << 0;
    }

    void decodesAShortLastBlockUpToItsFrames()
    {
        QFETCH(QByteArray, wave);
        QFETCH(int, frames);
        QFETCH(int, dataBytes);
        // A nonzero dataBytes is checked against the data chunk's size field, four bytes before
        // its body.
        if (dataBytes > 0)
            QCOMPARE(int(qFromLittleEndian<quint32>(wave.constData() + chunkBody(wave, "data") - 4)),
                     dataBytes);
        const WaveSound::Decoded d = WaveSound::decode(wave);
        QVERIFY2(d.problem.isEmpty(), qPrintable(d.problem));
        // The count must be exactly the frames asked for, not the padded count of a full block.
        QCOMPARE(d.samples.size(), frames);
        // The frames are the sine's, as far as 4-bit ADPCM follows it, to the very last.
        const int channels = formatField(wave, channelsField);
        // The rate is read from offset 4 of the fmt body.
        const int rate = int(qFromLittleEndian<quint32>(wave.constData() + chunkBody(wave, "fmt ") + 4));
        double error = 0;
        double signal = 0;
        // Only the second half is checked, so the frames at the start, where the step size is
        // settling, are left out and the frames of the short last block are included.
        for (int i = frames / 2; i < frames; ++i) {
            const double expected = mixedSine(channels, i, rate);
            error += std::pow(d.samples.at(i) - expected, 2);
            signal += expected * expected;
        }
        const double ratio = std::sqrt(error / signal);
        QVERIFY2(ratio < 0.1, qPrintable(QStringLiteral("error %1 of the signal").arg(ratio)));
    }

    void resamples_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<qint16>>("samples");
        QTest::addColumn<QList<qint16>>("expected");
        // Only one row: at equal rates the input must come back unchanged.
        QTest::newRow("the same rate is left alone")
            << 8000 << 8000 << QList<qint16>{1, 2, 3} << QList<qint16>{1, 2, 3};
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

    void resamplesSteadyLevel_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("count");
        // Example: 2 samples going from 8000 Hz to 16000 Hz must give 4, and 1103 samples going
        // from 11025 Hz to 22050 Hz must give 2206.
        QTest::newRow("twice the rate doubles the length") << 8000 << 16000 << 2;
        QTest::newRow("half the rate halves it") << 16000 << 8000 << 4;
        QTest::newRow("a 44.1 kHz sound to the speech's rate") << 44100 << 22050 << 4410;
        QTest::newRow("an 11.025 kHz sound to the speech's rate") << 11025 << 22050 << 1103;
    }

    // The length goes with the rate, and (away from the edges, where the filter meets the silence
    // around the sound) a steady level stays as it was.
    void resamplesSteadyLevel()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, count);
        const QVector<qint16> out = WaveSound::resample(QVector<qint16>(count, 5000), from, to);
        // The output length is the input length times to / from, rounded to the nearest whole
        // number: 4410 samples going from 44100 Hz to 22050 Hz gives 2205.
        QCOMPARE(out.size(), qsizetype(std::lround(double(count) * to / from)));
        // The middle half must stay within 1 of the level. The size check sits in the loop
        // condition, so outputs of 100 samples or fewer skip this part.
        for (qsizetype i = out.size() / 4; i < out.size() * 3 / 4 && out.size() > 100; ++i)
            QVERIFY2(std::abs(out.at(i) - 5000) <= 1, qPrintable(QString::number(out.at(i))));
    }
};

QTEST_GUILESS_MAIN(TestWaveSound)
#include "tst_wavesound.moc"
