// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/Resampler.h"

#include <QLoggingCategory>

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcResampler, "lexora.agent.resampler", QtWarningMsg)

constexpr int highestRate = 1'000'000;

// The library's smallest blocks (2^8 samples): its default of 2^10 and more for long filters would
// hold back some 40 ms before a cut could be heard; these hold back about 15.
constexpr unsigned smallestBlocks = 8;
} // namespace

Resampler::Resampler(int fromRate, int toRate, Latency latency)
{
    if (fromRate == toRate || fromRate < 1 || toRate < 1 || fromRate > highestRate || toRate > highestRate)
        return;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality =
        soxr_quality_spec(SOXR_MQ | (latency == Latency::Low ? SOXR_MINIMUM_PHASE : SOXR_LINEAR_PHASE), 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    if (latency == Latency::Low) {
        runtime.log2_min_dft_size = smallestBlocks;
        runtime.log2_large_dft_size = smallestBlocks;
    }
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(fromRate, toRate, 1, &error, &io, &quality, &runtime);
    if (error) {
        qCWarning(lcResampler) << "cannot resample from" << fromRate << "Hz to" << toRate << "Hz:" << error;
        soxr_delete(m_soxr);
        m_soxr = nullptr;
        return;
    }
    m_ratio = double(toRate) / fromRate;
}

Resampler::~Resampler()
{
    soxr_delete(m_soxr);
}

void Resampler::process(const qint16 *samples, qint64 count, QVector<qint16> &out)
{
    if (count <= 0)
        return;
    if (!m_soxr) {
        const qsizetype at = out.size();
        out.resize(at + qsizetype(count));
        std::copy(samples, samples + count, out.begin() + at);
        return;
    }
    m_holding = true;
    run(samples, count, out);
}

void Resampler::flush(QVector<qint16> &out)
{
    if (!m_soxr || !m_holding)
        return;
    run(nullptr, 0, out);
    soxr_clear(m_soxr);
    m_holding = false;
}

double Resampler::delay() const
{
    return m_soxr ? soxr_delay(m_soxr) : 0.0;
}

void Resampler::run(const qint16 *samples, qint64 count, QVector<qint16> &out)
{
    // Room for what this input makes and what earlier input still owed; the loop goes on while the
    // room is filled, so a low guess costs a round, never samples.
    const auto room = qsizetype(std::ceil(double(count) * m_ratio + soxr_delay(m_soxr))) + 64;
    qint64 given = 0;
    for (;;) {
        const qsizetype at = out.size();
        out.resize(at + room);
        size_t used = 0;
        size_t made = 0;
        // A null input tells the library that the signal has ended, so that it gives all it holds.
        const soxr_error_t error =
            soxr_process(m_soxr, samples ? samples + given : nullptr, size_t(count - given), &used,
                         out.data() + at, size_t(room), &made);
        out.resize(at + qsizetype(made));
        given += qint64(used);
        if (error) {
            qCWarning(lcResampler) << "resampling failed:" << error;
            return;
        }
        if ((given >= count && made < size_t(room)) || (used == 0 && made == 0))
            return;
    }
}

QVector<qint16> Resampler::resample(const QVector<qint16> &samples, int fromRate, int toRate)
{
    Resampler resampler(fromRate, toRate);
    if (resampler.passesThrough())
        return samples;
    QVector<qint16> out;
    out.reserve(qsizetype(std::ceil(double(samples.size()) * resampler.m_ratio)) + 64);
    resampler.process(samples.constData(), samples.size(), out);
    resampler.flush(out);
    return out;
}
