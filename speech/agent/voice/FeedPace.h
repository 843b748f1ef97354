// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// How far ahead of the sound an audio device is kept by the thread that feeds it. Little while the
// thread wakes on time, so that a stop, which lets the device play out what it holds, is heard at
// once; once the thread is seen to wake late (a busy machine), enough to ride over three such
// wakes, so that the sound does not break up; back to little after a while of punctual wakes.
class FeedPace
{
public:
    // Ahead of the sound while every wake comes on time.
    static constexpr int restAheadMs = 70;
    // The most the device is asked to hold.
    static constexpr int maxAheadMs = 400;
    // A stop lets a device holding up to this much play it out and fade; one that holds more is
    // cleared at once, so that a stop is always heard within 100 ms.
    static constexpr qint64 stopAheadUs = 90'000;
    // Punctual wakes for this long start bringing the pace back to rest...
    static constexpr qint64 calmUs = 10'000'000;
    // ...by this many microseconds each second.
    static constexpr qint64 easeUsPerSecond = 50'000;

    // The feeding thread woke at nowUs (a monotonic clock, microseconds) while the device was
    // playing. A wake later than a third of what the device is kept ahead raises the pace.
    void woke(qint64 nowUs);
    // Nothing is playing any more: the time until the next wake is not the thread's lateness.
    void rested() { m_lastWakeUs = -1; }
    // How far ahead of the sound the device is to be kept at nowUs, in microseconds.
    qint64 aheadUs(qint64 nowUs) const;

private:
    qint64 m_lastWakeUs = -1;
    qint64 m_peakUs = qint64(restAheadMs) * 1000; // what the latest late wake asked for
    qint64 m_lateAtUs = 0;
};
