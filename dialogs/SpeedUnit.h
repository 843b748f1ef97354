// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/FixedDialog.h"

class QLabel;
class QPushButton;
class QScrollBar;

// Sets the speech speed with a horizontal scroll bar from 100 to 250 words per minute; the speed
// is read only from the thumb's place. The one instance is created at start-up and only hidden
// between showings. OK (or Enter) keeps the position the user chose; Cancel, Escape and the
// caption's close button put the bar back where it stood when the dialog opened, so a caller that
// reads the position afterwards keeps its old speed.
class TSpeedDialog : public FixedDialog
{
    Q_OBJECT

public:
    explicit TSpeedDialog(QWidget *parent = nullptr);

    QWidget *Bevel1 = nullptr;
    QLabel *SpeedLabel = nullptr;
    QScrollBar *ScrollBar = nullptr;
    QPushButton *OkBtnDialog = nullptr;
    QPushButton *CancelBtn = nullptr;

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int m_positionOnEntry = 0;
};
