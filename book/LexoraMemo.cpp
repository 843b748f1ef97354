// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/LexoraMemo.h"

#include "book/BookText.h"
#include "book/FontHeight.h"
#include "book/LexoraMemoAccessible.h"

#include <QScrollBar>
#include <QTimer>

namespace {

// Up to this many lines (some milliseconds' work) a block index is built on this thread; beyond,
// on a worker, while this thread keeps painting.
constexpr qsizetype BlockIndexInPlaceLines = 100000;

} // namespace

TLexoraMemo::TLexoraMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The view shows the book; only the program's own operations change its text, so every
    // position stored for it keeps pointing at the same place. The caret and keyboard selection
    // stay for reading and copying.
    setAcceptDrops(false);
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    m_document = new BookDocument(this);
    connect(m_document, &BookDocument::textReplaced, this, &TLexoraMemo::takeDocumentText);
    connect(m_document, &BookDocument::loadingChanged, this, &TLexoraMemo::loadingChanged);
    m_layout.setFont(font());
    m_layout.setStore(&m_document->store());
    setPagePalette(palette());
    relayout();
    LexoraMemoAccessibility::watch(this);
}

TLexoraMemo::~TLexoraMemo() = default;

void TLexoraMemo::setPagePalette(const QPalette &page)
{
    // The selection is hidden while another widget has the focus.
    QPalette pal = page;
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Inactive, QPalette::Text));
    setPalette(pal);
    // The viewport paints the page; it takes the same colours.
    viewport()->setPalette(pal);
}

// Loading

void TLexoraMemo::LoadBook(std::function<void(bool loaded)> whenDone)
{
    if (FileName.isEmpty() || isLoading()) {
        // Told after the call, as every result is, so a caller has one order to rely on.
        QTimer::singleShot(0, this, [whenDone = std::move(whenDone)] {
            if (whenDone)
                whenDone(false);
        });
        return;
    }
    // The document reads the book off this thread, which goes on with everything else (the
    // speaking character keeps moving, the window answers); the commands that need the book wait.
    m_document->startLoad(FileName, m_layout.isFlowing(),
                          m_encodingChooser ? m_encodingChooser(FileName) : std::nullopt,
                          std::move(whenDone));
}

void TLexoraMemo::takeDocumentText()
{
    const int oldAnchor = m_anchor;
    const int oldPosition = m_position;
    m_layout.setWrapMode(m_document->wrapMode());
    // Without a block index read with the text, it is built here.
    if (std::optional<BookLayout::BlockIndex> blocks = m_document->takeBlocks())
        m_layout.setStore(&store(), std::move(*blocks));
    else
        m_layout.setStore(&store());
    m_anchor = m_position = 0;
    m_markStart = -1;
    m_markLength = 0;
    m_top = {};
    relayout();
    emit textChanged();
    selectionChangedBy(oldAnchor, oldPosition);
}

bool TLexoraMemo::isBookShown() const
{
    return !FileName.isEmpty() && FileName == m_document->path();
}

BookmarkSaveResult TLexoraMemo::SaveBookmarks()
{
    if (!isBookShown())
        return {};
    return m_document->saveContents();
}

// The control operations

int TLexoraMemo::clamp(int position) const
{
    const int len = textLength();
    return position < 0 || position > len ? len : position;
}

int TLexoraMemo::findText(const QString &what, int start, int length) const
{
    return BookText::find(chars(), what, start, length);
}

void TLexoraMemo::setSelStart(int position)
{
    const int p = clamp(position);
    setSelection(p, p);
}

void TLexoraMemo::setSelLength(int n)
{
    const int len = textLength();
    const int s = selStart();
    qint64 e = qint64(s) + n;
    if (e > len || e < 0)
        e = len;
    setSelection(s, int(e));
    ensureVisible(int(e));
}

QString TLexoraMemo::selText() const
{
    return store().mid(selStart(), selLength());
}

void TLexoraMemo::placeCaret(int position)
{
    const int p = clamp(position);
    setSelection(p, p);
    ensureVisible(p);
}

void TLexoraMemo::GoToPosition(qint32 position)
{
    placeCaret(position);
    setFocus();
}

QString TLexoraMemo::CharsAt(qint32 first, qint32 last)
{
    // The range a selection from first over last - first + 1 characters would take (see
    // setSelStart and setSelLength), read from the document.
    const int len = textLength();
    const int from = clamp(first);
    qint64 to = qint64(from) + (qint64(last) - first + 1);
    if (to > len || to < 0)
        to = len;
    const QString result = m_document->text(qMin<qint64>(from, to), qAbs(to - from));
    // A selection that existed before is not restored.
    if (selLength() > 0)
        setSelection(selStart(), selStart());
    return result;
}

void TLexoraMemo::setSelection(int anchor, int position)
{
    const int oldAnchor = m_anchor;
    const int oldPosition = m_position;
    m_anchor = clamp(anchor);
    m_position = clamp(position);
    m_wantedX = -1;
    selectionChangedBy(oldAnchor, oldPosition);
}

void TLexoraMemo::selectionChangedBy(int oldAnchor, int oldPosition)
{
    restartBlink();
    viewport()->update();
    if (m_position != oldPosition)
        emit cursorPositionChanged();
    if (qMin(m_anchor, m_position) != qMin(oldAnchor, oldPosition) ||
        qMax(m_anchor, m_position) != qMax(oldAnchor, oldPosition))
        emit selectionChanged();
}

void TLexoraMemo::setMark(int start, int length)
{
    m_markStart = start < 0 ? -1 : clamp(start);
    m_markLength = start < 0 ? 0 : qBound(0, length, textLength() - m_markStart);
    viewport()->update();
}

void TLexoraMemo::setMatchFinder(MatchFinder finder)
{
    m_matchFinder = std::move(finder);
    m_pageMatches.clear();
    viewport()->update();
}

// Fonts

void TLexoraMemo::setLogicalFontHeight(int height)
{
    m_fontHeight = height;
    setFont(FontHeight::apply(font(), height));
}

void TLexoraMemo::setViewFont(const QFont &f, int logicalHeight)
{
    m_fontHeight = logicalHeight;
    setFont(FontHeight::apply(f, logicalHeight));
}

void TLexoraMemo::zoomBy(int steps)
{
    setLogicalFontHeight(FontHeight::zoomed(m_fontHeight, steps));
}

void TLexoraMemo::setPageStyle(const BookLayout::PageStyle &style)
{
    relayoutKeepingTop([&] { m_layout.setPageStyle(style); });
}

void TLexoraMemo::setFlowingParagraphs(bool on)
{
    if (on == m_layout.isFlowing())
        return;
    // Every line of the book is weighed to find the paragraphs; for a book of millions of lines
    // that is done off this thread, as when a book is opened.
    BookLayout::BlockIndex blocks;
    if (store().lineCount() > BlockIndexInPlaceLines) {
        const TextStore &store = this->store();
        m_loading = true;
        try {
            BookDocument::runWaiting([&] { blocks = BookLayout::BlockIndex::build(store, on); });
        } catch (...) {
            m_loading = false;
            throw;
        }
        m_loading = false;
    } else {
        blocks = BookLayout::BlockIndex::build(store(), on);
    }
    relayoutKeepingTop([&] { m_layout.setFlowing(on, std::move(blocks)); });
}

void TLexoraMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayoutKeepingTop([this] { m_layout.setPage(viewport()->width(), SelectionMargin); });
}

void TLexoraMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayoutKeepingTop([this] { m_layout.setFont(font()); });
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}
