// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/LexoraMemoAccessible.h"

#include "book/LexoraMemo.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

namespace {

// The store breaks lines with CR; tools expect '\n'. One character for one keeps every offset.
QString withToolLineBreaks(QString text)
{
    return text.replace(u'\r', u'\n');
}

// Most plain-text books break their lines by hand inside paragraphs; for the sentence rules such a
// break is a space, so a sentence runs on over it, and only a blank line ends a paragraph.
void joinWrappedLines(QString &piece)
{
    const qsizetype n = piece.size();
    for (qsizetype i = 0; i < n; ++i)
        if (piece[i] == u'\r' && (i == 0 || piece[i - 1] != u'\r') && (i + 1 == n || piece[i + 1] != u'\r'))
            piece[i] = u' ';
}

enum class Side { Before, At, After };

// An item of text as offsets; -1 for both when there is none.
struct Span {
    int start = -1;
    int end = -1;
};

// Words, sentences and characters are found in a piece copied out around the offset. A book is
// tens of megabytes and a screen reader asks for a word at every caret move, so the piece starts
// small and grows only while the item found runs into a cut edge of it, up to a limit past which
// an item (a "word" of a quarter million letters) is reported as far as the piece reaches.
constexpr int FirstRadius = 1024;
constexpr int LastRadius = 256 * 1024;

bool isItemEdge(const QTextBoundaryFinder &finder)
{
    return finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
}

// The last item edge at or before pos; the text's ends count as edges.
int edgeAtOrBefore(QTextBoundaryFinder &finder, int pos)
{
    finder.setPosition(pos);
    while (pos > 0 && !(finder.isAtBoundary() && isItemEdge(finder)))
        pos = std::max(0, int(finder.toPreviousBoundary()));
    return pos;
}

// The first item edge after pos, or the text's end.
int edgeAfter(QTextBoundaryFinder &finder, int pos, int length)
{
    finder.setPosition(pos);
    for (;;) {
        pos = int(finder.toNextBoundary());
        if (pos < 0 || pos >= length)
            return length;
        if (isItemEdge(finder))
            return pos;
    }
}

struct PieceResult {
    Span span;
    // Whether the search reached the piece's first or last position, where a cut piece may have
    // made an edge the whole text does not have.
    bool reachedStart = false;
    bool reachedEnd = false;
};

// Items alternate with what lies between them (a word, then the spaces after it), and the item
// before or after is the neighbour of the one at the offset, so that walking by "after" visits the
// whole text once. At the very end there is no character, but the last word or sentence is still
// the one the caret stands at.
PieceResult itemInPiece(QTextBoundaryFinder::BoundaryType type, const QString &piece, int offset, Side side)
{
    const int length = int(piece.size());
    QTextBoundaryFinder finder(type, piece);
    PieceResult result;
    const auto note = [&](int pos) {
        result.reachedStart |= pos == 0;
        result.reachedEnd |= pos == length;
    };

    int atStart = offset;
    int atEnd = offset;
    if (offset < length || type != QTextBoundaryFinder::Grapheme) {
        atStart = edgeAtOrBefore(finder, offset < length ? offset : offset - 1);
        atEnd = edgeAfter(finder, atStart, length);
    }
    note(atStart);
    note(atEnd);

    switch (side) {
    case Side::At:
        if (atStart < atEnd)
            result.span = {atStart, atEnd};
        break;
    case Side::Before:
        if (atStart > 0) {
            result.span = {edgeAtOrBefore(finder, atStart - 1), atStart};
            note(result.span.start);
        }
        break;
    case Side::After:
        if (atEnd < length) {
            result.span = {atEnd, edgeAfter(finder, atEnd, length)};
            note(result.span.end);
        }
        break;
    }
    return result;
}

class TLexoraMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TLexoraMemoAccessible(TLexoraMemo *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // A read-only text edit's states: screen readers then offer caret browsing and reading by line.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Value:
            // A text edit's value is its whole text; a screen reader reads a book through the text
            // interface instead, and a book's worth of value would cross the bus at every change.
            return {};
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    int characterCount() const override { return view()->textLength(); }

    QString text(int startOffset, int endOffset) const override
    {
        const int start = std::clamp(startOffset, 0, characterCount());
        const int end = std::clamp(endOffset, start, characterCount());
        return withToolLineBreaks(view()->chars().mid(start, end - start));
    }

    int cursorPosition() const override { return view()->caretPosition(); }

    void setCursorPosition(int position) override
    {
        view()->setSelection(position, position);
        view()->ensureVisible(view()->caretPosition());
    }

    int selectionCount() const override { return view()->selLength() > 0 ? 1 : 0; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || view()->selLength() == 0)
            return;
        *startOffset = view()->selStart();
        *endOffset = view()->selStart() + view()->selLength();
    }

    // The view has one selection; adding one replaces it, as in Qt's own text edits.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0 && view()->selLength() > 0)
            view()->setSelection(view()->caretPosition(), view()->caretPosition());
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        view()->setSelection(startOffset, endOffset);
        view()->ensureVisible(view()->caretPosition());
    }

    // The box of the character's glyph, as wide as the text advances over it, so that a magnifier
    // or a flat review shows the letter itself. A line break and the text's end have no glyph:
    // they get a space's width where the caret stands.
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset > characterCount())
            return {};
        const QRect cell = view()->positionRect(offset);
        if (cell.isEmpty())
            return {};
        int width = 0;
        if (offset < characterCount()) {
            const int next = offset + characterLength(offset);
            const QRect after = view()->positionRect(next);
            // The next character on the same line says where this one ends, justified or kerned.
            if (!after.isEmpty() && after.top() == cell.top() && after.left() > cell.left())
                width = after.left() - cell.left();
            else if (const QString glyph = text(offset, next); glyph != QLatin1String("\n"))
                width = view()->fontMetrics().horizontalAdvance(glyph);
        }
        if (width <= 0)
            width = std::max(1, view()->fontMetrics().horizontalAdvance(u' '));
        const QRect box(cell.left(), cell.top(), width, cell.height());
        return {view()->viewport()->mapToGlobal(box.topLeft()), box.size()};
    }

    // The character whose box holds the point, as characterRect gives them.
    int offsetAtPoint(const QPoint &point) const override
    {
        const QWidget *viewport = view()->viewport();
        const QPoint local = viewport->mapFromGlobal(point);
        if (!viewport->rect().contains(local))
            return -1;
        // The view answers with the nearest place between two characters, which for a point in
        // the right half of a letter is after it.
        const int nearest = view()->positionAt(local);
        if (nearest > 0 && !characterRect(nearest).contains(point) &&
            characterRect(nearest - 1).contains(point))
            return nearest - 1;
        return nearest;
    }

    // The end first, then the start: a range taller than the view shows its beginning.
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        view()->ensureVisible(std::clamp(endIndex, 0, characterCount()));
        view()->ensureVisible(std::clamp(startIndex, 0, characterCount()));
    }

    // The book is shown in one font and colour: one run without attributes covers it.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        offset = resolved(offset);
        if (offset < 0 || offset > characterCount()) {
            *startOffset = *endOffset = -1;
        } else {
            *startOffset = 0;
            *endOffset = characterCount();
        }
        return {};
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override
    {
        return textBy(Side::Before, offset, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return textBy(Side::At, offset, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override
    {
        return textBy(Side::After, offset, boundaryType, startOffset, endOffset);
    }

private:
    TLexoraMemo *view() const { return static_cast<TLexoraMemo *>(widget()); }

    // Two for a character outside the Basic Multilingual Plane, one for any other.
    int characterLength(int offset) const
    {
        const QString here = view()->chars().mid(offset, 2);
        return here.size() == 2 && here[0].isHighSurrogate() && here[1].isLowSurrogate() ? 2 : 1;
    }

    // Tools pass -1 for the end of the text and -2 for the caret.
    int resolved(int offset) const
    {
        if (offset == -1)
            return characterCount();
        if (offset == -2)
            return cursorPosition();
        return offset;
    }

    QString textBy(Side side, int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                   int *endOffset) const
    {
        offset = resolved(offset);
        Span span;
        if (characterCount() > 0 && offset >= 0 && offset <= characterCount()) {
            switch (boundaryType) {
            case QAccessible::CharBoundary:
                span = itemAround(QTextBoundaryFinder::Grapheme, offset, side);
                break;
            case QAccessible::WordBoundary:
                span = itemAround(QTextBoundaryFinder::Word, offset, side);
                break;
            case QAccessible::SentenceBoundary:
                span = itemAround(QTextBoundaryFinder::Sentence, offset, side);
                break;
            case QAccessible::LineBoundary:
                span = screenLineAround(offset, side);
                break;
            case QAccessible::ParagraphBoundary:
                span = lineAround(offset, side);
                break;
            case QAccessible::NoBoundary:
                // All of the text is what the tool asked for; there is nothing before or after it.
                if (side == Side::At)
                    span = {0, characterCount()};
                break;
            }
        }
        *startOffset = span.start;
        *endOffset = span.end;
        return span.start < 0 ? QString() : text(span.start, span.end);
    }

    Span itemAround(QTextBoundaryFinder::BoundaryType type, int offset, Side side) const
    {
        const int count = characterCount();
        for (int radius = FirstRadius;; radius *= 4) {
            const int from = std::max(0, offset - radius);
            const int to = int(std::min(qint64(count), qint64(offset) + radius));
            QString piece = view()->chars().mid(from, to - from);
            if (type == QTextBoundaryFinder::Sentence)
                joinWrappedLines(piece);
            const PieceResult found = itemInPiece(type, piece, offset - from, side);
            const bool cutInto = (from > 0 && found.reachedStart) || (to < count && found.reachedEnd);
            if (!cutInto || radius >= LastRadius) {
                if (found.span.start < 0)
                    return {};
                return {from + found.span.start, from + found.span.end};
            }
        }
    }

    // A line is a line as the screen shows it, so that a tool reading line by line follows the
    // reader's eye; the view lays out only that line's block to find it.
    Span screenLineAround(int offset, Side side) const
    {
        auto [start, end] = view()->screenLineAt(offset);
        if (side == Side::Before) {
            if (start == 0)
                return {};
            std::tie(start, end) = view()->screenLineAt(start - 1);
        } else if (side == Side::After) {
            if (end >= characterCount())
                return {};
            std::tie(start, end) = view()->screenLineAt(end);
        }
        return {start, end};
    }

    // A paragraph is the text between two line breaks, with the break that ends it, as a text
    // edit's; the store's line index finds it without reading the text.
    Span lineAround(int offset, Side side) const
    {
        const TextStore &store = view()->store();
        qsizetype line = store.lineAt(offset);
        if (side == Side::Before) {
            if (line == 0)
                return {};
            --line;
        } else if (side == Side::After) {
            if (line + 1 >= store.lineCount())
                return {};
            ++line;
        }
        const qsizetype end = line + 1 < store.lineCount() ? store.lineEnd(line) + 1 : store.lineEnd(line);
        return {int(store.lineStart(line)), int(end)};
    }
};

// What assistive technology is told of a view's caret, selection and text. The reading chain
// and the program's own operations move the caret and the selection several times in one go (a
// spoken piece is selected from the caret in steps), and a screen reader speaks at every event it
// gets: the news is held until control returns to the event loop, and then only what differs from
// what was last told goes out, the text first, then the caret, then the selection. A caret that
// moves with nothing selected before or after changes no selection.
class ViewNews : public QObject
{
public:
    explicit ViewNews(TLexoraMemo *view) : QObject(view), m_view(view) { remember(); }

    void noteMove() { sendSoon(); }
    void noteTextReplaced()
    {
        m_textReplaced = true;
        sendSoon();
    }

private:
    void sendSoon()
    {
        if (m_sendPending)
            return;
        m_sendPending = true;
        QMetaObject::invokeMethod(this, &ViewNews::send, Qt::QueuedConnection);
    }

    void remember()
    {
        m_caret = m_view->caretPosition();
        m_selStart = m_view->selStart();
        m_selEnd = m_view->selStart() + m_view->selLength();
    }

    void send()
    {
        m_sendPending = false;
        const int oldCaret = m_caret;
        const int oldStart = m_selStart;
        const int oldEnd = m_selEnd;
        const bool textReplaced = std::exchange(m_textReplaced, false);
        remember();
        if (!QAccessible::isActive())
            return;
        if (textReplaced) {
            // The view does not say what it replaced, and the texts removed and inserted would be
            // whole books when one is opened. Left empty, the event still tells tools that ask for
            // the text again on any change; over AT-SPI it sends nothing, and the caret event that
            // follows a new text makes a screen reader read at the caret.
            QAccessibleTextUpdateEvent event(m_view, 0, QString(), QString());
            event.setCursorPosition(m_caret);
            QAccessible::updateAccessibility(&event);
        }
        if (textReplaced || m_caret != oldCaret) {
            QAccessibleTextCursorEvent event(m_view, m_caret);
            QAccessible::updateAccessibility(&event);
        }
        const bool anySelection = m_selEnd > m_selStart || oldEnd > oldStart;
        if (anySelection && (m_selStart != oldStart || m_selEnd != oldEnd)) {
            QAccessibleTextSelectionEvent event(m_view, m_selStart, m_selEnd);
            event.setCursorPosition(m_caret);
            QAccessible::updateAccessibility(&event);
        }
    }

    TLexoraMemo *m_view;
    int m_caret = 0;
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_textReplaced = false;
    bool m_sendPending = false;
};

QAccessibleInterface *lexoraMemoInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("TLexoraMemo"))
        if (auto *view = qobject_cast<TLexoraMemo *>(object))
            return new TLexoraMemoAccessible(view);
    return nullptr;
}

} // namespace

void installLexoraMemoAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(lexoraMemoInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void LexoraMemoAccessibility::watch(TLexoraMemo *view)
{
    installLexoraMemoAccessibility();
    auto *news = new ViewNews(view);
    QObject::connect(view, &TLexoraMemo::cursorPositionChanged, news, &ViewNews::noteMove);
    QObject::connect(view, &TLexoraMemo::selectionChanged, news, &ViewNews::noteMove);
    QObject::connect(view, &TLexoraMemo::textChanged, news, &ViewNews::noteTextReplaced);
}
