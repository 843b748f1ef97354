// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/InsertBookmark.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TInsertBookmarkName *InsertBookmarkName = nullptr;

TInsertBookmarkName::TInsertBookmarkName(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dialog"));
    auto *label = new QLabel(QStringLiteral("Insert Bookmark note"), this);
    label->setGeometry(24, 32, 200, 13);
    Edit = new QLineEdit(this);
    Edit->setGeometry(24, 64, 265, 21);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(71, 132, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(151, 132, 75, 25);
    setFixedSize(313, 181);
    connect(OKBtn, &QPushButton::clicked, this, &TInsertBookmarkName::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TInsertBookmarkName::CancelBtnClick);
}

void TInsertBookmarkName::OKBtnClick()
{
    BookmarkName = Edit->text();
    accept();
}

void TInsertBookmarkName::CancelBtnClick()
{
    BookmarkName.clear();
    QDialog::reject();
}

void TInsertBookmarkName::reject()
{
    CancelBtnClick();
}

void TInsertBookmarkName::closeEvent(QCloseEvent *event)
{
    BookmarkName.clear();
    QDialog::closeEvent(event);
}
