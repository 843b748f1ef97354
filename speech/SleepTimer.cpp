// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SleepTimer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <memory>

// Rounds up to whole minutes: 1 ms and 60,000 ms both give 1, 60,001 ms gives 2; zero or a passed
// deadline gives 0.
int SleepRule::minutesLeft(qint64 msLeft)
{
    if (msLeft <= 0)
        return 0;
    return int((msLeft + 59999) / 60000);
}

// A negative from is taken as 0; when only spaces, tabs, CRs and line feeds remain, the result is
// text.size().
qint32 SleepRule::firstWordAt(BookChars text, qint32 from)
{
    qint32 at = qMax(from, 0);
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QChar(13) && c != QLatin1Char('\n'))
            break;
        ++at;
    }
    return at;
}

// A chapter ends when one of its starts lies after pieceStart and at or before nextStart. With
// starts {0, 500}, the piece 480→500 ends one and the piece 500→520 does not.
bool SleepRule::chapterEnds(const QVector<qint32> &chapterStarts, qint32 pieceStart, qint32 nextStart)
{
    // After the last piece the reading goes on from the start of the text.
    if (nextStart < pieceStart)
        return true;
    return std::any_of(chapterStarts.cbegin(), chapterStarts.cend(),
                       [&](qint32 start) { return start > pieceStart && start <= nextStart; });
}

SleepTimer::SleepTimer(QObject *parent) : QObject(parent), m_tick(new QTimer(this))
{
    // The shared pointer lets the copyable lambda keep the running timer alive inside the
    // std::function.
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    m_clock = [steady] { return steady->elapsed(); };
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &SleepTimer::refresh);
}

void SleepTimer::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void SleepTimer::setMode(Mode mode)
{
    m_mode = mode;
    // Cleared so that the new mode can emit timeUp again.
    m_timeUpTold = false;
    m_shownMinutes = minutesLeft();
    if (mode == Mode::Minutes)
        m_tick->start();
    else
        m_tick->stop();
    emit changed();
}

void SleepTimer::setOff()
{
    if (m_mode != Mode::Off)
        setMode(Mode::Off);
}

void SleepTimer::startMinutes(int minutes)
{
    if (minutes <= 0) {
        setOff();
        return;
    }
    m_minutes = minutes;
    // The deadline is read from the current clock, so setClock should come before startMinutes.
    m_deadline = m_clock() + qint64(minutes) * 60000;
    setMode(Mode::Minutes);
}

void SleepTimer::startEndOfChapter()
{
    setMode(Mode::EndOfChapter);
}

int SleepTimer::minutesLeft() const
{
    return m_mode == Mode::Minutes ? SleepRule::minutesLeft(m_deadline - m_clock()) : 0;
}

bool SleepTimer::endsBefore(qint32 pieceStart, qint32 nextStart)
{
    bool ends = false;
    if (m_mode == Mode::Minutes)
        ends = isTimeUp();
    else if (m_mode == Mode::EndOfChapter)
        ends = SleepRule::chapterEnds(m_chapterStarts ? m_chapterStarts() : QVector<qint32>(), pieceStart,
                                      nextStart);
    // Turning off at once makes the sleep rule end the reading only once.
    if (ends)
        setOff();
    return ends;
}

void SleepTimer::refresh()
{
    if (m_mode != Mode::Minutes)
        return;
    const int left = minutesLeft();
    if (left != m_shownMinutes) {
        m_shownMinutes = left;
        emit changed();
    }
    // The tick stops here, so timeUp is emitted once for each start.
    if (left == 0 && !m_timeUpTold) {
        m_timeUpTold = true;
        m_tick->stop();
        emit timeUp();
    }
}
