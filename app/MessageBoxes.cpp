// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MessageBoxes.h"

namespace MessageBoxes {

namespace {
// A function-local static, created on first use and shared by ask and setAskerForTesting. It
// starts out as an empty function.
Asker &testAsker()
{
    static Asker asker;
    return asker;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                const QString &details)
{
    // A set asker answers in place of any box, so nothing is shown and the parent is ignored. It
    // receives the details even when they are empty.
    if (testAsker())
        return testAsker()(icon, caption, text, buttons, details);
    QMessageBox box(icon, caption, text, buttons, parent);
    if (!details.isEmpty())
        box.setDetailedText(details);
    return QMessageBox::StandardButton(box.exec());
}

void setAskerForTesting(Asker asker)
{
    // Moving in an empty function makes the check in ask false again.
    testAsker() = std::move(asker);
}

} // namespace MessageBoxes
