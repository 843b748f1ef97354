// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The time the speaking character runs on: animations, the words of a speech and its end are all
// measured against it. Tests pass a clock they move by hand.
class AgentClock
{
public:
    virtual ~AgentClock() = default;
    // Microseconds since an arbitrary start; never goes back.
    virtual qint64 nowUs() const = 0;
};

// The monotonic clock of the machine.
class SteadyClock : public AgentClock
{
public:
    SteadyClock() { m_timer.start(); }
    qint64 nowUs() const override { return m_timer.nsecsElapsed() / 1000; }

private:
    QElapsedTimer m_timer;
};
