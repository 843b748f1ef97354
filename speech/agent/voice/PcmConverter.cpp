// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/PcmConverter.h"

#include <cstring>

PcmConverter::PcmConverter(int sourceRate, const QAudioFormat &target)
    : m_target(target), m_resampler(sourceRate, qMax(1, target.sampleRate()), Resampler::Latency::Low)
{
}

QByteArray PcmConverter::convert(const qint16 *samples, qint64 count)
{
    if (count <= 0)
        return {};
    // Each call returns only its own output: the buffer is emptied first because process() appends
    // to it.
    m_resampled.clear();
    m_resampler.process(samples, count, m_resampled);
    return toTarget();
}

QByteArray PcmConverter::finish()
{
    m_resampled.clear();
    // After a pass-through resampler, or with nothing given since the last flush, this appends
    // nothing and finish() returns an empty array.
    m_resampler.flush(m_resampled);
    return toTarget();
}

QByteArray PcmConverter::toTarget() const
{
    QByteArray out;
    out.reserve(m_resampled.size() * m_target.bytesPerFrame());
    for (const qint16 sample : m_resampled)
        appendFrame(out, float(sample) / 32768.0f);
    return out;
}

void PcmConverter::appendFrame(QByteArray &out, float value) const
{
    value = qBound(-1.0f, value, 1.0f);
    char sample[4] = {};
    int size = 0;
    switch (m_target.sampleFormat()) {
    case QAudioFormat::UInt8: {
        // Silence lands on 128. A value of -1.0 gives qRound(-127) + 128 = 1, and 1.0 gives 255.
        const auto v = quint8(qRound(value * 127.0f) + 128);
        std::memcpy(sample, &v, 1);
        size = 1;
        break;
    }
    case QAudioFormat::Int32: {
        const auto v = qint32(double(value) * 2147483647.0);
        std::memcpy(sample, &v, 4);
        size = 4;
        break;
    }
    case QAudioFormat::Float:
        std::memcpy(sample, &value, 4);
        size = 4;
        break;
    // Int16, and any sample format not named above, is written as signed 16 bit. A value of 1.0
    // gives 32768, which is clamped to 32767.
    default: {
        const auto v = qint16(qBound(-32768, qRound(value * 32768.0f), 32767));
        std::memcpy(sample, &v, 2);
        size = 2;
        break;
    }
    }
    // A channel count below one still writes a single channel.
    for (int c = 0; c < qMax(1, m_target.channelCount()); ++c)
        out.append(sample, size);
}
