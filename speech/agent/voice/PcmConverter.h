// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioFormat>
#include <QByteArray>

// Turns mono signed 16-bit speech into the format an audio device asks for: another sample rate
// (linear interpolation, continued across calls), more channels (the same sample in each) and
// another sample type.
class PcmConverter
{
public:
    PcmConverter(int sourceRate, const QAudioFormat &target);
    QByteArray convert(const qint16 *samples, qint64 count);

private:
    void appendFrame(QByteArray &out, float value) const;

    QAudioFormat m_target;
    double m_step; // source samples per target frame
    double m_phase =
        0.0; // source index of the next frame, relative to the next chunk; -1 is the previous chunk's last
    qint16 m_last = 0;
};
