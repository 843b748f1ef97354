// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVector>
#include <QtGlobal>

struct soxr;

// Brings mono signed 16-bit audio from one sample rate to another through libsoxr's band-limited
// filter, so that what lies above the lower rate's Nyquist frequency is removed instead of folding
// back as noise (lowering) and no images of the signal are added (raising). Audio may arrive in
// pieces: each piece gives what is ready of the output, and the resampler carries its filter state
// on to the next, so the pieces join as if converted whole. The filter looks ahead, so some of the
// output waits for later input until flush() ends the signal. The same rate passes the samples on
// untouched and holds nothing back.
//
// Medium quality (16-bit precision, the pass band to 91 % of the lower Nyquist frequency) is used:
// it matches the 16-bit samples in and out, where more precision would be lost in the rounding and
// costs a longer filter. The output is not dithered, so silence stays exactly silent.
class Resampler
{
public:
    enum class Latency {
        // A linear-phase filter; what it holds back does not matter where the output is not heard at
        // once (whole sounds, a speech engine that runs ahead of playback).
        Any,
        // A minimum-phase filter on short blocks, for the way to a device, where what is held back
        // delays a cut.
        Low,
    };

    // Rates outside 1 Hz .. 1 MHz pass the samples on unchanged. The library failing to set up
    // (out of memory) does too, with a warning.
    Resampler(int fromRate, int toRate, Latency latency = Latency::Any);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Appends to out what is ready of the output after count more samples.
    void process(const qint16 *samples, qint64 count, QVector<qint16> &out);
    // Ends the signal: appends the rest of the output, so that the whole of it is count × toRate /
    // fromRate samples (rounded), and readies the resampler for a fresh signal.
    void flush(QVector<qint16> &out);
    // True when input since the last flush may still owe output.
    bool isHolding() const { return m_holding; }
    // Output samples owed to the input given so far.
    double delay() const;
    bool passesThrough() const { return m_soxr == nullptr; }

    // A whole signal at once.
    static QVector<qint16> resample(const QVector<qint16> &samples, int fromRate, int toRate);

private:
    void run(const qint16 *samples, qint64 count, QVector<qint16> &out);

    soxr *m_soxr = nullptr;
    double m_ratio = 1.0; // output samples per input sample
    bool m_holding = false;
};
