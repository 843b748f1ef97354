// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/TextStore.h"

#include "book/BookText.h"

#include <QtAlgorithms>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    return fromBytes(std::move(latin1), nullptr);
}

TextStore TextStore::fromBytes(QByteArray bytes, std::shared_ptr<const CodePage> page)
{
    TextStore store;
    store.m_compact = true;
    store.m_bytes = std::move(bytes);
    store.m_page = std::move(page);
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

namespace {

// Calls take(i) for every i where a one-byte text holds a line break, in order. Sixteen bytes a
// step: as quick for a file of nothing but line breaks as for a book of long lines, where a
// search for each break in turn pays its call for every line.
template <typename Take> void forEachBreak(const char *data, qsizetype n, Take take)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(13);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        for (unsigned bits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))); bits; bits &= bits - 1)
            take(i + qsizetype(qCountTrailingZeroBits(bits)));
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == 13)
            take(i);
    }
}

} // namespace

void TextStore::indexLines()
{
    // Counted first, the index is made at its size: grown step by step, a book of tens of millions
    // of lines would copy it over and over and hold it twice at the last step.
    qsizetype breaks = 0;
    if (m_compact)
        forEachBreak(m_bytes.constData(), m_bytes.size(), [&](qsizetype) { ++breaks; });
    else
        breaks = qsizetype(std::count(m_utf16.cbegin(), m_utf16.cend(), BookText::LineBreakChar));
    m_lineStarts.clear();
    m_lineStarts.shrink_to_fit();
    m_lineStarts.reserve(size_t(breaks) + 1);
    m_lineStarts.push_back(0);
    if (m_compact) {
        forEachBreak(m_bytes.constData(), m_bytes.size(),
                     [&](qsizetype i) { m_lineStarts.push_back(qint32(i + 1)); });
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
        m_bytes.remove(0, n);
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

void TextStore::truncate(qsizetype n)
{
    n = qBound<qsizetype>(0, n, size());
    if (n == size())
        return;
    if (m_compact)
        m_bytes.truncate(n);
    else
        m_utf16.truncate(n);
    // A line starts at n itself when the kept part ends with a break.
    const auto firstGone = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), qint32(n));
    m_lineStarts.erase(firstGone, m_lineStarts.end());
}

void TextStore::replace(qsizetype position, qsizetype n, QStringView text)
{
    position = qBound<qsizetype>(0, position, size());
    n = qBound<qsizetype>(0, n, size() - position);
    if (m_compact && (m_page ? m_page->holds(text) : fitsLatin1(text))) {
        m_bytes.replace(position, n, m_page ? m_page->bytesOf(text) : text.toLatin1());
    } else {
        if (m_compact) {
            m_utf16 = chars().toString();
            m_bytes = QByteArray();
            m_page.reset();
            m_compact = false;
        }
        m_utf16.replace(position, n, text.toString());
    }
    indexLines();
}
