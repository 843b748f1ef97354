// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/WaveSound.h"

#include "speech/agent/voice/Resampler.h"

#include <QtEndian>

#include <sndfile.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

quint16 u16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}

quint32 u32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.data() + at);
}

WaveSound::Decoded failed(const QString &problem)
{
    WaveSound::Decoded d;
    d.problem = problem;
    return d;
}

// What the file's own chunks say, read before libsndfile is given the bytes: its refusals are
// terse, and a cut file's last block must be known to leave it out.
struct Header {
    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 blockAlign = 0;
    quint16 samplesPerBlock = 0; // only in the longer format chunk of block-coded sounds
    QByteArrayView data;         // the samples' bytes that are really there
    qsizetype dataAt = 0;        // where they start in the file
    bool dataWhole = false;      // the data chunk holds all the bytes it says it does
    qint64 factFrames = -1;      // the frames the fact chunk says the sound has; -1 without one
    bool haveFormat = false;
    bool haveData = false;
};

Header readHeader(QByteArrayView wave)
{
    // The RIFF size may be wrong in old files; the chunks are read up to the end of the bytes.
    Header h;
    qsizetype at = 12;
    while (at + 8 <= wave.size() && !(h.haveFormat && h.haveData)) {
        const QByteArrayView id = wave.sliced(at, 4);
        const qint64 size = u32(wave, at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = qsizetype(qMin<qint64>(size, wave.size() - body));
        if (id == "fmt " && available >= 16) {
            h.formatTag = u16(wave, body);
            h.channels = u16(wave, body + 2);
            h.rate = u32(wave, body + 4);
            h.blockAlign = u16(wave, body + 12);
            if (available >= 20)
                h.samplesPerBlock = u16(wave, body + 18);
            h.haveFormat = true;
        } else if (id == "data") {
            h.data = wave.sliced(body, available); // a cut file keeps what it has
            h.dataAt = body;
            h.dataWhole = available == size;
            h.haveData = true;
        } else if (id == "fact" && available >= 4) {
            h.factFrames = u32(wave, body);
        }
        at = body + qsizetype(qMin<qint64>(size + (size & 1), wave.size() - body));
    }
    return h;
}

// libsndfile reads the sound through these, from the bytes given and never past them.
constexpr quint16 msAdpcmTag = 2;
constexpr quint16 imaAdpcmTag = 0x11;

// The frames a block of an ADPCM coding holds in its first bytes, when a file ends it early.
qint64 framesInPartialBlock(quint16 formatTag, qint64 bytes, int channels)
{
    if (formatTag == msAdpcmTag) {
        // A header of seven bytes a channel holds two frames; then each byte holds two samples.
        const qint64 header = 7 * qint64(channels);
        return bytes < header ? 0 : 2 + (bytes - header) * 2 / channels;
    }
    // IMA: a header of four bytes a channel holds one frame; then every four bytes a channel hold
    // eight frames.
    const qint64 header = 4 * qint64(channels);
    return bytes < header ? 0 : 1 + (bytes - header) / header * 8;
}

struct MemoryFile {
    QByteArrayView bytes;
    sf_count_t position = 0;
};

sf_count_t fileLength(void *file)
{
    return static_cast<MemoryFile *>(file)->bytes.size();
}

sf_count_t seekFile(sf_count_t offset, int whence, void *file)
{
    auto *f = static_cast<MemoryFile *>(file);
    sf_count_t from = 0;
    if (whence == SEEK_CUR)
        from = f->position;
    else if (whence == SEEK_END)
        from = f->bytes.size();
    // Offsets come from the file's own sizes; like a real file's, the position may pass the end but
    // never goes before the start, and the sum must not overflow.
    if (offset < -from || offset > std::numeric_limits<sf_count_t>::max() - from)
        return -1;
    f->position = from + offset;
    return f->position;
}

sf_count_t readFile(void *to, sf_count_t count, void *file)
{
    auto *f = static_cast<MemoryFile *>(file);
    const sf_count_t n = qMin<sf_count_t>(count, f->bytes.size() - f->position);
    if (n <= 0)
        return 0;
    memcpy(to, f->bytes.data() + f->position, size_t(n));
    f->position += n;
    return n;
}

sf_count_t refuseWrite(const void * /*from*/, sf_count_t /*count*/, void * /*file*/)
{
    return 0;
}

sf_count_t tellFile(void *file)
{
    return static_cast<MemoryFile *>(file)->position;
}

struct SoundCloser {
    void operator()(SNDFILE *sound) const { sf_close(sound); }
};
using OpenSound = std::unique_ptr<SNDFILE, SoundCloser>;

} // namespace

WaveSound::Decoded WaveSound::decode(QByteArrayView wave)
{
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.sliced(8, 4) != "WAVE")
        return failed(QStringLiteral("it is not a RIFF WAVE file"));
    const Header h = readHeader(wave);
    if (!h.haveFormat)
        return failed(QStringLiteral("it has no format"));
    if (!h.haveData)
        return failed(QStringLiteral("it has no samples"));
    if (h.channels < 1)
        return failed(QStringLiteral("it has no channels"));
    if (h.rate < minRate || h.rate > maxRate)
        return failed(QStringLiteral("its sample rate %1 Hz is out of range").arg(h.rate));

    // libsndfile leaves out a Microsoft ADPCM block that ends early, and reads an IMA one as if it
    // were whole, the missing part made of what its buffer held before. A file whose data chunk is
    // whole may end in such a block (writers save the last one short, the fact chunk giving the true
    // length): it is read from a copy filled out to a whole block, and only the frames the block's
    // own bytes hold are kept. In a cut file, the bytes after the last whole block are damage.
    const bool blockCoded = (h.formatTag == msAdpcmTag || h.formatTag == imaAdpcmTag) && h.blockAlign > 0 &&
                            h.samplesPerBlock > 0;
    const qint64 wholeBlocks = blockCoded ? h.data.size() / h.blockAlign : 0;
    const qint64 rest = blockCoded ? h.data.size() % h.blockAlign : 0;
    qint64 held = wholeBlocks * h.samplesPerBlock;
    QByteArray filledOut;
    QByteArrayView source = wave;
    if (blockCoded && h.dataWhole && rest > 0) {
        // The fact chunk may end the short block before its bytes do; the whole blocks are kept as
        // they are, since some writers' fact chunks are wrong.
        qint64 partial = qMin<qint64>(h.samplesPerBlock, framesInPartialBlock(h.formatTag, rest, h.channels));
        if (h.factFrames >= 0)
            partial = qBound<qint64>(0, h.factFrames - held, partial);
        held += partial;
        filledOut = wave.first(h.dataAt + h.data.size()).toByteArray();
        filledOut.append(QByteArray(qsizetype(h.blockAlign - rest), '\0'));
        qToLittleEndian<quint32>(quint32(h.data.size() + h.blockAlign - rest),
                                 filledOut.data() + h.dataAt - 4);
        qToLittleEndian<quint32>(quint32(filledOut.size() - 8), filledOut.data() + 4);
        source = filledOut;
    }

    MemoryFile file{source};
    SF_VIRTUAL_IO io{fileLength, seekFile, readFile, refuseWrite, tellFile};
    SF_INFO info{};
    const OpenSound sound(sf_open_virtual(&io, SFM_READ, &info, &file));
    if (!sound)
        return failed(
            QStringLiteral("its samples cannot be decoded: %1").arg(QString::fromUtf8(sf_strerror(nullptr))));
    if (info.channels < 1)
        return failed(QStringLiteral("it has no channels"));
    // Float samples beyond full scale would wrap around into loud noise.
    sf_command(sound.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    qint64 frames = qMin<qint64>(info.frames, qint64(h.rate) * maxSeconds);
    const int coding = info.format & SF_FORMAT_SUBMASK;
    if (blockCoded && (coding == SF_FORMAT_IMA_ADPCM || coding == SF_FORMAT_MS_ADPCM))
        frames = qMin(frames, held);

    Decoded d;
    d.samples.reserve(qsizetype(qMax<qint64>(frames, 0)));
    std::array<short, 8192> buffer{};
    const int channels = info.channels;
    const sf_count_t framesPerRead = sf_count_t(buffer.size()) / channels;
    while (d.samples.size() < frames) {
        const sf_count_t wanted = qMin<sf_count_t>(framesPerRead, frames - d.samples.size());
        const sf_count_t got = sf_readf_short(sound.get(), buffer.data(), wanted);
        if (got <= 0)
            break; // a damaged file keeps what came before the damage
        for (sf_count_t i = 0; i < got; ++i) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += buffer[size_t(i * channels + c)];
            d.samples.append(qint16(sum / channels));
        }
    }
    if (d.samples.isEmpty())
        return failed(QStringLiteral("it has no whole samples"));
    d.sampleRate = int(h.rate);
    return d;
}

QVector<qint16> WaveSound::resample(const QVector<qint16> &samples, int fromRate, int toRate)
{
    return Resampler::resample(samples, fromRate, toRate);
}

WaveSound::Decoded WaveSound::decodeAt(QByteArrayView wave, int rate)
{
    Decoded decoded = decode(wave);
    if (!decoded.problem.isEmpty() || rate <= 0)
        return decoded;
    decoded.samples = resample(decoded.samples, decoded.sampleRate, rate);
    decoded.sampleRate = rate;
    return decoded;
}
