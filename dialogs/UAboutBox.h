// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

// Shows the product name and version; shown without blocking the main window.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
    void OKButtonClick();
};

extern TAboutBox *AboutBox;
