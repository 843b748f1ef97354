// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookRenderer.h"

#include "book/BookLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

// Paints from frame.topBlock downward, one block at a time, until y passes frame.height or the
// blocks run out; each block is laid out by bookLayout and drawn with its highlight ranges.
void BookRenderer::paint(QPainter &painter, BookLayout &bookLayout, const Frame &frame)
{
    const QPalette &pal = frame.palette;
    const QPalette::ColorGroup group = frame.group;
    painter.setPen(pal.color(group, QPalette::Text));
    const int blocks = bookLayout.blockCount();
    const int s = frame.selStart;
    // The other matches: the highlight a third of the way from the page.
    const QColor base = pal.color(group, QPalette::Base);
    const QColor strong = pal.color(QPalette::Active, QPalette::Highlight);
    // Each channel is mixed 35% of the way from the page colour to the highlight: with a base red
    // of 1.0 and a highlight red of 0.2, the result is 1.0 + (0.2 - 1.0) * 0.35 = 0.72.
    const QBrush light(QColor::fromRgbF(float(base.redF() + (strong.redF() - base.redF()) * 0.35),
                                        float(base.greenF() + (strong.greenF() - base.greenF()) * 0.35),
                                        float(base.blueF() + (strong.blueF() - base.blueF()) * 0.35)));
    const int e = frame.selEnd;
    // The top block's line topLine is placed at y = 0, so the lines above it fall off the top of
    // the page.
    qreal y = -bookLayout.layout(frame.topBlock)->lineAt(frame.topLine).y();
    for (int block = frame.topBlock; block < blocks && y < frame.height; ++block) {
        const QTextLayout *layout = bookLayout.layout(block);
        const int start = int(bookLayout.blockStart(block));
        const int end = int(bookLayout.blockEnd(block));
        QList<QTextLayout::FormatRange> ranges;
        // Each range is cut to this block's [start, end) and made relative to start. For a
        // selection of 90..130 on a block of 100..120, the range starts at 0 with length 20. A
        // range wholly outside the block is dropped.
        const auto addRange = [&](int from, int to, const QBrush &back, const QBrush &fore) {
            from = qMax(from, start);
            to = qMin(to, end);
            if (to <= from)
                return;
            QTextLayout::FormatRange range;
            range.start = from - start;
            range.length = to - from;
            range.format.setBackground(back);
            range.format.setForeground(fore);
            ranges.append(range);
        };
        // Later ranges paint over earlier ones: the selection, hidden in the page's colours while the
        // view has no focus, must not paint over the find bar's match.
        for (const auto &[matchStart, matchLength] : frame.matches)
            addRange(matchStart, matchStart + matchLength, light, pal.brush(group, QPalette::Text));
        if (e > s)
            addRange(s, e, pal.brush(group, QPalette::Highlight),
                     pal.brush(group, QPalette::HighlightedText));
        // The mark uses the Active colours, so it still shows without focus. It is added last, so
        // it paints over both the matches and the selection.
        if (frame.markLength > 0)
            addRange(frame.markStart, frame.markStart + frame.markLength,
                     pal.brush(QPalette::Active, QPalette::Highlight),
                     pal.brush(QPalette::Active, QPalette::HighlightedText));
        const QPointF origin(frame.leftMargin, y);
        layout->draw(&painter, origin, ranges, frame.clip);
        // A selected line break shows as a selected space after the line's last character.
        const bool breakSelected =
            end < frame.textLength && s <= end && e > end && bookLayout.blockStart(block + 1) == end + 1;
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        // The space is drawn only when the next block starts one past end, which means a real line
        // break. A long line cut into pieces starts its next block at end itself.
        if (breakSelected) {
            const qreal x = frame.leftMargin + last.cursorToX(end - start);
            const qreal width = QFontMetricsF(frame.font).horizontalAdvance(QLatin1Char(' '));
            painter.fillRect(QRectF(x, y + last.y(), width, last.height()),
                             pal.brush(group, QPalette::Highlight));
        }
        if (frame.caret >= start && frame.caret <= end)
            layout->drawCursor(&painter, origin, frame.caret - start, 1);
        // Lines are set from y = 0, so the block's height is its last line's y plus that line's
        // height.
        y += last.y() + last.height();
    }
}
