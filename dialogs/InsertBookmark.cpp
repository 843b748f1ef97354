// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/InsertBookmark.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TInsertBookmarkName::TInsertBookmarkName(QWidget *parent)
    : FixedDialog(QStringLiteral("Dialog"), QSize(313, 181), parent)
{
    setObjectName(QStringLiteral("InsertBookmarkName"));
    Bevel1 = addBevel(this, QRect(8, 8, 297, 105));
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    BookMarkLabel = new QLabel(QStringLiteral("Insert Bookmark note"), this);
    BookMarkLabel->setObjectName(QStringLiteral("BookMarkLabel"));
    placeLabel(BookMarkLabel, 24, 32, 101, 13);

    // Created in tab order, so the OK button is the first control to get the focus.
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(71, 132, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(151, 132, 75, 25);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setGeometry(24, 64, 265, qMax(21, Edit->minimumSizeHint().height()));
    // QLineEdit's own limit of 32767 characters is as close to "no limit" as it goes.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Edit);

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
    reject();
}

void TInsertBookmarkName::reject()
{
    BookmarkName.clear();
    FixedDialog::reject();
}

void TInsertBookmarkName::showEvent(QShowEvent *event)
{
    // A showing that ends without OK must never hand back the note of an earlier one.
    BookmarkName.clear();
    FixedDialog::showEvent(event);
}
