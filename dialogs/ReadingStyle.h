// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookLayout.h"

#include <QDialog>

class QDoubleSpinBox;
class QSpinBox;

// Lets the reader set how the page is laid out: the margins at either side of the text, the line
// spacing and the longest line, in characters, beyond which the text column stays centred. It
// shows a style and hands back the one chosen; applying and keeping it is the caller's. Restore
// Defaults puts back the style the reader started with.
class ReadingStyleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReadingStyleDialog(QWidget *parent = nullptr);

    void setStyle(const BookLayout::PageStyle &style);
    BookLayout::PageStyle style() const;

    QSpinBox *marginBox() const { return m_margin; }
    QDoubleSpinBox *lineSpacingBox() const { return m_lineSpacing; }
    // Its least value stands for no limit.
    QSpinBox *lineLengthBox() const { return m_lineLength; }

private:
    QSpinBox *m_margin = nullptr;
    QDoubleSpinBox *m_lineSpacing = nullptr;
    QSpinBox *m_lineLength = nullptr;
};
