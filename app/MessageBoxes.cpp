// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MessageBoxes.h"

namespace MessageBoxes {

namespace {
Asker &testAsker()
{
    static Asker asker;
    return asker;
}
} // namespace

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons)
{
    if (testAsker())
        return testAsker()(icon, caption, text, buttons);
    QMessageBox box(icon, caption, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

void setAskerForTesting(Asker asker)
{
    testAsker() = std::move(asker);
}

} // namespace MessageBoxes
