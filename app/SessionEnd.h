// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;
class TMainForm;

// Keeps the reader's work when the session ends without the window being closed: on SIGTERM and
// SIGHUP (a logout, a shutdown, a closed terminal), when the session manager asks for the data, and
// when the display goes away. The main window then saves what Exit saves, with no box waiting for a
// user who is gone, and the program ends with exit code 0. Signals are only noted in their handler
// (one byte into a socket pair); the saving runs in the event loop, on the GUI thread. One object
// of this kind at a time.
class SessionEnd : public QObject
{
    Q_OBJECT

public:
    explicit SessionEnd(TMainForm *form);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

    // Qt has reported the display gone and ends the program once this returns: saves and ends it
    // with exit code 0 first (unless a book is still being read, which cannot be waited for).
    void displayGone();

private:
    // Saves and quits, or tries again shortly while a book is being read.
    void finish();

    TMainForm *m_form;
    QSocketNotifier *m_notifier = nullptr;
};
