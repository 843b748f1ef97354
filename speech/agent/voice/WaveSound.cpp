// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/WaveSound.h"

#include <QtEndian>

namespace {

constexpr quint16 pcmFormat = 1;
constexpr quint16 extensibleFormat = 0xFFFE;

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

} // namespace

WaveSound::Decoded WaveSound::decode(QByteArrayView wave)
{
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.sliced(8, 4) != "WAVE")
        return failed(QStringLiteral("it is not a RIFF WAVE file"));
    // The RIFF size may be wrong in old files; the chunks are read up to the end of the bytes.
    quint16 format = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    QByteArrayView data;
    bool haveFormat = false;
    bool haveData = false;
    qsizetype at = 12;
    while (at + 8 <= wave.size() && !(haveFormat && haveData)) {
        const QByteArrayView id = wave.sliced(at, 4);
        const qint64 size = u32(wave, at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = qsizetype(qMin<qint64>(size, wave.size() - body));
        if (id == "fmt " && available >= 16) {
            format = u16(wave, body);
            channels = u16(wave, body + 2);
            rate = u32(wave, body + 4);
            bits = u16(wave, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            data = wave.sliced(body, available); // a cut file keeps what it has
            haveData = true;
        }
        at = body + qsizetype(qMin<qint64>(size + (size & 1), wave.size() - body));
    }
    if (!haveFormat)
        return failed(QStringLiteral("it has no format"));
    if (!haveData)
        return failed(QStringLiteral("it has no samples"));
    if ((format != pcmFormat && format != extensibleFormat) || (bits != 8 && bits != 16) || channels < 1 ||
        channels > 2)
        return failed(QStringLiteral("it is not 8 or 16-bit PCM of one or two channels (format %1, %2 bits, "
                                     "%3 channels)")
                          .arg(format)
                          .arg(bits)
                          .arg(channels));
    if (rate < minRate || rate > maxRate)
        return failed(QStringLiteral("its sample rate %1 Hz is out of range").arg(rate));

    const int bytesPerSample = bits / 8;
    const qsizetype frameBytes = qsizetype(bytesPerSample) * channels;
    const qsizetype frames = qMin<qsizetype>(data.size() / frameBytes, qsizetype(rate) * maxSeconds);
    Decoded d;
    d.sampleRate = int(rate);
    d.samples.resize(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            const qsizetype p = i * frameBytes + qsizetype(c) * bytesPerSample;
            sum += bits == 8 ? (int(uchar(data[p])) - 128) * 256 : int(qint16(u16(data, p)));
        }
        d.samples[i] = qint16(sum / channels);
    }
    return d;
}

QVector<qint16> WaveSound::resample(const QVector<qint16> &samples, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate || samples.isEmpty())
        return samples;
    const qsizetype count = qsizetype(qint64(samples.size()) * toRate / fromRate);
    QVector<qint16> out(count);
    const double step = double(fromRate) / toRate;
    for (qsizetype i = 0; i < count; ++i) {
        const double position = double(i) * step;
        const qsizetype left = qMin(qsizetype(position), samples.size() - 1);
        const qsizetype right = qMin(left + 1, samples.size() - 1);
        const double t = position - double(left);
        out[i] = qint16(double(samples.at(left)) * (1.0 - t) + double(samples.at(right)) * t);
    }
    return out;
}
