// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/UAboutBox.h"

#include <QLabel>
#include <QPushButton>

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    (new QLabel(QStringLiteral("Product Name"), this))->setGeometry(96, 24, 80, 13);
    (new QLabel(QStringLiteral("Version"), this))->setGeometry(96, 48, 80, 13);
    (new QLabel(QStringLiteral("Lexora Reader"), this))->setGeometry(192, 24, 96, 13);
    (new QLabel(QStringLiteral("1.1"), this))->setGeometry(192, 48, 30, 13);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(111, 164, 75, 25);
    ok->setDefault(true);
    setFixedSize(298, 197);
    connect(ok, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick()
{
    hide();
}
