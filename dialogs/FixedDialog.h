// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QWidget;

// The frame every small window of the program shares: a fixed client size, a caption with a close
// button but no minimise or maximise button, the platform's default UI font, and a place in the
// middle of the screen each time the window opens. Closing only hides the window, so what it shows
// survives to its next showing; Qt gives the focus back to the control that last had it.
class FixedDialog : public QDialog
{
    Q_OBJECT

public:
    FixedDialog(const QString &caption, QSize clientSize, QWidget *parent = nullptr);

    void setVisible(bool visible) override;

protected:
    // Places a label at x, y with the given size, grown to its text where the UI font needs more
    // room than the size allows, so that no caption is ever cut.
    static void placeLabel(QLabel *label, int x, int y, int width, int height);
    // An etched frame drawn behind the controls that follow it.
    static QWidget *addBevel(QWidget *parent, const QRect &geometry);

private:
    void moveToScreenCentre();
};
