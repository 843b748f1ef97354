// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/Resampler.h"

#include <QAudioFormat>
#include <QByteArray>

// Turns mono signed 16-bit speech into the format an audio device asks for: another sample rate
// (through the low-latency resampler, continued across calls), more channels (the same sample in
// each) and another sample type. At another rate some of the output waits for later samples until
// finish() says that the signal has ended.
class PcmConverter
{
public:
    PcmConverter(int sourceRate, const QAudioFormat &target);
    QByteArray convert(const qint16 *samples, qint64 count);
    // The rest of the output of the signal given so far; what is converted next starts afresh.
    QByteArray finish();
    // True when samples given may still owe output, which only finish() brings out.
    bool isHolding() const { return m_resampler.isHolding(); }
    // Frames owed to the samples given so far.
    double owedFrames() const { return m_resampler.delay(); }

private:
    QByteArray toTarget() const;
    void appendFrame(QByteArray &out, float value) const;

    QAudioFormat m_target;
    Resampler m_resampler;
    QVector<qint16> m_resampled; // kept to spare an allocation a call
};
