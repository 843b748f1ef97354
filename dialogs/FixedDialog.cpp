// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FixedDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

FixedDialog::FixedDialog(const QString &caption, QSize clientSize, QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    setSizeGripEnabled(false);
}

namespace {
QMargins frameMargins(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}
} // namespace

void FixedDialog::setVisible(bool visible)
{
    // Moving the window also keeps QDialog from placing it over its parent instead.
    if (visible && !isVisible())
        moveToScreenCentre();
    QDialog::setVisible(visible);
}

void FixedDialog::moveToScreenCentre()
{
    QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window manager's frame is known only once the window has been shown; until then the
    // frame of the visible parent window is the best guess for it.
    QMargins margins = frameMargins(this);
    if (margins.isNull() && parentWidget() && parentWidget()->window()->isVisible())
        margins = frameMargins(parentWidget()->window());
    QRect frame = geometry().marginsAdded(margins);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void FixedDialog::placeLabel(QLabel *label, int x, int y, int width, int height)
{
    label->setGeometry(QRect(QPoint(x, y), QSize(width, height).expandedTo(label->sizeHint())));
}

QWidget *FixedDialog::addBevel(QWidget *parent, const QRect &geometry)
{
    auto *bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(geometry);
    return bevel;
}
