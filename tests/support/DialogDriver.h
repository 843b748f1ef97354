// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

// Drives modal dialogs from a test: the test arms an action, then starts the modal showing (exec()
// or the command that runs it); the action runs inside the dialog's event loop once the dialog is
// the active window, as a user would meet it. A dialog that never becomes active is ended after
// five seconds with the result -1, so the test fails instead of hanging.
namespace DialogDriver {

inline void whenActive(QDialog *dialog, std::function<void()> action)
{
    auto *poll = new QTimer(dialog);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        const bool active = dialog->isVisible() && QApplication::activeWindow() == dialog;
        if (!active && !clock->hasExpired(5000))
            return;
        poll->stop();
        poll->deleteLater();
        if (active)
            action();
        else
            dialog->done(-1);
    });
    poll->start(5);
}

// The window manager's close request: the caption's close button, or Alt+F4.
inline void closeFromTitleBar(QWidget *window)
{
    window->windowHandle()->close();
}

} // namespace DialogDriver
