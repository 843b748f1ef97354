// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVector>
#include <QtGlobal>

// Keeps the edges of a mono 16-bit signal on its way to an audio device from being heard as clicks.
// Audio that starts from silence (the first audio, or audio handed over after everything before it
// has been played) fades in over its first few milliseconds; audio that is cut off, or runs out
// mid-waveform, ends with a fade from the level being heard down to zero. Audio that follows on
// without a gap is left alone, and no fade delays what it shapes. Whether the output has run dry is judged by
// the clock: the output is taken to play each sample as soon as everything handed over before it has played,
// which a device, with its own buffering, can only do later, so a start from silence is never missed.
class SignalRamp
{
public:
    static constexpr int defaultRampMs = 5;

    explicit SignalRamp(int sampleRate, int rampMs = defaultRampMs);

    // Samples in a fade (at least one).
    int length() const { return m_length; }

    // Shapes in place count samples handed to the output at nowUs (a monotonic clock, microseconds).
    // A fade-in that a short hand-over leaves unfinished goes on in the next one. stillPlaying says
    // that the caller's device is known to be still playing what came before (it started late), so
    // that the samples follow on whatever the clock says.
    void handOver(qint16 *samples, qint64 count, qint64 nowUs, bool stillPlaying = false);

    // The output is cut off at nowUs. next holds the samples that would have followed what it
    // plays (fewer than length(), or none, when no more had come). Returns the fade that ends the
    // signal, length() samples from the level being heard down to exactly zero, or nothing when
    // everything handed over had been played already. What is handed over next starts from silence.
    QVector<qint16> cut(const qint16 *next, qint64 count, qint64 nowUs);

    // Nothing more has come than what was handed over, which ends by the clock within leadUs of
    // nowUs or has ended already, and the caller's device, which plays later than the clock, has
    // not run dry yet. Returns the fade that lets the signal die away from its last sample, to be
    // played right after it, so that the device does not stop mid-waveform; nothing when the end
    // is further off, or the signal already ends in silence or in such a fade. What is handed over
    // next starts from silence.
    QVector<qint16> runOut(qint64 nowUs, qint64 leadUs);

    // True while what was handed over has not all been played by nowUs.
    bool isPlaying(qint64 nowUs) const;

    // A signal that stops at or below this level is not heard to click.
    static constexpr int quietLevel = 64;

private:
    qint64 endUs() const;
    QVector<qint16> fadeOut(const qint16 *next, qint64 count, qint16 hold) const;

    int m_rate;
    int m_length;
    qint64 m_fadeIn = 0;     // position in the fade-in of the next sample; length() when none is due
    qint64 m_startUs = 0;    // when the audio playing without a gap began, by the clock
    qint64 m_sinceStart = 0; // samples handed over since then
    qint16 m_last = 0;       // the last sample handed over
};
