// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/TextStore.h"

#include "book/BookText.h"

#include <algorithm>
#include <cstring>

namespace {

bool fitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

} // namespace

TextStore TextStore::fromText(QStringView text)
{
    if (fitsLatin1(text))
        return fromLatin1(text.toLatin1());
    return fromUtf16(text.toString());
}

TextStore TextStore::fromLatin1(QByteArray latin1)
{
    TextStore store;
    store.m_compact = true;
    store.m_latin1 = std::move(latin1);
    store.indexLines();
    return store;
}

TextStore TextStore::fromUtf16(QString text)
{
    TextStore store;
    store.m_compact = false;
    store.m_utf16 = std::move(text);
    store.indexLines();
    return store;
}

void TextStore::indexLines()
{
    // Counted first, the index is made at its size: grown step by step, a book of tens of millions
    // of lines would copy it over and over and hold it twice at the last step.
    const qsizetype breaks =
        m_compact ? qsizetype(std::count(m_latin1.cbegin(), m_latin1.cend(), char(13)))
                  : qsizetype(std::count(m_utf16.cbegin(), m_utf16.cend(), BookText::LineBreakChar));
    m_lineStarts.clear();
    m_lineStarts.shrink_to_fit();
    m_lineStarts.reserve(size_t(breaks) + 1);
    m_lineStarts.push_back(0);
    if (m_compact) {
        const char *begin = m_latin1.constData();
        const char *end = begin + m_latin1.size();
        // memchr reads many bytes a step; a book of 32 MB is indexed in a few milliseconds.
        for (const char *p = begin; p < end;) {
            const void *br = std::memchr(p, 13, size_t(end - p));
            if (!br)
                break;
            p = static_cast<const char *>(br) + 1;
            m_lineStarts.push_back(qint32(p - begin));
        }
    } else {
        // QStringView's search compares many code units a step.
        const QStringView text(m_utf16);
        for (qsizetype i = text.indexOf(BookText::LineBreakChar); i >= 0;
             i = text.indexOf(BookText::LineBreakChar, i + 1))
            m_lineStarts.push_back(qint32(i + 1));
    }
}

qsizetype TextStore::lineAt(qsizetype position) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return qsizetype(it - m_lineStarts.begin()) - 1;
}

void TextStore::removeFront(qsizetype n)
{
    n = qBound<qsizetype>(0, n, size());
    if (n == 0)
        return;
    // Qt's containers drop a front part by moving their start, without copying what follows.
    if (m_compact)
        m_latin1.remove(0, n);
    else
        m_utf16.remove(0, n);
    // Lines that start inside the cut go; the line the cut ends in starts at 0 from now on. Done
    // in place: a new index would cost its fresh pages.
    const auto firstKept = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), qint32(n));
    const auto dropped = firstKept - m_lineStarts.begin() - 1;
    m_lineStarts.erase(m_lineStarts.begin(), m_lineStarts.begin() + dropped);
    m_lineStarts.front() = 0;
    for (auto it = m_lineStarts.begin() + 1; it != m_lineStarts.end(); ++it)
        *it -= qint32(n);
}

void TextStore::replace(qsizetype position, qsizetype n, QStringView text)
{
    position = qBound<qsizetype>(0, position, size());
    n = qBound<qsizetype>(0, n, size() - position);
    if (m_compact && fitsLatin1(text)) {
        m_latin1.replace(position, n, text.toLatin1());
    } else {
        if (m_compact) {
            m_utf16 = QString::fromLatin1(m_latin1);
            m_latin1 = QByteArray();
            m_compact = false;
        }
        m_utf16.replace(position, n, text.toString());
    }
    indexLines();
}
