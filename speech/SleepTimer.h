// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QObject>
#include <QVector>
#include <functional>

class QTimer;

// The rules of the sleep timer, apart from any clock or window.
namespace SleepRule {

// Whole minutes left, rounded up, so that a timer just set shows all its minutes and the last
// seconds still show 1; 0 once the time is up.
int minutesLeft(qint64 msLeft);

// Where the words of a piece that starts at from begin: the blanks and line breaks a piece may
// start with (the paragraph break before a heading) skipped; the text's length when only blanks
// follow. Chapters are told by where the words of the pieces are, so that the break before a
// heading does not make the heading's piece look as if it were still the chapter before.
qint32 firstWordAt(BookChars text, qint32 from);

// The reading has come to the end of its chapter: the piece after the one that started at
// pieceStart would start at nextStart, which is at or beyond the first chapter start after
// pieceStart; or the reading has gone round from the end of the book to its start, the end of the
// last chapter. A piece that starts at a chapter start belongs to that chapter. chapterStarts need
// not be sorted; none means the book is one chapter.
bool chapterEnds(const QVector<qint32> &chapterStarts, qint32 pieceStart, qint32 nextStart);

} // namespace SleepRule

// The sleep timer of reading aloud: off, a number of minutes, or the end of the chapter. It is
// asked before every next piece whether the reading is to end there; once it has said so it is off
// again. Minutes run on a clock that tests replace; the time being up is told once (timeUp), and
// the reading then ends when the piece being spoken has finished, not in the middle of it.
// Nothing of it is stored: every run starts with the timer off.
class SleepTimer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Off, Minutes, EndOfChapter };
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    // The positions where the book's chapters start, asked for when a piece is done.
    using ChapterStarts = std::function<QVector<qint32>()>;

    explicit SleepTimer(QObject *parent = nullptr);

    void setClock(Clock clock);
    void setChapterStarts(ChapterStarts starts) { m_chapterStarts = std::move(starts); }

    void setOff();
    // Starts minutes from now; 0 or less turns the timer off.
    void startMinutes(int minutes);
    void startEndOfChapter();

    Mode mode() const { return m_mode; }
    // The minutes chosen with startMinutes; 0 otherwise.
    int minutesChosen() const { return m_mode == Mode::Minutes ? m_minutes : 0; }
    bool isRunning() const { return m_mode != Mode::Off; }
    // Minutes left, rounded up (SleepRule::minutesLeft); 0 unless minutes are running.
    int minutesLeft() const;
    // The minutes have run out; the reading ends after the piece being spoken.
    bool isTimeUp() const { return m_mode == Mode::Minutes && minutesLeft() == 0; }

    // Asked when the piece that started at pieceStart is done and the next would start at
    // nextStart: true when the reading is to end now. The timer is then off.
    bool endsBefore(qint32 pieceStart, qint32 nextStart);

    // Looks at the clock now: tells a change of the minutes left and, once, that the time is up.
    // The timer also looks by itself every second while minutes run.
    void refresh();

signals:
    // The mode or the minutes left changed.
    void changed();
    // The minutes ran out; told once per start.
    void timeUp();

private:
    void setMode(Mode mode);

    Clock m_clock;
    ChapterStarts m_chapterStarts;
    QTimer *m_tick;
    Mode m_mode = Mode::Off;
    int m_minutes = 0;
    qint64 m_deadline = 0;
    int m_shownMinutes = -1;
    bool m_timeUpTold = false;
};
