// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/PcmConverter.h"

#include <cmath>
#include <cstring>

PcmConverter::PcmConverter(int sourceRate, const QAudioFormat &target)
    : m_target(target), m_step(double(sourceRate) / qMax(1, target.sampleRate()))
{
}

QByteArray PcmConverter::convert(const qint16 *samples, qint64 count)
{
    QByteArray out;
    if (count <= 0)
        return out;
    out.reserve(qsizetype(double(count) / m_step + 2) * m_target.bytesPerFrame());
    for (;;) {
        const double floorPhase = std::floor(m_phase);
        const auto k = qint64(floorPhase);
        const double frac = m_phase - floorPhase;
        // A frame between this chunk's last sample and the next chunk's first waits for that chunk.
        if (k > count - 1 || (k == count - 1 && frac > 0))
            break;
        const float a = float(k < 0 ? m_last : samples[k]);
        const float b = k + 1 < count ? float(samples[k + 1]) : a;
        appendFrame(out, float(a + (b - a) * frac) / 32768.0f);
        m_phase += m_step;
    }
    m_phase -= double(count);
    m_last = samples[count - 1];
    return out;
}

void PcmConverter::appendFrame(QByteArray &out, float value) const
{
    value = qBound(-1.0f, value, 1.0f);
    char sample[4] = {};
    int size = 0;
    switch (m_target.sampleFormat()) {
    case QAudioFormat::UInt8: {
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
    default: {
        const auto v = qint16(qBound(-32768, qRound(value * 32768.0f), 32767));
        std::memcpy(sample, &v, 2);
        size = 2;
        break;
    }
    }
    for (int c = 0; c < qMax(1, m_target.channelCount()); ++c)
        out.append(sample, size);
}
