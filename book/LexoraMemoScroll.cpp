// SPDX-License-Identifier: GPL-3.0-or-later
// TLexoraMemo: the lines on the screen, scrolling, and the page painted from the top line down.
#include "book/BookRenderer.h"
#include "book/LexoraMemo.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <climits>

namespace {

// A text of no more blocks and characters than this has its scroll bar count screen lines, so a
// book of a few long lines still scrolls smoothly by its bar; a larger one counts blocks and never
// lays out what is not seen.
constexpr int LineUnitBlocks = 1000;
// 256 × 1024 = 262144 characters.
constexpr qsizetype LineUnitChars = qsizetype(256) * 1024;

// A block's height is the bottom of its last line. The layout is taken to have at least one line.
qreal blockHeight(const QTextLayout *layout)
{
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.y() + last.height();
}

} // namespace

// A position that lies in no line of its block, such as the block's end, is given the block's last
// line.
TLexoraMemo::LinePlace TLexoraMemo::placeOf(int position) const
{
    const int block = m_layout.blockAt(position);
    const auto offset = int(position - m_layout.blockStart(block));
    const QTextLayout *layout = m_layout.layout(block);
    const QTextLine line = layout->lineForTextPosition(offset);
    return {block, line.isValid() ? line.lineNumber() : layout->lineCount() - 1};
}

int TLexoraMemo::lineStartPosition(LinePlace place) const
{
    return int(m_layout.blockStart(place.block)) +
           m_layout.layout(place.block)->lineAt(place.line).textStart();
}

// Moves n screen lines across blocks, stopping at the first or the last line of the text. With
// blocks of 3 and 2 lines, {0, 1} moved by 3: the first block holds only one more line, so 2 lines
// are used up there and the move lands on {1, 0}. One more line then gives {1, 1}.
TLexoraMemo::LinePlace TLexoraMemo::movedBy(LinePlace place, int n) const
{
    const int blocks = m_layout.blockCount();
    while (n > 0) {
        const int count = m_layout.lineCount(place.block);
        if (place.line + n < count) {
            place.line += n;
            break;
        }
        if (place.block + 1 >= blocks) {
            place.line = count - 1;
            break;
        }
        n -= count - place.line;
        ++place.block;
        place.line = 0;
    }
    while (n < 0) {
        if (place.line + n >= 0) {
            place.line += n;
            break;
        }
        if (place.block == 0) {
            place.line = 0;
            break;
        }
        // Stepping into the previous block's last line uses up place.line + 1 lines.
        n += place.line + 1;
        --place.block;
        place.line = m_layout.lineCount(place.block) - 1;
    }
    return place;
}

// Expects a not to be after b. Once the count passes limit, no more whole blocks are added: the
// result is exact up to limit, and above it only some number greater than limit.
int TLexoraMemo::linesBetween(LinePlace a, LinePlace b, int limit) const
{
    if (a.block == b.block)
        return b.line - a.line;
    int count = m_layout.lineCount(a.block) - a.line;
    for (int block = a.block + 1; block < b.block && count <= limit; ++block)
        count += m_layout.lineCount(block);
    return count + b.line;
}

int TLexoraMemo::fullLinesInView() const
{
    // Whole lines at the layout's line height, at least 1. The height is taken as at least 1 so
    // the division never is by zero.
    return qMax(1, int(viewport()->height() / qMax<qreal>(1, m_layout.lineHeight())));
}

TLexoraMemo::LinePlace TLexoraMemo::lastTop() const
{
    // The highest top that still shows the text's last line at the bottom of the view. It is
    // cached in m_lastTop until relayout resets it.
    if (!m_lastTop) {
        const int last = m_layout.blockCount() - 1;
        m_lastTop = movedBy({last, m_layout.lineCount(last) - 1}, -(fullLinesInView() - 1));
    }
    return *m_lastTop;
}

int TLexoraMemo::scrollValueOf(LinePlace place) const
{
    // With prefix sums the scroll value is a screen-line number: m_linePrefix[b] is the number of
    // lines before block b. Without them it is the block number, and the line is dropped.
    return m_linePrefix.empty() ? place.block : m_linePrefix[size_t(place.block)] + place.line;
}

TLexoraMemo::LinePlace TLexoraMemo::placeOfScrollValue(int value) const
{
    if (m_linePrefix.empty())
        return {value, 0};
    // The search leaves out the last entry, so values past the total land in the last block. With
    // prefix {0, 3, 5}, value 3 gives {1, 0} and value 4 gives {1, 1}.
    const auto it = std::upper_bound(m_linePrefix.begin(), m_linePrefix.end() - 1, value);
    const int block = int(it - m_linePrefix.begin()) - 1;
    return {block, value - m_linePrefix[size_t(block)]};
}

void TLexoraMemo::setTop(LinePlace place)
{
    // The top is clamped to a real block and line, then to lastTop. It is repainted only when it
    // changes, but the bar is synced every time, since a relayout may have changed its range.
    place.block = qBound(0, place.block, m_layout.blockCount() - 1);
    place.line = qBound(0, place.line, m_layout.lineCount(place.block) - 1);
    const LinePlace last = lastTop();
    if (last < place)
        place = last;
    if (!(place == m_top)) {
        m_top = place;
        viewport()->update();
    }
    syncScrollBar();
}

void TLexoraMemo::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // setValue calls scrollContentsBy. The flag keeps that call from being taken as the reader's
    // scroll.
    m_syncingScrollBar = true;
    bar->setRange(0, scrollValueOf(lastTop()));
    bar->setPageStep(m_linePrefix.empty() ? qMax(1, fullLinesInView() / 2) : fullLinesInView());
    bar->setSingleStep(1);
    bar->setValue(scrollValueOf(m_top));
    m_syncingScrollBar = false;
}

void TLexoraMemo::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    LinePlace place = placeOfScrollValue(verticalScrollBar()->value());
    const LinePlace last = lastTop();
    if (last < place)
        place = last;
    // m_top is set directly, so nothing here writes back to the bar while it is being moved.
    m_top = place;
    viewport()->update();
    followPage();
}

void TLexoraMemo::followPage()
{
    // A selection is the reader's (or the piece being read aloud): it stays where it is.
    if (selLength() > 0 || textLength() == 0)
        return;
    // The rectangle is empty when the caret's line is off the screen. The caret's whole line must
    // end above the bottom of the view.
    const QRect caret = positionRect(m_position);
    if (!caret.isEmpty() && caret.bottom() < viewport()->height())
        return;
    const int oldPosition = m_position;
    // Nothing was selected, so the old anchor and position were the same, and the same value is
    // passed for both.
    m_position = m_anchor = topPosition();
    m_wantedX = -1;
    selectionChangedBy(oldPosition, oldPosition);
}

void TLexoraMemo::relayout()
{
    // The layout is redone at the view's width, the cached last top is dropped, and prefix sums
    // are built only for a small text. Blocks of 2, 1 and 4 lines give {0, 2, 3, 7}.
    m_layout.setPage(viewport()->width(), SelectionMargin);
    m_lastTop.reset();
    m_linePrefix.clear();
    const int blocks = m_layout.blockCount();
    if (blocks <= LineUnitBlocks && store().size() <= LineUnitChars) {
        m_linePrefix.resize(size_t(blocks) + 1, 0);
        for (int b = 0; b < blocks; ++b)
            m_linePrefix[size_t(b) + 1] = m_linePrefix[size_t(b)] + m_layout.lineCount(b);
    }
    // The old top is clamped against the new layout, and the bar is synced.
    setTop(m_top);
    viewport()->update();
}

void TLexoraMemo::relayoutKeepingTop(const std::function<void()> &change)
{
    // The text at the top stays at the top, whatever the change makes of the lines.
    const int top = topPosition();
    change();
    // m_top is set directly, and relayout's setTop then clamps it.
    m_top = placeOf(top);
    relayout();
}

int TLexoraMemo::lineTop(LinePlace place) const
{
    // The line's y in the view: INT_MIN above the top line, INT_MAX at or below the bottom. The
    // walk stops at the view's height, so it costs at most one screen of blocks. y starts at minus
    // the top line's offset within its block.
    if (place < m_top)
        return INT_MIN;
    const int height = viewport()->height();
    qreal y = -m_layout.layout(m_top.block)->lineAt(m_top.line).y();
    for (int block = m_top.block; block < place.block; ++block) {
        y += blockHeight(m_layout.layout(block));
        if (y >= height)
            return INT_MAX;
    }
    y += m_layout.layout(place.block)->lineAt(place.line).y();
    return y >= height ? INT_MAX : int(y);
}

int TLexoraMemo::topPosition() const
{
    return lineStartPosition(m_top);
}

std::pair<int, int> TLexoraMemo::screenLineAt(int position) const
{
    const LinePlace place = placeOf(clamp(position));
    const LinePlace next = movedBy(place, 1);
    // [start of the line, start of the next): the break is included, and the text's last line ends
    // at textLength().
    return {lineStartPosition(place), next == place ? textLength() : lineStartPosition(next)};
}

QRect TLexoraMemo::positionRect(int position) const
{
    position = clamp(position);
    const LinePlace place = placeOf(position);
    const int y = lineTop(place);
    if (y == INT_MIN || y == INT_MAX)
        return {};
    const QTextLine line = m_layout.layout(place.block)->lineAt(place.line);
    const qreal x = line.cursorToX(position - int(m_layout.blockStart(place.block)));
    // A caret rectangle one pixel wide and one line high, with x measured from the left of the
    // text column.
    return {int(m_layout.columnLeft() + x), y, 1, qCeil(line.height())};
}

int TLexoraMemo::positionAt(QPoint point) const
{
    const int blocks = m_layout.blockCount();
    // Blocks are walked down from the top line. A point below the last block falls into that
    // block's last line, and a line's x is taken from the left of the text column.
    qreal y = -m_layout.layout(m_top.block)->lineAt(m_top.line).y();
    for (int block = m_top.block; block < blocks; ++block) {
        const QTextLayout *layout = m_layout.layout(block);
        const qreal height = blockHeight(layout);
        if (point.y() < y + height || block + 1 == blocks) {
            int n = 0;
            while (n + 1 < layout->lineCount() &&
                   point.y() >= y + layout->lineAt(n).y() + layout->lineAt(n).height())
                ++n;
            const int offset = layout->lineAt(n).xToCursor(point.x() - m_layout.columnLeft());
            return int(m_layout.blockStart(block)) + offset;
        }
        y += height;
    }
    // Reached only when the top block is not below the block count.
    return textLength();
}

void TLexoraMemo::ensureVisible(int position)
{
    const LinePlace place = placeOf(clamp(position));
    if (place < m_top) {
        setTop(place);
        return;
    }
    const int n = fullLinesInView();
    // Above the top, the place becomes the top. At n lines or more below it, the view scrolls so
    // the place is its bottom line. The block test settles a far jump without counting lines. With
    // n = 20, a place 25 lines down puts the top 19 lines above it.
    if (place.block - m_top.block > n + 1 || linesBetween(m_top, place, n) >= n)
        setTop(movedBy(place, -(n - 1)));
}

void TLexoraMemo::centerCursor()
{
    // The top goes half a view's lines above the caret's line.
    setTop(movedBy(placeOf(m_position), -(fullLinesInView() / 2)));
}

// Painting

void TLexoraMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    BookRenderer::Frame frame;
    frame.topBlock = m_top.block;
    frame.topLine = m_top.line;
    frame.selStart = selStart();
    frame.selEnd = frame.selStart + selLength();
    frame.markStart = m_markStart;
    frame.markLength = m_markLength;
    // The match finder is asked only for the visible range, from the top line's start to the end
    // of the bottom screen line. Its answer is kept in m_pageMatches.
    if (m_matchFinder) {
        const int bottom = positionAt(QPoint(0, viewport()->height() - 1));
        m_pageMatches = m_matchFinder(topPosition(), screenLineAt(bottom).second);
        frame.matches = m_pageMatches;
    }
    // -1 tells the renderer to draw no caret: the blink has it hidden, or the view has no focus.
    frame.caret = m_caretShown && hasFocus() ? m_position : -1;
    frame.textLength = textLength();
    frame.height = viewport()->height();
    frame.leftMargin = m_layout.columnLeft();
    frame.clip = event->rect();
    frame.palette = palette();
    frame.group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    frame.font = font();
    BookRenderer::paint(painter, m_layout, frame);
}
