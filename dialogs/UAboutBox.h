// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/FixedDialog.h"

class QFrame;
class QLabel;
class QPushButton;

// Shows the program's icon, product name, version and the speech engine it speaks with. It does
// not block the main window: the one instance is created at start-up, shown and brought to the
// front by the About command, and only hidden by OK, Enter or the caption's close button. It has
// no cancel button, so Escape leaves it open.
class TAboutBox : public FixedDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *Panel = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *NameLabel = nullptr;
    QLabel *VersionLabel = nullptr;
    QLabel *EngineCaption = nullptr;
    QLabel *EngineLabel = nullptr;
    QPushButton *OKButton = nullptr;

    void OKButtonClick();

    // The engine the reading aloud speaks with, as the third pair of labels shows it.
    static QString speechEngineText();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
