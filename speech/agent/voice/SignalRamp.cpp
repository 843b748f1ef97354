// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/SignalRamp.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr double halfPi = 1.5707963267948966;

// Raised-cosine gains: unlike a straight line they have no corner where the fade meets the signal.
double fadeInGain(qint64 index, int length)
{
    const double s = std::sin(halfPi * double(index + 1) / double(length + 1));
    return s * s;
}

double fadeOutGain(qint64 index, int length)
{
    if (index + 1 >= length)
        return 0.0; // exactly silent at the end, whatever the rounding of the cosine
    const double c = std::cos(halfPi * double(index + 1) / double(length));
    return c * c;
}

qint16 scaled(qint16 sample, double gain)
{
    return qint16(std::lround(double(sample) * gain));
}
} // namespace

SignalRamp::SignalRamp(int sampleRate, int rampMs)
    : m_rate(qMax(1, sampleRate)), m_length(qMax(1, int(qint64(m_rate) * rampMs / 1000)))
{
}

qint64 SignalRamp::endUs() const
{
    return m_startUs + m_sinceStart * 1'000'000 / m_rate;
}

bool SignalRamp::isPlaying(qint64 nowUs) const
{
    return m_sinceStart > 0 && nowUs < endUs();
}

void SignalRamp::handOver(qint16 *samples, qint64 count, qint64 nowUs, bool stillPlaying)
{
    if (count <= 0)
        return;
    if (!isPlaying(nowUs)) {
        // Counted from now on either way; only a start from silence fades in.
        if (!stillPlaying || m_sinceStart == 0)
            m_fadeIn = 0;
        m_startUs = nowUs;
        m_sinceStart = 0;
    }
    for (qint64 i = 0; i < count && m_fadeIn < m_length; ++i, ++m_fadeIn)
        samples[i] = scaled(samples[i], fadeInGain(m_fadeIn, m_length));
    m_sinceStart += count;
    m_last = samples[count - 1];
}

QVector<qint16> SignalRamp::fadeOut(const qint16 *next, qint64 count, qint16 hold) const
{
    QVector<qint16> fade(m_length);
    for (int i = 0; i < m_length; ++i)
        fade[i] = scaled(i < count ? next[i] : hold, fadeOutGain(i, m_length));
    return fade;
}

QVector<qint16> SignalRamp::cut(const qint16 *next, qint64 count, qint64 nowUs)
{
    const bool playing = isPlaying(nowUs);
    // When nothing more had come, the fade holds the last level rather than jump from it.
    const qint16 hold = count > 0 ? next[count - 1] : m_last;
    m_fadeIn = 0;
    m_last = 0;
    if (!playing)
        return {};
    // Whatever was still to come is dropped; the fade is what plays now.
    m_startUs = nowUs;
    m_sinceStart = m_length;
    return fadeOut(next, count, hold);
}

QVector<qint16> SignalRamp::runOut(qint64 nowUs, qint64 leadUs)
{
    if (endUs() - nowUs > leadUs || std::abs(int(m_last)) <= quietLevel)
        return {};
    const QVector<qint16> fade = fadeOut(nullptr, 0, m_last);
    if (!isPlaying(nowUs)) {
        m_startUs = nowUs;
        m_sinceStart = 0;
    }
    m_sinceStart += m_length;
    m_fadeIn = 0;
    m_last = 0;
    return fade;
}
