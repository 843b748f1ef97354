// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <functional>

// The message boxes that ask the user something (the error box has its own place in
// ErrorBoundary). Tests answer them instead of a person.
namespace MessageBoxes {

// Shows a modal box with the icon, caption, text and buttons given and returns the button chosen.
// A non-empty details text goes behind the box's Show Details button, for what the user need not
// read to answer.
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                const QString &details = QString());

using Asker = std::function<QMessageBox::StandardButton(
    QMessageBox::Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons,
    const QString &details)>;
// Pass an empty function to restore the real boxes.
void setAskerForTesting(Asker asker);

} // namespace MessageBoxes
