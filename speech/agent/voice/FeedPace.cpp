// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/FeedPace.h"

namespace {
constexpr qint64 restUs = qint64(FeedPace::restAheadMs) * 1000;
constexpr qint64 maxUs = qint64(FeedPace::maxAheadMs) * 1000;
} // namespace

qint64 FeedPace::aheadUs(qint64 nowUs) const
{
    // Worked example: late at 0 s, now 15 s gives calmFor 5 s, eased 250 000 µs, so a 400 ms peak
    // falls to 150 ms.
    const qint64 calmFor = nowUs - m_lateAtUs - calmUs;
    const qint64 eased = calmFor > 0 ? calmFor / 1000 * easeUsPerSecond / 1000 : 0;
    return qMax(restUs, m_peakUs - eased);
}

void FeedPace::woke(qint64 nowUs)
{
    if (m_lastWakeUs >= 0) {
        const qint64 gap = nowUs - m_lastWakeUs;
        const qint64 ahead = aheadUs(nowUs);
        // With ahead 70 ms, a 30 ms gap raises the peak to 90 ms; a 200 ms gap asks 600 ms, capped
        // at 400 ms.
        if (3 * gap > ahead) {
            m_peakUs = qMin(maxUs, qMax(ahead, 3 * gap));
            m_lateAtUs = nowUs;
        }
    }
    m_lastWakeUs = nowUs;
}
