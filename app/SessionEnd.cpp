// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SessionEnd.h"

#include "app/Lexora.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPair[2] = {-1, -1};
SessionEnd *current = nullptr;
QtMessageHandler previousHandler = nullptr;
bool displayLost = false;

void noteSignal(int)
{
    // Only what is safe in a signal handler: one byte for the event loop to find.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPair[1], &byte, 1);
    errno = saved;
}

// Qt ends the program with exit code 1 right after it says this: the display (the X server) has
// gone, and with it the session. It says so on the GUI thread, before anything is torn down.
bool isDisplayGone(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

void watchMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
    if (!displayLost && current && isDisplayGone(type, message) && qApp &&
        QThread::currentThread() == qApp->thread()) {
        displayLost = true;
        current->displayGone();
    }
}

} // namespace

SessionEnd::SessionEnd(TMainForm *form) : m_form(form)
{
    Q_ASSERT(!current);
    current = this;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) == 0) {
        ::fcntl(signalPair[1], F_SETFL, ::fcntl(signalPair[1], F_GETFL) | O_NONBLOCK);
        m_notifier = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            [[maybe_unused]] const ssize_t n = ::read(signalPair[0], bytes, sizeof bytes);
            m_notifier->setEnabled(false);
            finish();
        });
        struct sigaction action {
        };
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }
    // A session manager asks for the data before it ends the session; the session may yet go on
    // (a logout can be cancelled), so the reader stays.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { m_form->endSession(false); });
    // However the event loop comes to an end, what is not saved yet is saved now.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_form->endSession(true); });
    previousHandler = qInstallMessageHandler(watchMessages);
}

SessionEnd::~SessionEnd()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    if (m_notifier) {
        struct sigaction action {
        };
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        ::close(signalPair[0]);
        ::close(signalPair[1]);
        signalPair[0] = signalPair[1] = -1;
    }
    current = nullptr;
}

void SessionEnd::finish()
{
    if (!m_form->endSession(true)) {
        QTimer::singleShot(100, this, &SessionEnd::finish);
        return;
    }
    QCoreApplication::exit(0);
}

void SessionEnd::displayGone()
{
    if (!m_form->endSession(true))
        return;
    std::fflush(stderr);
    std::exit(0);
}
