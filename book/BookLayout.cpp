// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookLayout.h"

#include <QFontMetricsF>
#include <algorithm>

void BookLayout::setStore(const TextStore *store)
{
    m_store = store;
    m_blockLines.clear();
    if (m_flowing && m_store)
        m_blockLines = flowingBlockStarts(*m_store);
    invalidate();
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
    setStore(m_store);
}

void BookLayout::invalidate()
{
    m_cache.clear();
}

int BookLayout::blockCount() const
{
    if (!m_store)
        return 1;
    return m_flowing ? int(m_blockLines.size()) : int(m_store->lineCount());
}

int BookLayout::firstLine(int block) const
{
    return m_flowing ? m_blockLines[size_t(block)] : block;
}

int BookLayout::lastLine(int block) const
{
    if (!m_flowing)
        return block;
    return block + 1 < int(m_blockLines.size()) ? m_blockLines[size_t(block + 1)] - 1
                                                : int(m_store->lineCount()) - 1;
}

int BookLayout::blockAt(qsizetype position) const
{
    if (!m_store)
        return 0;
    const auto line = qint32(m_store->lineAt(position));
    if (!m_flowing)
        return line;
    const auto it = std::upper_bound(m_blockLines.begin(), m_blockLines.end(), line);
    return int(it - m_blockLines.begin()) - 1;
}

qsizetype BookLayout::blockStart(int block) const
{
    return m_store ? m_store->lineStart(firstLine(block)) : 0;
}

qsizetype BookLayout::blockEnd(int block) const
{
    return m_store ? m_store->lineEnd(lastLine(block)) : 0;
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
    m_cache.insert(block, layout, cost);
    return layout;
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
