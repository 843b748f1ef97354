// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SpeedUnit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

TSpeedDialog::TSpeedDialog(QWidget *parent) : FixedDialog(QStringLiteral("Dialog"), QSize(313, 214), parent)
{
    setObjectName(QStringLiteral("SpeedDialog"));
    Bevel1 = addBevel(this, QRect(8, 8, 297, 161));
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    SpeedLabel = new QLabel(QStringLiteral("Change Speed of character"), this);
    SpeedLabel->setObjectName(QStringLiteral("SpeedLabel"));
    QFont bold = SpeedLabel->font();
    bold.setPointSize(12);
    bold.setBold(true);
    SpeedLabel->setFont(bold);
    placeLabel(SpeedLabel, 48, 48, 222, 20);

    // Created in tab order, so the OK button is the first control to get the focus.
    OkBtnDialog = new QPushButton(QStringLiteral("OK"), this);
    OkBtnDialog->setObjectName(QStringLiteral("OkBtnDialog"));
    OkBtnDialog->setGeometry(79, 180, 75, 25);
    OkBtnDialog->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(159, 180, 75, 25);
    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    // A screen reader says the bar's value as a bare number; the unit is in its description.
    ScrollBar->setAccessibleName(tr("Speed"));
    ScrollBar->setAccessibleDescription(tr("Words per minute, from 100 to 250"));
    ScrollBar->setGeometry(48, 88, 241, 25);
    ScrollBar->setRange(100, 250);
    ScrollBar->setValue(100);
    ScrollBar->setSingleStep(2);
    ScrollBar->setPageStep(10);
    // Qt's scroll bars take no focus by default; this one is a tab stop worked with the arrow,
    // page, Home and End keys.
    ScrollBar->setFocusPolicy(Qt::StrongFocus);
    ScrollBar->installEventFilter(this);
    setTabOrder(OkBtnDialog, CancelBtn);
    setTabOrder(CancelBtn, ScrollBar);

    connect(OkBtnDialog, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TSpeedDialog::eventFilter(QObject *watched, QEvent *event)
{
    // QScrollBar inverts its key controls so that Up and Page Up scroll back, as on every
    // platform, but that turns Left and Right around too: put them back, so that Right moves the
    // thumb to the right.
    if (watched == ScrollBar && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            key->modifiers() == Qt::NoModifier) {
            const bool towardsMax = (key->key() == Qt::Key_Right) != ScrollBar->isRightToLeft();
            ScrollBar->triggerAction(towardsMax ? QAbstractSlider::SliderSingleStepAdd
                                                : QAbstractSlider::SliderSingleStepSub);
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

void TSpeedDialog::reject()
{
    ScrollBar->setValue(m_positionOnEntry);
    FixedDialog::reject();
}

void TSpeedDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        m_positionOnEntry = ScrollBar->value();
    FixedDialog::showEvent(event);
}
