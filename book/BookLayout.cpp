// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookLayout.h"

#include <QFontMetricsF>
#include <algorithm>

void BookLayout::setStore(const TextStore *store)
{
    setStore(store, store ? BlockIndex::build(*store, m_flowing) : BlockIndex());
}

void BookLayout::setStore(const TextStore *store, BlockIndex index)
{
    Q_ASSERT(index.isFlowing() == m_flowing || !store);
    m_store = store;
    m_index = std::move(index);
    invalidate();
}

BookLayout::BlockIndex BookLayout::BlockIndex::build(const TextStore &store, bool flowing)
{
    BlockIndex index;
    index.m_flowing = flowing;
    if (flowing)
        index.m_joined = flowingJoins(store);
    // Pieces come only from paragraphs longer than a block holds; a book has few of them at most
    // (one per MaxBlockChars of its text), so they are looked for paragraph by paragraph without
    // counting first.
    const qsizetype lines = store.lineCount();
    auto joined = index.m_joined.cbegin();
    qsizetype paragraph = 0;
    for (qsizetype first = 0; first < lines; ++paragraph) {
        // The paragraph's lines run up to the next line that does not join.
        qsizetype next = first + 1;
        while (joined != index.m_joined.cend() && *joined < next)
            ++joined;
        while (joined != index.m_joined.cend() && *joined == next) {
            ++next;
            ++joined;
        }
        const qsizetype start = store.lineStart(first);
        const qsizetype end = store.lineEnd(next - 1);
        for (qsizetype p = start + MaxBlockChars; p < end; p += MaxBlockChars) {
            index.m_pieceBlocks.push_back(qint32(paragraph + qsizetype(index.m_pieces.size()) + 1));
            index.m_pieces.push_back(qint32(p));
        }
        first = next;
    }
    return index;
}

qsizetype BookLayout::BlockIndex::firstLine(qsizetype paragraph) const
{
    // Before the k-th joined line stand m_joined[k] - k paragraphs' first lines, a number that never
    // falls; the paragraph's first line has as many joined lines before it as there are k with
    // that number at most paragraph.
    qsizetype lo = 0;
    qsizetype hi = qsizetype(m_joined.size());
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (m_joined[size_t(mid)] - mid <= paragraph)
            lo = mid + 1;
        else
            hi = mid;
    }
    return paragraph + lo;
}

qsizetype BookLayout::BlockIndex::paragraphOf(qsizetype line) const
{
    const auto joinedUpTo = std::upper_bound(m_joined.begin(), m_joined.end(), line) - m_joined.begin();
    return line - joinedUpTo;
}

int BookLayout::BlockIndex::blockCount(const TextStore &store) const
{
    return int(store.lineCount() - qsizetype(m_joined.size()) + qsizetype(m_pieces.size()));
}

int BookLayout::BlockIndex::blockAt(const TextStore &store, qsizetype position) const
{
    const qsizetype paragraph = paragraphOf(store.lineAt(position));
    const auto piecesUpTo = std::upper_bound(m_pieces.begin(), m_pieces.end(), position) - m_pieces.begin();
    return int(paragraph + piecesUpTo);
}

qsizetype BookLayout::BlockIndex::blockStart(const TextStore &store, int block) const
{
    const auto piecesUpTo =
        std::upper_bound(m_pieceBlocks.begin(), m_pieceBlocks.end(), block) - m_pieceBlocks.begin();
    if (piecesUpTo > 0 && m_pieceBlocks[size_t(piecesUpTo - 1)] == block)
        return m_pieces[size_t(piecesUpTo - 1)];
    return store.lineStart(firstLine(block - piecesUpTo));
}

void BookLayout::setFont(const QFont &font)
{
    m_font = font;
    m_fontLineHeight = fontLineHeight(font);
    invalidate();
    placeColumn();
}

BookLayout::PageStyle BookLayout::PageStyle::bounded() const
{
    PageStyle s = *this;
    s.margin = qBound(0, margin, MaxMargin);
    // A NaN from a damaged file fails every comparison: it becomes the least spacing.
    s.lineSpacing = lineSpacing >= MinLineSpacing ? qMin(lineSpacing, MaxLineSpacing) : MinLineSpacing;
    s.maxLineChars = maxLineChars < MinLineChars ? 0 : qMin(maxLineChars, MaxLineChars);
    return s;
}

BookLayout::Column BookLayout::column(qreal pageWidth, qreal edge, const PageStyle &style, const QFont &font)
{
    const PageStyle s = style.bounded();
    const qreal inside = qMax<qreal>(1, pageWidth - 2 * edge);
    Column c;
    c.width = pageWidth - 2 * (edge + s.margin);
    // Margins give way before the text does: the text keeps at least a few words' room.
    const qreal least = qMin(inside, 12 * QFontMetricsF(font).averageCharWidth());
    if (c.width < least)
        c.width = least;
    if (s.maxLineChars > 0)
        c.width = qMin(c.width, s.maxLineChars * QFontMetricsF(font).averageCharWidth());
    c.width = qMax<qreal>(1, c.width);
    c.left = qMax(edge, (pageWidth - c.width) / 2);
    return c;
}

void BookLayout::setPage(qreal pageWidth, qreal edge)
{
    m_pageWidth = qMax<qreal>(1, pageWidth);
    m_edge = edge;
    placeColumn();
}

void BookLayout::setPageStyle(const PageStyle &style)
{
    const PageStyle bounded = style.bounded();
    if (bounded == m_style)
        return;
    m_style = bounded;
    invalidate();
    placeColumn();
}

void BookLayout::placeColumn()
{
    if (m_pageWidth <= 0)
        return;
    const Column c = column(m_pageWidth, m_edge, m_style, m_font);
    m_columnLeft = c.left;
    setWidth(c.width);
}

void BookLayout::setWidth(qreal width)
{
    width = qMax<qreal>(width, 1);
    if (qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    invalidate();
}

void BookLayout::setWrapMode(QTextOption::WrapMode wrap)
{
    if (wrap == m_wrap)
        return;
    m_wrap = wrap;
    invalidate();
}

void BookLayout::setFlowing(bool flowing)
{
    if (flowing == m_flowing)
        return;
    setFlowing(flowing, m_store ? BlockIndex::build(*m_store, flowing) : BlockIndex());
}

void BookLayout::setFlowing(bool flowing, BlockIndex index)
{
    m_flowing = flowing;
    setStore(m_store, std::move(index));
}

void BookLayout::invalidate()
{
    m_cache.clear();
}

int BookLayout::blockCount() const
{
    return m_store ? m_index.blockCount(*m_store) : 1;
}

int BookLayout::blockAt(qsizetype position) const
{
    return m_store ? m_index.blockAt(*m_store, position) : 0;
}

qsizetype BookLayout::blockStart(int block) const
{
    return m_store ? m_index.blockStart(*m_store, block) : 0;
}

qsizetype BookLayout::blockEnd(int block) const
{
    if (!m_store)
        return 0;
    if (block + 1 >= blockCount())
        return m_store->size();
    // The next block starts after this one's line break, or right after it within a long line.
    const qsizetype next = blockStart(block + 1);
    return m_store->at(next - 1) == QChar(13) ? next - 1 : next;
}

qreal BookLayout::fontLineHeight(const QFont &font)
{
    // A laid-out line is as high as the font's ascent and descent rounded as the layout rounds
    // them, which is what a line takes on the page.
    QTextLayout probe(QStringLiteral("X"), font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1000);
    probe.endLayout();
    return qMax<qreal>(1, line.height());
}

qreal BookLayout::lineHeight() const
{
    return (m_fontLineHeight > 0 ? m_fontLineHeight : fontLineHeight(m_font)) * m_style.lineSpacing;
}

const QTextLayout *BookLayout::layout(int block)
{
    if (QTextLayout *cached = m_cache.object(block))
        return cached;
    const qsizetype start = blockStart(block);
    QString text = m_store ? m_store->mid(start, blockEnd(block) - start) : QString();
    QTextOption option;
    option.setWrapMode(m_wrap);
    if (m_flowing) {
        // The breaks inside a flowing paragraph show as spaces; one character for one, so every
        // position stays where it is.
        text.replace(QChar(13), QLatin1Char(' '));
        option.setAlignment(Qt::AlignJustify);
    }
    auto *layout = new QTextLayout(text, m_font);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    const qreal step = lineHeight();
    const qreal space = QFontMetricsF(m_font).horizontalAdvance(QLatin1Char(' '));
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(m_width);
        if (m_flowing && line.textStart() + line.textLength() < text.size()) {
            // The line ends before the paragraph does, so it would be justified: see how far its
            // spaces would have to grow, and leave it as it is set when that is too far.
            const int from = line.textStart();
            int to = from + line.textLength();
            while (to > from && text.at(to - 1).isSpace())
                --to;
            const auto gaps = std::count(text.cbegin() + from, text.cbegin() + to, QLatin1Char(' '));
            const qreal slack = m_width - line.naturalTextWidth();
            if (gaps == 0 || slack > MaxJustifyGrowth * space * qreal(gaps)) {
                // Set to its own width the line is not stretched; should the narrower line lose a
                // word after all, it is justified as before rather than broken anew.
                const int length = line.textLength();
                line.setLineWidth(qMin(m_width, line.naturalTextWidth() + space));
                if (line.textLength() != length)
                    line.setLineWidth(m_width);
            }
        }
        // A line taller than the font's (a fallback face's glyph) takes the room it needs.
        const qreal h = qMax(step, line.height());
        line.setPosition(QPointF(0, y + h - line.height()));
        y += h;
    }
    layout->endLayout();
    // An empty block still has its one line.
    const qsizetype cost = qMax<qsizetype>(text.size(), 1);
    if (cost > m_cache.maxCost())
        m_cache.setMaxCost(cost);
    else if (m_cache.maxCost() > CacheChars && cost <= CacheChars)
        m_cache.setMaxCost(CacheChars);
    // The bound was raised for a block larger than it, so the cache keeps what it is given.
    m_cache.insert(block, layout, cost);
    return m_cache.object(block);
}

std::vector<qint32> BookLayout::flowingJoins(const TextStore &store)
{
    const qsizetype lines = store.lineCount();
    // The book's ordinary full line: the length that nine lines in ten with text stay within.
    std::vector<qsizetype> histogram(256, 0);
    qsizetype withText = 0;
    for (qsizetype l = 0; l < lines; ++l) {
        const qsizetype length = store.lineEnd(l) - store.lineStart(l);
        if (length > 0) {
            ++histogram[size_t(qMin<qsizetype>(length, 255))];
            ++withText;
        }
    }
    qint32 full = 255;
    for (qsizetype seen = 0, i = 0; i < 256; ++i) {
        seen += histogram[size_t(i)];
        if (seen * 10 >= withText * 9) {
            full = qint32(i);
            break;
        }
    }
    const qsizetype joinFrom = qMax<qsizetype>(20, full * 3 / 4);
    // A line joins only onto a line of at least joinFrom characters: there are no more joins than
    // such lines, which the histogram counts, so the list is made at that size without growing
    // (and a book without such lines, as one of nothing but line breaks, is not read again).
    qsizetype longLines = 0;
    for (qsizetype i = qMin<qsizetype>(joinFrom, 255); i < 256; ++i)
        longLines += histogram[size_t(i)];
    std::vector<qint32> joins;
    if (longLines == 0)
        return joins;
    joins.reserve(size_t(longLines));
    const BookChars chars = store.chars();
    qsizetype previousLength = store.lineEnd(0);
    for (qsizetype l = 1; l < lines; ++l) {
        const qsizetype start = store.lineStart(l);
        const qsizetype length = store.lineEnd(l) - start;
        if (previousLength >= joinFrom && length > 0 && !chars.at(start).isSpace())
            joins.push_back(qint32(l));
        previousLength = length;
    }
    // Far fewer joins than long lines (long lines parted by blank ones): not kept at the bound.
    if (joins.size() * 2 < joins.capacity())
        joins.shrink_to_fit();
    return joins;
}
