// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookDocument.h"
#include "book/BookLayout.h"
#include "book/BookText.h"
#include "book/TextStore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QTextOption>
#include <QVector>
#include <functional>
#include <optional>
#include <vector>

// The book text view: shows the book its BookDocument holds and offers the text control's
// operations by text position (selection, caret, CharsAt, the search). The text is held once, in the
// document's TextStore, and only the paragraphs on the screen are laid out (BookLayout), so a book
// of tens of megabytes opens and scrolls as fast as a short one. A text position counts one per
// character and one per line break; text read out of the view gives a CR (code 13) for every line
// break.
//
// Where the members live: loading, the control operations and fonts in book/LexoraMemo.cpp; the
// lines on the screen and scrolling in book/LexoraMemoScroll.cpp; the caret, keys and mouse in
// book/LexoraMemoInput.cpp; painting is book/BookRenderer's, screen readers book/LexoraMemoAccessible's.
class TLexoraMemo : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TLexoraMemo(QWidget *parent = nullptr);
    ~TLexoraMemo() override;

    // Path of the open book; empty until the settings or Open Book set it.
    QString FileName;

    // The book this view shows; owned by the view, which lives as long as the main window.
    BookDocument *document() const { return m_document; }

    // Has the document load the book named by FileName: its header is cut and the contents wired to
    // the document (the main window's contents tree) are refilled from the book's bookmark file, or
    // by the chapter scan when there is none. The book is read on a worker and the call returns at
    // once; the result comes to whenDone, after the call and once the book is in place: false on
    // any failure, without a message, lastLoadError() then saying why. When the book file itself
    // cannot be read, the text and tree are unchanged. With FileName empty, or a load under way,
    // nothing is read and the result is false.
    void LoadBook(std::function<void(bool loaded)> whenDone = {});
    QString lastLoadError() const { return m_document->lastLoadError(); }
    using BookReader = BookDocument::BookReader;
    void setBookReader(BookReader reader) { m_document->setBookReader(std::move(reader)); }

    // Writes the contents to the book's bookmark file (BookContents::save, by the rules of
    // TLexoraTreeView::SaveToFile) and returns what it did. Does nothing while the shown text is not
    // the book FileName names (no book loaded, or the last load of FileName failed), so a failed load
    // never writes another book's tree under this name. Throws when the file cannot be written.
    BookmarkSaveResult SaveBookmarks();
    // True when the shown text is that of the book FileName names.
    bool isBookShown() const;
    // The encoding the shown book was decoded with; its bookmark file is read and written in it.
    TextEncoding::Encoding encoding() const { return m_document->encoding(); }
    // Who tells LoadBook the encoding the reader chose for a book (the main window keeps it in its
    // settings); none, or no choice: the encoding its bytes are found to be in.
    using EncodingChooser = std::function<std::optional<TextEncoding::Encoding>(const QString &path)>;
    void setEncodingChooser(EncodingChooser chooser) { m_encodingChooser = std::move(chooser); }

    // Caret to position (the end for a position outside the text), scrolled into view, with focus.
    void GoToPosition(qint32 position);
    // Characters at positions first to last inclusive, read from the document: neither the caret
    // nor the selection moves and the view does not scroll. A selection that existed before is
    // not restored (the selection is collapsed to its start, as a read through the selection left
    // it); no signal is emitted when there was none.
    QString CharsAt(qint32 first, qint32 last);

    // The text control's operations that the rest of the program relies on.
    // True while the document reads and decodes a book off this thread (or, for a book of many
    // lines, while flowing paragraphs are found there).
    bool isLoading() const { return m_loading || m_document->isLoading(); }
    // The text, read in place; valid until the text changes.
    BookChars chars() const { return store().chars(); }
    const TextStore &store() const { return m_document->store(); }
    int textLength() const { return int(store().size()); }
    int findText(const QString &what, int start, int length) const;
    int selStart() const { return qMin(m_anchor, m_position); }
    void setSelStart(int position);
    int selLength() const { return qAbs(m_position - m_anchor); }
    void setSelLength(int n);
    QString selText() const;
    void placeCaret(int position);

    // The caret is the moving end of the selection.
    int caretPosition() const { return m_position; }
    // Selects from anchor to position (both clamped to the text) without scrolling.
    void setSelection(int anchor, int position);
    // Scrolls as little as needed for the line holding position to be in sight.
    void ensureVisible(int position);
    // Scrolls the line holding the caret to the middle of the view, as near as the text allows.
    void centerCursor();
    // The rectangle of the character cell at position, as the caret would stand there, in viewport
    // coordinates; an empty rectangle when that line is not on the screen.
    QRect positionRect(int position) const;
    QRect cursorRect() const { return positionRect(m_position); }
    // The text position nearest to a point in viewport coordinates.
    int positionAt(QPoint point) const;
    // The first position of the line at the top of the view.
    int topPosition() const;
    // The screen line holding position: its first position and the first of the line after it (or
    // the text's end). Lays out that one block only.
    std::pair<int, int> screenLineAt(int position) const;

    // A range shown as selected while the focus is elsewhere (the find bar's match); cleared by
    // setMark(-1, 0).
    void setMark(int start, int length);
    int markStart() const { return m_markStart; }
    int markLength() const { return m_markLength; }
    // While set, every match it gives on the page is marked lightly (the find bar's other matches):
    // it is asked for those that start in [from, to), a start and a length each, whenever the page
    // is painted. An empty function stops it.
    using MatchFinder = std::function<QVector<std::pair<int, int>>(int from, int to)>;
    void setMatchFinder(MatchFinder finder);
    // The matches the finder gave for the page as last painted.
    const QVector<std::pair<int, int>> &pageMatches() const { return m_pageMatches; }

    // Word wrap, or wrapping anywhere for a text with runs too long to lay out word by word.
    QTextOption::WrapMode wordWrapMode() const { return m_layout.wrapMode(); }
    // Lines broken inside a paragraph shown as spaces, the paragraph justified.
    bool flowingParagraphs() const { return m_layout.isFlowing(); }
    void setFlowingParagraphs(bool on);
    const BookLayout &bookLayout() const { return m_layout; }
    // Margins, line spacing and the longest line (see BookLayout::PageStyle); the text at the top
    // stays at the top.
    void setPageStyle(const BookLayout::PageStyle &style);
    const BookLayout::PageStyle &pageStyle() const { return m_layout.pageStyle(); }

    // Font height in the settings file's logical convention (see book/FontHeight.h).
    int logicalFontHeight() const { return m_fontHeight; }
    void setLogicalFontHeight(int height);
    // Gives the view a whole font and the logical height it is to be stored with.
    void setViewFont(const QFont &font, int logicalHeight);
    // Text size steps larger (smaller for negative steps); Ctrl with the mouse wheel does the same.
    void zoomBy(int steps);

    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    // The colours of the page; the selection is hidden in them while the view has no focus.
    void setPagePalette(const QPalette &page);

    // Width of the strip at the left edge where a click selects a line.
    static constexpr int SelectionMargin = 6;

signals:
    // A book is being read (true) or is in place (false).
    void loadingChanged(bool loading);
    void cursorPositionChanged();
    void selectionChanged();
    // The whole text or a part of it was replaced.
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The first visible line: a block and a line within its layout.
    struct LinePlace {
        int block = 0;
        int line = 0;
        bool operator<(const LinePlace &o) const
        {
            return block < o.block || (block == o.block && line < o.line);
        }
        bool operator==(const LinePlace &o) const { return block == o.block && line == o.line; }
    };

    // The document's text was replaced: the view lays it out anew, the caret at 0.
    void takeDocumentText();
    int clamp(int position) const;

    LinePlace placeOf(int position) const;
    int lineStartPosition(LinePlace place) const;
    // place moved by n screen lines, kept within the text.
    LinePlace movedBy(LinePlace place, int n) const;
    // How many screen lines from a to b (b after a); stops counting at limit.
    int linesBetween(LinePlace a, LinePlace b, int limit) const;
    int fullLinesInView() const;
    LinePlace lastTop() const;
    int scrollValueOf(LinePlace place) const;
    LinePlace placeOfScrollValue(int value) const;
    void setTop(LinePlace place);
    // After the reader scrolled (wheel, scroll bar): with nothing selected and the caret off the
    // screen, the caret goes to the first line shown, so the reading place is the page.
    void followPage();
    void relayout();
    // Runs change (a new width, font or block rule), then lays out again from the same text at the top.
    void relayoutKeepingTop(const std::function<void()> &change);
    void syncScrollBar();
    // The viewport y of a line's top; INT_MIN or INT_MAX for lines above or below the screen.
    int lineTop(LinePlace place) const;

    void moveCaret(int position, bool keepAnchor);
    void selectionChangedBy(int oldAnchor, int oldPosition);
    int verticalMove(int position, int lines);
    int wordStart(int position) const;
    int wordEnd(int position) const;
    void copySelection(QClipboard::Mode mode) const;
    void restartBlink();
    void autoScroll();

    BookDocument *m_document = nullptr;
    mutable BookLayout m_layout;
    LinePlace m_top;
    // The last place the top may take, once worked out for the present layout.
    mutable std::optional<LinePlace> m_lastTop;
    // For a text of few blocks the scroll bar counts screen lines: each block's first line's number.
    std::vector<int> m_linePrefix;
    bool m_syncingScrollBar = false;
    int m_anchor = 0;
    int m_position = 0;
    qreal m_wantedX = -1;
    int m_markStart = -1;
    int m_markLength = 0;
    MatchFinder m_matchFinder;
    QVector<std::pair<int, int>> m_pageMatches;
    bool m_caretShown = false;
    bool m_dragging = false;
    // The word a double click selected, which a drag from it grows from; none (-1) for a drag that
    // began with a single click.
    std::pair<int, int> m_dragWord{-1, -1};
    QPoint m_lastMouse;
    int m_wheelEighths = 0; // wheel turns not yet scrolled, in eighths of a degree times lines a notch
    QBasicTimer m_blink;
    QBasicTimer m_scrollTimer;

    // Flowing paragraphs are being found off this thread.
    bool m_loading = false;
    EncodingChooser m_encodingChooser;
    int m_fontHeight = 0;
    QMenu *m_popupMenu = nullptr;
};
