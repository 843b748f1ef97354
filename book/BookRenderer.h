// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QVector>
#include <utility>

class BookLayout;
class QPainter;

// Paints the screen lines of a book's layout from a given top line down: the text, the selection
// (a selected line break as a selected space after the line's last character), the find bar's mark
// and the caret. It holds no state; the view says what to paint in a Frame.
class BookRenderer
{
public:
    struct Frame {
        int topBlock = 0;
        int topLine = 0;
        int selStart = 0;
        int selEnd = 0;
        int markStart = -1;
        int markLength = 0;
        // Other matches of the find bar on the page, each as a start and a length: marked lightly.
        QVector<std::pair<int, int>> matches;
        int caret = -1; // -1: no caret shown
        int textLength = 0;
        int height = 0; // of the page; nothing below it is painted
        qreal leftMargin = 0;
        QRect clip; // what needs painting
        QPalette palette;
        // Without the focus the inactive colours apply, in which the selection is hidden.
        QPalette::ColorGroup group = QPalette::Active;
        QFont font;
    };
    static void paint(QPainter &painter, BookLayout &layout, const Frame &frame);
};
