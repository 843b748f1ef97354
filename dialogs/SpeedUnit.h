// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QScrollBar;

// Sets the speech speed with a scroll bar from 100 to 250. Created once, hidden between showings.
class TSpeedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TSpeedDialog(QWidget *parent = nullptr);
    QScrollBar *ScrollBar = nullptr;
};

extern TSpeedDialog *SpeedDialog;
