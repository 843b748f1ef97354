// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/AudioOutput.h"

#include <QStringList>
#include <QVector>
#include <memory>

// An audio device the test plays by hand: it takes samples up to its capacity, keeps them as held
// until play() says they have been heard, and tells how many are still to be heard. stop() drops
// what it holds. What it has been given, heard and told is kept where the test can look after the
// character that owns the output has gone.
class FakeAudioOutput : public AudioOutput
{
public:
    struct Record {
        QVector<qint16> taken; // every sample taken, in order
        qint64 heard = 0;      // how many of them have been heard
        qint64 dropped = 0;    // how many stop() dropped unheard
        int stops = 0;
        qint64 capacity = qint64(1) << 40;
    };

    explicit FakeAudioOutput(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    qint64 write(const qint16 *samples, qint64 count) override
    {
        const qint64 n = qBound<qint64>(0, count, m_record->capacity - unheard());
        m_record->taken += QVector<qint16>(samples, samples + n);
        return n;
    }
    bool isAudible() const override { return true; }
    qint64 unheard() const override { return m_record->taken.size() - m_record->heard - m_record->dropped; }
    void stop() override
    {
        ++m_record->stops;
        m_record->dropped += unheard();
    }

    // The device plays up to count more samples.
    static void play(Record &record, qint64 count)
    {
        record.heard += qBound<qint64>(0, count, record.taken.size() - record.heard - record.dropped);
    }

private:
    std::shared_ptr<Record> m_record;
};
