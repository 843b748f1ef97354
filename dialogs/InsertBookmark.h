// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/FixedDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the note of a new bookmark. The one instance is created at start-up and only hidden
// between showings, so the edit box keeps the last text typed in it, whichever way the dialog
// ended. BookmarkName is the dialog's result: after a showing it holds the edit box's text, exactly
// as typed, when the user chose OK (or pressed Enter), and the empty text when the dialog ended in
// any other way (Cancel, Escape, the caption's close button, the window manager's close request).
class TInsertBookmarkName : public FixedDialog
{
    Q_OBJECT

public:
    explicit TInsertBookmarkName(QWidget *parent = nullptr);

    QString BookmarkName;

    QWidget *Bevel1 = nullptr;
    QLabel *BookMarkLabel = nullptr;
    QLineEdit *Edit = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    void OKBtnClick();
    void CancelBtnClick();

    // Every way of ending the dialog but OK comes here.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};
