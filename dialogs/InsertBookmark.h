// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for the note of a new bookmark. Created once and hidden between showings, so the edit box
// keeps its last text. BookmarkName is the result: the edit box's text after OK, else empty.
class TInsertBookmarkName : public QDialog
{
    Q_OBJECT

public:
    explicit TInsertBookmarkName(QWidget *parent = nullptr);

    QString BookmarkName;
    QLineEdit *Edit = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    void OKBtnClick();
    void CancelBtnClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
};

extern TInsertBookmarkName *InsertBookmarkName;
