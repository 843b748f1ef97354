// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookLayout.h"

#include <QFontMetricsF>
#include <algorithm>

void BookLayout::setStore(const TextStore *store)
{
    m_store = store;
    indexBlocks();
    invalidate();
}

void BookLayout::indexBlocks()
{
    m_blockStarts.clear();
    if (!m_store)
        return;
    const qsizetype lines = m_store->lineCount();
    bool longLine = false;
    for (qsizetype l = 0; l < lines && !longLine; ++l)
        longLine = m_store->lineEnd(l) - m_store->lineStart(l) > MaxBlockChars;
    if (!m_flowing && !longLine)
        return;
    std::vector<qint32> firstLines;
    if (m_flowing) {
        firstLines = flowingBlockStarts(*m_store);
    } else {
        firstLines.resize(size_t(lines));
        for (qsizetype l = 0; l < lines; ++l)
            firstLines[size_t(l)] = qint32(l);
    }
    m_blockStarts.reserve(firstLines.size());
    for (size_t i = 0; i < firstLines.size(); ++i) {
        const qsizetype start = m_store->lineStart(firstLines[i]);
        const qsizetype end =
            i + 1 < firstLines.size() ? m_store->lineStart(firstLines[i + 1]) - 1 : m_store->size();
        for (qsizetype p = start; p == start || p < end; p += MaxBlockChars)
            m_blockStarts.push_back(qint32(p));
    }
    m_blockStarts.shrink_to_fit();
}

void BookLayout::setFont(const QFont &font)
{
    m_font = font;
    invalidate();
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
    m_flowing = flowing;
    indexBlocks();
    invalidate();
}

void BookLayout::invalidate()
{
    m_cache.clear();
}

int BookLayout::blockCount() const
{
    if (!m_store)
        return 1;
    return m_blockStarts.empty() ? int(m_store->lineCount()) : int(m_blockStarts.size());
}

int BookLayout::blockAt(qsizetype position) const
{
    if (!m_store)
        return 0;
    if (m_blockStarts.empty())
        return int(m_store->lineAt(position));
    const auto it = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), position);
    return int(it - m_blockStarts.begin()) - 1;
}

qsizetype BookLayout::blockStart(int block) const
{
    if (!m_store)
        return 0;
    return m_blockStarts.empty() ? m_store->lineStart(block) : m_blockStarts[size_t(block)];
}

qsizetype BookLayout::blockEnd(int block) const
{
    if (!m_store)
        return 0;
    if (m_blockStarts.empty())
        return m_store->lineEnd(block);
    if (size_t(block) + 1 >= m_blockStarts.size())
        return m_store->size();
    // The next block starts after this one's line break, or right after it within a long line.
    const qsizetype next = m_blockStarts[size_t(block) + 1];
    return m_store->at(next - 1) == QChar(13) ? next - 1 : next;
}

qreal BookLayout::lineHeight() const
{
    return QFontMetricsF(m_font).height();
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
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(m_width);
        line.setPosition(QPointF(0, y));
        y += line.height();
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

std::vector<qint32> BookLayout::flowingBlockStarts(const TextStore &store)
{
    const qsizetype lines = store.lineCount();
    // The book's ordinary full line: the length that nine lines in ten with text stay within.
    std::vector<qint32> histogram(256, 0);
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
    const BookChars chars = store.chars();
    std::vector<qint32> starts;
    starts.push_back(0);
    qsizetype previousLength = store.lineEnd(0);
    for (qsizetype l = 1; l < lines; ++l) {
        const qsizetype start = store.lineStart(l);
        const qsizetype length = store.lineEnd(l) - start;
        const bool joins = previousLength >= joinFrom && length > 0 && !chars.at(start).isSpace();
        if (!joins)
            starts.push_back(qint32(l));
        previousLength = length;
    }
    starts.shrink_to_fit();
    return starts;
}
