// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <functional>

// The message boxes that ask the user something (the error box has its own place in
// ErrorBoundary). Tests answer them instead of a person.
namespace MessageBoxes {

// Shows a modal box with the icon, caption, text and buttons given and returns the button chosen.
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons);

using Asker =
    std::function<QMessageBox::StandardButton(QMessageBox::Icon icon, const QString &caption,
                                              const QString &text, QMessageBox::StandardButtons buttons)>;
// Pass an empty function to restore the real boxes.
void setAskerForTesting(Asker asker);

} // namespace MessageBoxes
