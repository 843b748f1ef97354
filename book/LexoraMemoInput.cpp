// SPDX-License-Identifier: GPL-3.0-or-later
// TLexoraMemo: the caret, the keys and the mouse. The book is read, never edited: keys and the mouse
// move the caret and select, nothing more.
#include "book/LexoraMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWheelEvent>

namespace {

// Word characters are letters, digits, the underscore and the apostrophe, so "don't" is one word
// for double clicks and word moves.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('\'');
}

} // namespace

// The caret

void TLexoraMemo::restartBlink()
{
    // The caret is shown at once, so a move is visible even in the middle of a blink. The timer
    // toggles at half the system flash time, so one on-and-off cycle lasts a whole flash period.
    // Without focus, or with a flash time of zero or less, the timer is stopped and the caret is
    // left in its shown state.
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TLexoraMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TLexoraMemo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Stopping the blink is enough: paintEvent draws no caret without focus, whatever m_caretShown
    // holds.
    m_blink.stop();
    viewport()->update();
}

void TLexoraMemo::timerEvent(QTimerEvent *event)
{
    // Two timers share this handler, the caret's blink and the scroll while a drag is held outside
    // the view. A blink repaints only the caret's rectangle, widened by a pixel on each side.
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == m_scrollTimer.timerId()) {
        autoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TLexoraMemo::moveCaret(int position, bool keepAnchor)
{
    const int oldAnchor = m_anchor;
    const int oldPosition = m_position;
    // The caret is clamped into the text first. Without keepAnchor the selection collapses onto
    // it.
    m_position = clamp(position);
    if (!keepAnchor)
        m_anchor = m_position;
    // The view scrolls before the change is reported, and selectionChangedBy is given the old
    // anchor and position so it can tell what moved.
    ensureVisible(m_position);
    selectionChangedBy(oldAnchor, oldPosition);
}

int TLexoraMemo::verticalMove(int position, int lines)
{
    const LinePlace from = placeOf(position);
    const QTextLine line = m_layout.layout(from.block)->lineAt(from.line);
    // m_wantedX holds the x where a run of vertical moves began, so passing through a short line
    // and on comes back to the first column. It is taken only when it is -1, which keyPressEvent
    // sets for every other move.
    if (m_wantedX < 0)
        m_wantedX = line.cursorToX(position - int(m_layout.blockStart(from.block)));
    const LinePlace to = movedBy(from, lines);
    // movedBy could not move at all (Up on the first line, Down on the last): the caret goes to
    // the start or the end of the text instead.
    if (to == from)
        return lines > 0 ? textLength() : 0;
    return int(m_layout.blockStart(to.block)) +
           m_layout.layout(to.block)->lineAt(to.line).xToCursor(m_wantedX);
}

int TLexoraMemo::wordStart(int position) const
{
    const BookChars text = chars();
    // When the character before position is no word character, position itself is returned.
    while (position > 0 && isWordChar(text.at(position - 1)))
        --position;
    return position;
}

int TLexoraMemo::wordEnd(int position) const
{
    const BookChars text = chars();
    while (position < text.size() && isWordChar(text.at(position)))
        ++position;
    return position;
}

void TLexoraMemo::copySelection(QClipboard::Mode mode) const
{
    // An empty selection leaves both clipboards as they were.
    if (selLength() == 0)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Platforms without a selection clipboard get nothing for Selection mode.
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    QString text = selText();
    // Other programs expect line feeds.
    text.replace(BookText::LineBreakChar, QLatin1Char('\n'));
    clipboard->setText(text, mode);
}

void TLexoraMemo::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection(QClipboard::Clipboard);
        return;
    }
    if (event == QKeySequence::SelectAll) {
        setSelection(0, textLength());
        // Select All also fills the selection clipboard, as a Shift move or a mouse selection
        // does.
        copySelection(QClipboard::Selection);
        return;
    }
    const int len = textLength();
    const int p = m_position;
    const int s = selStart();
    const int e = s + selLength();
    // A page is one line fewer than the whole lines in view, so the last line of one page is still
    // shown on the next: with 20 lines in view a page is 19. It is at least 1.
    const int page = qMax(1, fullLinesInView() - 1);
    // The start and end, as text positions, of the screen line that holds position. The end >
    // start test keeps an empty wrapped line from ending before it starts.
    const auto lineOf = [this](int position) {
        const LinePlace place = placeOf(position);
        const QTextLine line = m_layout.layout(place.block)->lineAt(place.line);
        const int start = int(m_layout.blockStart(place.block)) + line.textStart();
        int end = start + line.textLength();
        // A wrapped line ends before the space it was broken at.
        if (place.line + 1 < m_layout.lineCount(place.block) && end > start)
            --end;
        return std::pair<int, int>(start, end);
    };
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    // Each movement key is paired with its Shift form. The first pair that either key matches
    // handles the event.
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
    };
    for (const Move &m : moves) {
        const bool select = event->matches(m.select);
        if (!select && !event->matches(m.move))
            continue;
        // Moves up and down keep to the column where they began; any other move ends that.
        const bool vertical =
            m.move == QKeySequence::MoveToNextLine || m.move == QKeySequence::MoveToPreviousLine ||
            m.move == QKeySequence::MoveToNextPage || m.move == QKeySequence::MoveToPreviousPage;
        if (!vertical)
            m_wantedX = -1;
        int to = p;
        switch (m.move) {
        case QKeySequence::MoveToNextChar:
            // Without Shift, Right on a selection collapses it to its end rather than stepping
            // past the caret, and Left collapses it to its start. With Shift the caret steps one
            // character within [0, len].
            to = !select && e > s ? e : qMin(p + 1, len);
            break;
        case QKeySequence::MoveToPreviousChar:
            to = !select && e > s ? s : qMax(p - 1, 0);
            break;
        case QKeySequence::MoveToNextWord:
            // The caret goes to the end of the current word, then over the non-word characters to
            // the start of the next. In "cat, dog" with the caret at 0: wordEnd gives 3, and
            // skipping ", " gives 5.
            to = wordEnd(p);
            while (to < len && !isWordChar(chars().at(to)))
                ++to;
            break;
        case QKeySequence::MoveToPreviousWord:
            to = p;
            // The caret first goes back over non-word characters, then to the start of the word
            // before them.
            while (to > 0 && !isWordChar(chars().at(to - 1)))
                --to;
            to = wordStart(to);
            break;
        case QKeySequence::MoveToNextLine:
            to = verticalMove(p, 1);
            break;
        case QKeySequence::MoveToPreviousLine:
            to = verticalMove(p, -1);
            break;
        case QKeySequence::MoveToNextPage:
        case QKeySequence::MoveToPreviousPage: {
            const int lines = m.move == QKeySequence::MoveToNextPage ? page : -page;
            to = verticalMove(p, lines);
            // The caret and the top move by the same number of lines, so the caret keeps its place
            // on the screen. setTop stops the top at the last full page.
            setTop(movedBy(m_top, lines));
            break;
        }
        case QKeySequence::MoveToStartOfLine:
            to = lineOf(p).first;
            break;
        case QKeySequence::MoveToEndOfLine:
            to = lineOf(p).second;
            break;
        case QKeySequence::MoveToStartOfDocument:
            to = 0;
            break;
        case QKeySequence::MoveToEndOfDocument:
            to = len;
            break;
        default:
            break;
        }
        // Shift keeps the anchor. A Shift move also puts the new selection in the selection
        // clipboard.
        moveCaret(to, select);
        if (select)
            copySelection(QClipboard::Selection);
        return;
    }
    // Nothing else is the view's: the book is not edited by the keyboard, and other keys go on to
    // the window's shortcuts.
    event->ignore();
}

// The mouse

void TLexoraMemo::mousePressEvent(QMouseEvent *event)
{
    // Only the left button selects. Other presses are ignored.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    // autoScroll reads m_lastMouse. Clearing m_dragWord makes a following drag grow by characters.
    m_lastMouse = point;
    m_dragWord = {-1, -1};
    if (point.x() < SelectionMargin) {
        // A click in the margin selects the line beside it, with its break.
        const auto [start, end] = screenLineAt(positionAt(point));
        // With Shift the selection runs from the existing anchor to the end of the clicked line.
        // That end is the next line's start, so the line break is included.
        setSelection(event->modifiers() & Qt::ShiftModifier ? m_anchor : start, end);
    } else {
        moveCaret(positionAt(point), event->modifiers() & Qt::ShiftModifier);
    }
    // mouseMoveEvent extends the selection only while m_dragging is set.
    m_dragging = true;
}

void TLexoraMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int at = positionAt(event->position().toPoint());
    const int start = wordStart(at);
    const int end = wordEnd(at);
    // A double click on a non-word character selects nothing. The drag still starts, and it grows
    // by characters from where the press put the caret.
    if (end > start) {
        setSelection(start, end);
        // The word is kept so a drag that follows grows by whole words and never loses it.
        m_dragWord = {start, end};
        copySelection(QClipboard::Selection);
    }
    m_dragging = true;
}

void TLexoraMemo::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no drag under way, or with the left button already up, change nothing.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastMouse = event->position().toPoint();
    // Above or below the view, a 50 ms timer keeps scrolling while the mouse stays still. Back
    // inside the view, the timer stops. This move is applied at once as well.
    const bool outside = m_lastMouse.y() < 0 || m_lastMouse.y() >= viewport()->height();
    if (outside && !m_scrollTimer.isActive())
        m_scrollTimer.start(50, this);
    else if (!outside)
        m_scrollTimer.stop();
    autoScroll();
}

void TLexoraMemo::autoScroll()
{
    // Each call scrolls one line toward the mouse. The point is then held within the view's
    // height, so the selection ends on the top or the bottom line shown.
    if (m_lastMouse.y() < 0)
        setTop(movedBy(m_top, -1));
    else if (m_lastMouse.y() >= viewport()->height())
        setTop(movedBy(m_top, 1));
    const QPoint inside(m_lastMouse.x(), qBound(0, m_lastMouse.y(), viewport()->height() - 1));
    const int at = positionAt(inside);
    if (m_dragWord.first >= 0) {
        // A drag that began with a double click grows by whole words and always keeps that word.
        const auto [wordStarts, wordEnds] = m_dragWord;
        // Before the word, the anchor is the word's end and the caret the start of the word under
        // the mouse. After it, the anchor is the word's start and the caret the end of the word
        // under the mouse, never short of the first word's end. With the word [10, 15) and the
        // mouse inside a word [0, 5), the selection is (15, 0).
        if (at < wordStarts)
            setSelection(wordEnds, wordStart(at));
        else
            setSelection(wordStarts, qMax(wordEnds, wordEnd(at)));
        // This keeps the caret's end in view, as moveCaret does in the other branch.
        ensureVisible(m_position);
        return;
    }
    moveCaret(at, true);
}

void TLexoraMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The release ends the drag and its scroll timer, then puts the final selection in the
    // selection clipboard.
    m_dragging = false;
    m_scrollTimer.stop();
    copySelection(QClipboard::Selection);
}

void TLexoraMemo::wheelEvent(QWheelEvent *event)
{
    // The vertical angle is in eighths of a degree: one wheel notch is 120.
    const int delta = event->angleDelta().y();
    // The view's own Ctrl+wheel zoom would change the font without the height the settings store.
    if (event->modifiers() & Qt::ControlModifier) {
        // Every event with a nonzero delta zooms by one step, however large the delta. The event
        // is accepted even with no delta, so the base class never zooms.
        if (delta != 0)
            zoomBy(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    // A purely horizontal turn is passed on.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A touchpad sends many small steps: they add up to lines as a wheel's notches do.
    m_wheelEighths += delta * QApplication::wheelScrollLines();
    // With 3 lines a notch, one notch gives 360, that is 3 lines. A touchpad step of 40 gives 120,
    // that is 1 line. The remainder keeps its sign, so turning back cancels what has built up.
    // Turning away from the reader gives a positive delta and moves the top up.
    const int lines = m_wheelEighths / 120;
    m_wheelEighths %= 120;
    if (lines != 0) {
        setTop(movedBy(m_top, -lines));
        // The caret follows to the top when it has scrolled out of view and nothing is selected.
        followPage();
    }
    event->accept();
}

void TLexoraMemo::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu set by the owner replaces the built-in one.
    if (m_popupMenu) {
        m_popupMenu->popup(event->globalPos());
        return;
    }
    auto *menu = new QMenu(this);
    // The built-in menu deletes itself on close. Its Copy is disabled without a selection, and its
    // Select All does not fill the selection clipboard.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(tr("&Copy"), this, [this] { copySelection(QClipboard::Clipboard); });
    copy->setEnabled(selLength() > 0);
    menu->addAction(tr("Select All"), this, [this] { setSelection(0, textLength()); });
    menu->popup(event->globalPos());
}
