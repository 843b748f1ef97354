// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/LexoraMemo.h"

#include "book/BookText.h"
#include "book/FontHeight.h"
#include "book/LexoraMemoAccessible.h"
#include "common/LexoraError.h"
#include "contents/ChapterScan.h"
#include "contents/LexoraTreeView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <climits>
#include <new>

namespace {

// A text of no more blocks and characters than this has its scroll bar count screen lines, so a
// book of a few long lines still scrolls smoothly by its bar; a larger one counts blocks and never
// lays out what is not seen.
constexpr int LineUnitBlocks = 1000;
constexpr qsizetype LineUnitChars = qsizetype(256) * 1024;

// Up to this many lines (some milliseconds' work) a block index is built on this thread; beyond,
// on a worker, while this thread keeps painting.
constexpr qsizetype BlockIndexInPlaceLines = 100000;

qreal blockHeight(const QTextLayout *layout)
{
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.y() + last.height();
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('\'');
}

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
    m_layout.setFont(font());
    m_layout.setStore(&m_store);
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
    // Under the splitter's style sheet the viewport paints with a palette of its own; it takes the page too.
    viewport()->setPalette(pal);
}

// Loading

bool TLexoraMemo::LoadBook()
{
    m_lastLoadError.clear();
    try {
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        TextStore store;
        QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
        BookLayout::BlockIndex blocks;
        const QString path = FileName;
        const QString bookmarks = BookText::bookmarkFileName(FileName);
        const bool flowing = m_layout.isFlowing();
        const bool fillTree = ContentsTree != nullptr;
        bool hasBookmarkFile = false;
        QVector<qint32> headings;
        // Reading and decoding a large book take a while on a slow disk; they run off this thread
        // so that it goes on serving timers and paints (the speaking character keeps moving) while
        // input waits until the book is in place. So does everything that reads the whole text:
        // the block index and the chapter scan, which for a book of millions of lines or headings
        // would otherwise hold this thread for seconds.
        runInBackground([&] {
            store = m_reader ? m_reader(path, &encoding) : BookText::readStore(path, &encoding);
            BookText::cutHeader(store);
            wrap = wrapModeFor(store.chars());
            blocks = BookLayout::BlockIndex::build(store, flowing);
            if (fillTree) {
                hasBookmarkFile = QFileInfo::exists(bookmarks);
                if (!hasBookmarkFile)
                    headings = ChapterScan::headings(store.chars());
            }
        });
        adoptStore(std::move(store), wrap, std::move(blocks));
        m_shownFile = FileName;
        m_encoding = encoding;
        if (!ContentsTree)
            return true;
        ContentsTree->clearNodes();
        if (hasBookmarkFile) {
            ContentsTree->LoadFromFile(bookmarks, m_encoding);
        } else {
            ContentsTree->AddNodes(this, headings);
            ContentsTree->builtFromText(bookmarks, m_encoding);
        }
        return true;
    } catch (const LexoraError &e) {
        m_lastLoadError = e.message();
    } catch (const std::bad_alloc &) {
        // The book or its contents did not fit in memory; the reader is told which book.
        m_lastLoadError = tr("Not enough memory to open %1").arg(QDir::toNativeSeparators(FileName));
    } catch (const std::exception &e) {
        m_lastLoadError = QString::fromLocal8Bit(e.what());
    }
    return false;
}

QTextOption::WrapMode TLexoraMemo::wrapModeFor(BookChars text)
{
    // Word wrap takes time that grows with the square of a run without spaces.
    return BookText::hasUnbreakableRun(text) ? QTextOption::WrapAnywhere
                                             : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void TLexoraMemo::runInBackground(const std::function<void()> &job, bool announce)
{
    std::exception_ptr failure;
    QThread *worker = QThread::create([&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop wait;
    connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    m_loading = true;
    if (announce)
        emit loadingChanged(true);
    worker->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    m_loading = false;
    if (announce)
        emit loadingChanged(false);
    if (failure)
        std::rethrow_exception(failure);
}

void TLexoraMemo::adoptStore(TextStore store, QTextOption::WrapMode wrap,
                             std::optional<BookLayout::BlockIndex> blocks)
{
    const int oldAnchor = m_anchor;
    const int oldPosition = m_position;
    m_store = std::move(store);
    m_layout.setWrapMode(wrap);
    if (blocks)
        m_layout.setStore(&m_store, std::move(*blocks));
    else
        m_layout.setStore(&m_store);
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
    return !FileName.isEmpty() && FileName == m_shownFile;
}

TLexoraTreeView::SaveResult TLexoraMemo::SaveBookmarks()
{
    if (!isBookShown() || !ContentsTree)
        return {};
    const TLexoraTreeView::SaveResult result =
        ContentsTree->SaveToFile(BookText::bookmarkFileName(FileName), m_encoding);
    ContentsTree->viewport()->update();
    return result;
}

void TLexoraMemo::setBookText(const QString &text)
{
    adoptStore(TextStore::fromText(text), wrapModeFor(text));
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
    return m_store.mid(selStart(), selLength());
}

void TLexoraMemo::replaceSelection(const QString &text)
{
    const int s = selStart();
    const int oldAnchor = m_anchor;
    const int oldPosition = m_position;
    const LinePlace top = m_top;
    m_store.replace(s, selLength(), text);
    m_layout.setStore(&m_store);
    m_anchor = m_position = s + int(text.size());
    m_markStart = -1;
    m_markLength = 0;
    m_top = top;
    relayout();
    emit textChanged();
    selectionChangedBy(oldAnchor, oldPosition);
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
    const int s = selStart();
    setSelStart(first);
    setSelLength(last - first + 1);
    const QString result = selText();
    setSelStart(s);
    return result;
}

void TLexoraMemo::Replace(const QString &searchText, const QString &newText)
{
    const int s = selStart();
    const int len = textLength();
    const int p = findText(searchText, s, len - s);
    if (p < 0)
        return;
    setSelStart(p);
    setSelLength(int(searchText.size()));
    replaceSelection(newText);
    setSelStart(s);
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

void TLexoraMemo::setFlowingParagraphs(bool on)
{
    if (on == m_layout.isFlowing())
        return;
    // Every line of the book is weighed to find the paragraphs; for a book of millions of lines
    // that is done off this thread, as when a book is opened.
    BookLayout::BlockIndex blocks;
    if (m_store.lineCount() > BlockIndexInPlaceLines) {
        const TextStore &store = m_store;
        runInBackground([&] { blocks = BookLayout::BlockIndex::build(store, on); }, false);
    } else {
        blocks = BookLayout::BlockIndex::build(m_store, on);
    }
    relayoutKeepingTop([&] { m_layout.setFlowing(on, std::move(blocks)); });
}

// Lines on the screen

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
        n += place.line + 1;
        --place.block;
        place.line = m_layout.lineCount(place.block) - 1;
    }
    return place;
}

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
    return qMax(1, int(viewport()->height() / qMax<qreal>(1, m_layout.lineHeight())));
}

TLexoraMemo::LinePlace TLexoraMemo::lastTop() const
{
    if (!m_lastTop) {
        const int last = m_layout.blockCount() - 1;
        m_lastTop = movedBy({last, m_layout.lineCount(last) - 1}, -(fullLinesInView() - 1));
    }
    return *m_lastTop;
}

int TLexoraMemo::scrollValueOf(LinePlace place) const
{
    return m_linePrefix.empty() ? place.block : m_linePrefix[size_t(place.block)] + place.line;
}

TLexoraMemo::LinePlace TLexoraMemo::placeOfScrollValue(int value) const
{
    if (m_linePrefix.empty())
        return {value, 0};
    const auto it = std::upper_bound(m_linePrefix.begin(), m_linePrefix.end() - 1, value);
    const int block = int(it - m_linePrefix.begin()) - 1;
    return {block, value - m_linePrefix[size_t(block)]};
}

void TLexoraMemo::setTop(LinePlace place)
{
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
    m_top = place;
    viewport()->update();
}

void TLexoraMemo::relayout()
{
    m_layout.setWidth(viewport()->width() - 2 * SelectionMargin);
    m_lastTop.reset();
    m_linePrefix.clear();
    const int blocks = m_layout.blockCount();
    if (blocks <= LineUnitBlocks && m_store.size() <= LineUnitChars) {
        m_linePrefix.resize(size_t(blocks) + 1, 0);
        for (int b = 0; b < blocks; ++b)
            m_linePrefix[size_t(b) + 1] = m_linePrefix[size_t(b)] + m_layout.lineCount(b);
    }
    setTop(m_top);
    viewport()->update();
}

void TLexoraMemo::relayoutKeepingTop(const std::function<void()> &change)
{
    // The text at the top stays at the top, whatever the change makes of the lines.
    const int top = topPosition();
    change();
    m_top = placeOf(top);
    relayout();
}

int TLexoraMemo::lineTop(LinePlace place) const
{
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
    return {SelectionMargin + int(x), y, 1, qCeil(line.height())};
}

int TLexoraMemo::positionAt(QPoint point) const
{
    const int blocks = m_layout.blockCount();
    qreal y = -m_layout.layout(m_top.block)->lineAt(m_top.line).y();
    for (int block = m_top.block; block < blocks; ++block) {
        const QTextLayout *layout = m_layout.layout(block);
        const qreal height = blockHeight(layout);
        if (point.y() < y + height || block + 1 == blocks) {
            int n = 0;
            while (n + 1 < layout->lineCount() &&
                   point.y() >= y + layout->lineAt(n).y() + layout->lineAt(n).height())
                ++n;
            const int offset = layout->lineAt(n).xToCursor(point.x() - SelectionMargin);
            return int(m_layout.blockStart(block)) + offset;
        }
        y += height;
    }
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
    if (place.block - m_top.block > n + 1 || linesBetween(m_top, place, n) >= n)
        setTop(movedBy(place, -(n - 1)));
}

void TLexoraMemo::centerCursor()
{
    setTop(movedBy(placeOf(m_position), -(fullLinesInView() / 2)));
}

// Painting

void TLexoraMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette pal = palette();
    // Without the focus the inactive colours apply, in which the selection is hidden.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(pal.color(group, QPalette::Text));
    const int height = viewport()->height();
    const int blocks = m_layout.blockCount();
    const int s = selStart();
    const int e = s + selLength();
    qreal y = -m_layout.layout(m_top.block)->lineAt(m_top.line).y();
    for (int block = m_top.block; block < blocks && y < height; ++block) {
        const QTextLayout *layout = m_layout.layout(block);
        const int start = int(m_layout.blockStart(block));
        const int end = int(m_layout.blockEnd(block));
        QList<QTextLayout::FormatRange> ranges;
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
        if (m_markLength > 0)
            addRange(m_markStart, m_markStart + m_markLength,
                     pal.brush(QPalette::Active, QPalette::Highlight),
                     pal.brush(QPalette::Active, QPalette::HighlightedText));
        if (e > s)
            addRange(s, e, pal.brush(group, QPalette::Highlight),
                     pal.brush(group, QPalette::HighlightedText));
        const QPointF origin(SelectionMargin, y);
        layout->draw(&painter, origin, ranges, event->rect());
        // A selected line break shows as a selected space after the line's last character.
        const bool breakSelected =
            end < textLength() && s <= end && e > end && m_layout.blockStart(block + 1) == end + 1;
        if (breakSelected) {
            const QTextLine last = layout->lineAt(layout->lineCount() - 1);
            const qreal x = SelectionMargin + last.cursorToX(end - start);
            const qreal width = QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
            painter.fillRect(QRectF(x, y + last.y(), width, last.height()),
                             pal.brush(group, QPalette::Highlight));
        }
        if (m_caretShown && hasFocus() && m_position >= start && m_position <= end)
            layout->drawCursor(&painter, origin, m_position - start, 1);
        y += blockHeight(layout);
    }
}

void TLexoraMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayoutKeepingTop([this] { m_layout.setWidth(viewport()->width() - 2 * SelectionMargin); });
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

// The caret

void TLexoraMemo::restartBlink()
{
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
    m_blink.stop();
    viewport()->update();
}

void TLexoraMemo::timerEvent(QTimerEvent *event)
{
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
    m_position = clamp(position);
    if (!keepAnchor)
        m_anchor = m_position;
    ensureVisible(m_position);
    selectionChangedBy(oldAnchor, oldPosition);
}

int TLexoraMemo::verticalMove(int position, int lines)
{
    const LinePlace from = placeOf(position);
    const QTextLine line = m_layout.layout(from.block)->lineAt(from.line);
    if (m_wantedX < 0)
        m_wantedX = line.cursorToX(position - int(m_layout.blockStart(from.block)));
    const LinePlace to = movedBy(from, lines);
    if (to == from)
        return lines > 0 ? textLength() : 0;
    return int(m_layout.blockStart(to.block)) +
           m_layout.layout(to.block)->lineAt(to.line).xToCursor(m_wantedX);
}

int TLexoraMemo::wordStart(int position) const
{
    const BookChars text = chars();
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
    if (selLength() == 0)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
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
        copySelection(QClipboard::Selection);
        return;
    }
    const int len = textLength();
    const int p = m_position;
    const int s = selStart();
    const int e = s + selLength();
    const int page = qMax(1, fullLinesInView() - 1);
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
            to = !select && e > s ? e : qMin(p + 1, len);
            break;
        case QKeySequence::MoveToPreviousChar:
            to = !select && e > s ? s : qMax(p - 1, 0);
            break;
        case QKeySequence::MoveToNextWord:
            to = wordEnd(p);
            while (to < len && !isWordChar(chars().at(to)))
                ++to;
            break;
        case QKeySequence::MoveToPreviousWord:
            to = p;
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
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    m_lastMouse = point;
    m_dragWord = {-1, -1};
    if (point.x() < SelectionMargin) {
        // A click in the margin selects the line beside it, with its break.
        const auto [start, end] = screenLineAt(positionAt(point));
        setSelection(event->modifiers() & Qt::ShiftModifier ? m_anchor : start, end);
    } else {
        moveCaret(positionAt(point), event->modifiers() & Qt::ShiftModifier);
    }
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
    if (end > start) {
        setSelection(start, end);
        m_dragWord = {start, end};
        copySelection(QClipboard::Selection);
    }
    m_dragging = true;
}

void TLexoraMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastMouse = event->position().toPoint();
    const bool outside = m_lastMouse.y() < 0 || m_lastMouse.y() >= viewport()->height();
    if (outside && !m_scrollTimer.isActive())
        m_scrollTimer.start(50, this);
    else if (!outside)
        m_scrollTimer.stop();
    autoScroll();
}

void TLexoraMemo::autoScroll()
{
    if (m_lastMouse.y() < 0)
        setTop(movedBy(m_top, -1));
    else if (m_lastMouse.y() >= viewport()->height())
        setTop(movedBy(m_top, 1));
    const QPoint inside(m_lastMouse.x(), qBound(0, m_lastMouse.y(), viewport()->height() - 1));
    const int at = positionAt(inside);
    if (m_dragWord.first >= 0) {
        // A drag that began with a double click grows by whole words and always keeps that word.
        const auto [wordStarts, wordEnds] = m_dragWord;
        if (at < wordStarts)
            setSelection(wordEnds, wordStart(at));
        else
            setSelection(wordStarts, qMax(wordEnds, wordEnd(at)));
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
    m_dragging = false;
    m_scrollTimer.stop();
    copySelection(QClipboard::Selection);
}

void TLexoraMemo::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // The view's own Ctrl+wheel zoom would change the font without the height the settings store.
    if (event->modifiers() & Qt::ControlModifier) {
        if (delta != 0)
            zoomBy(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A touchpad sends many small steps: they add up to lines as a wheel's notches do.
    m_wheelEighths += delta * QApplication::wheelScrollLines();
    const int lines = m_wheelEighths / 120;
    m_wheelEighths %= 120;
    if (lines != 0)
        setTop(movedBy(m_top, -lines));
    event->accept();
}

void TLexoraMemo::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popupMenu) {
        m_popupMenu->popup(event->globalPos());
        return;
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(tr("&Copy"), this, [this] { copySelection(QClipboard::Clipboard); });
    copy->setEnabled(selLength() > 0);
    menu->addAction(tr("Select All"), this, [this] { setSelection(0, textLength()); });
    menu->popup(event->globalPos());
}
