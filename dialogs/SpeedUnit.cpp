// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SpeedUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

TSpeedDialog *SpeedDialog = nullptr;

TSpeedDialog::TSpeedDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dialog"));
    auto *label = new QLabel(QStringLiteral("Change Speed of character"), this);
    label->setGeometry(48, 48, 222, 20);
    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setGeometry(48, 88, 241, 25);
    ScrollBar->setRange(100, 250);
    ScrollBar->setSingleStep(2);
    ScrollBar->setPageStep(10);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(79, 180, 75, 25);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(159, 180, 75, 25);
    setFixedSize(313, 214);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
