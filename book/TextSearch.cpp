// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/TextSearch.h"

#include <QList>
#include <QVarLengthArray>
#include <QtAlgorithms>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextSearch {

namespace {

char16_t foldedBeyondAscii(QStringView t, qsizetype i)
{
    const char16_t c = t[i].unicode();
    if (!QChar::isSurrogate(c)) {
        const char32_t f = QChar::toCaseFolded(char32_t(c));
        return QChar::requiresSurrogates(f) ? c : char16_t(f);
    }
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 < t.size() && QChar::isLowSurrogate(t[i + 1].unicode())) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, t[i + 1].unicode()));
            if (QChar::requiresSurrogates(f))
                return QChar::highSurrogate(f);
        }
        return c;
    }
    if (i > 0 && QChar::isHighSurrogate(t[i - 1].unicode())) {
        const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(t[i - 1].unicode(), c));
        if (QChar::requiresSurrogates(f))
            return QChar::lowSurrogate(f);
    }
    return c;
}

// The code unit at i as it is after the simple case folding of the code point it belongs to. Both
// halves of a surrogate pair are folded as one character, so a letter beyond the basic plane
// matches its other case; every folding keeps the number of code units. Plain ASCII, most of a
// book, is folded inline.
struct Folded {
    static char16_t unit(QStringView t, qsizetype i)
    {
        const char16_t c = t[i].unicode();
        if (c < 0x80)
            return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c;
        return foldedBeyondAscii(t, i);
    }
    // Every unit of the basic plane outside the surrogates that folds to folded, itself included.
    static QVarLengthArray<char16_t, 4> unitsFoldingTo(char16_t folded)
    {
        // The units that folding changes, with what they fold to: found once for the whole run,
        // since every find that ignores case asks for the forms of two units.
        static const QList<std::pair<char16_t, char16_t>> changed = [] {
            QList<std::pair<char16_t, char16_t>> list;
            for (char32_t u = 0; u <= 0xFFFF; ++u) {
                const char32_t f = QChar::toCaseFolded(u);
                if (f != u && !QChar::isSurrogate(u) && !QChar::requiresSurrogates(f))
                    list.append({char16_t(u), char16_t(f)});
            }
            return list;
        }();
        QVarLengthArray<char16_t, 4> units{folded};
        for (const auto &[unit, f] : changed) {
            if (f == folded)
                units.append(unit);
        }
        return units;
    }
};
struct AsIs {
    static char16_t unit(QStringView t, qsizetype i) { return t[i].unicode(); }
    static QVarLengthArray<char16_t, 4> unitsFoldingTo(char16_t unit) { return {unit}; }
};

char32_t codePointAt(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype i)
{
    const QChar c = text[i - 1];
    if (c.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], c);
    return c.unicode();
}

bool isWordChar(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

#if defined(__SSE2__)
// Tells, for eight positions at once, which could start a match: those whose unit is one of the
// forms of the first unit looked for and whose unit m - 1 further on is one of the forms of the
// last. A search that meets nothing thus reads the book at the speed of memory; the few positions
// that pass are compared in full.
class BlockFilter
{
public:
    static constexpr qsizetype Width = 8;
    static constexpr int MaxForms = 4;

    // False when a unit has more forms than the filter compares; the search then goes unit by unit.
    bool setUp(const QVarLengthArray<char16_t, 4> &firstForms, const QVarLengthArray<char16_t, 4> &lastForms,
               qsizetype distance)
    {
        if (firstForms.size() > MaxForms || lastForms.size() > MaxForms)
            return false;
        // Unused slots repeat a form, so every slot can be compared.
        for (int i = 0; i < MaxForms; ++i) {
            m_first[i] = _mm_set1_epi16(short(firstForms[qMin<qsizetype>(i, firstForms.size() - 1)]));
            m_last[i] = _mm_set1_epi16(short(lastForms[qMin<qsizetype>(i, lastForms.size() - 1)]));
        }
        m_distance = distance;
        return true;
    }

    // Two bits for each of the eight positions from units that pass, the lowest for the first.
    unsigned candidates(const char16_t *units) const
    {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + m_distance));
        return unsigned(_mm_movemask_epi8(_mm_and_si128(anyOf(head, m_first), anyOf(tail, m_last))));
    }

private:
    static __m128i anyOf(__m128i v, const __m128i (&forms)[MaxForms])
    {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, forms[0]), _mm_cmpeq_epi16(v, forms[1])),
                            _mm_or_si128(_mm_cmpeq_epi16(v, forms[2]), _mm_cmpeq_epi16(v, forms[3])));
    }

    __m128i m_first[MaxForms];
    __m128i m_last[MaxForms];
    qsizetype m_distance = 0;
};
#endif

// Fold is Folded or AsIs; a template, so that the comparison of a unit is inlined in the loops.
template <typename Fold> class Searcher
{
public:
    Searcher(QStringView text, QStringView what, bool wholeWords)
        : m_text(text), m_length(what.size()), m_wholeWords(wholeWords)
    {
        m_pattern.resize(m_length);
        for (qsizetype i = 0; i < m_length; ++i)
            m_pattern[i] = Fold::unit(what, i);
#if defined(__SSE2__)
        // A surrogate's folding depends on its neighbour, which the filter does not see.
        const char16_t first = m_pattern.front();
        const char16_t last = m_pattern.back();
        m_filtered = !QChar::isSurrogate(first) && !QChar::isSurrogate(last) &&
                     m_filter.setUp(Fold::unitsFoldingTo(first), Fold::unitsFoldingTo(last), m_length - 1);
#endif
    }

    qsizetype lastStart() const
    {
        return m_text.size() - m_length;
    }

    // The first match whose start lies in [first, last].
    qsizetype forward(qsizetype first, qsizetype last) const
    {
        last = qMin(last, lastStart());
        qsizetype s = first;
#if defined(__SSE2__)
        if (m_filtered) {
            const char16_t *units = m_text.utf16();
            for (; s + BlockFilter::Width - 1 <= last; s += BlockFilter::Width) {
                for (unsigned bits = m_filter.candidates(units + s); bits;) {
                    const int lane = int(qCountTrailingZeroBits(bits)) / 2;
                    if (matchesAt(s + lane))
                        return s + lane;
                    bits &= ~(3u << (2 * lane));
                }
            }
        }
#endif
        for (; s <= last; ++s) {
            if (mayStartAt(s) && matchesAt(s))
                return s;
        }
        return -1;
    }

    // The last match whose start lies in [first, last].
    qsizetype backward(qsizetype first, qsizetype last) const
    {
        last = qMin(last, lastStart());
        qsizetype s = last;
#if defined(__SSE2__)
        if (m_filtered) {
            const char16_t *units = m_text.utf16();
            for (; s - (BlockFilter::Width - 1) >= first; s -= BlockFilter::Width) {
                const qsizetype block = s - (BlockFilter::Width - 1);
                for (unsigned bits = m_filter.candidates(units + block); bits;) {
                    const int lane = (31 - int(qCountLeadingZeroBits(bits))) / 2;
                    if (matchesAt(block + lane))
                        return block + lane;
                    bits &= ~(3u << (2 * lane));
                }
            }
        }
#endif
        for (; s >= first; --s) {
            if (mayStartAt(s) && matchesAt(s))
                return s;
        }
        return -1;
    }

private:
    bool mayStartAt(qsizetype s) const
    {
        return Fold::unit(m_text, s) == m_pattern.front() &&
               Fold::unit(m_text, s + m_length - 1) == m_pattern.back();
    }

    bool matchesAt(qsizetype s) const
    {
        for (qsizetype j = 0; j < m_length; ++j) {
            if (Fold::unit(m_text, s + j) != m_pattern[j])
                return false;
        }
        const qsizetype end = s + m_length;
        // Half a character is no match: it would select, and show, a broken character.
        if (s > 0 && m_text[s].isLowSurrogate() && m_text[s - 1].isHighSurrogate())
            return false;
        if (end < m_text.size() && m_text[end].isLowSurrogate() && m_text[end - 1].isHighSurrogate())
            return false;
        return !m_wholeWords || (!isWordCharBefore(m_text, s) && !isWordCharAt(m_text, end));
    }

    QStringView m_text;
    qsizetype m_length;
    bool m_wholeWords;
    QVarLengthArray<char16_t, 64> m_pattern;
#if defined(__SSE2__)
    BlockFilter m_filter;
    bool m_filtered = false;
#endif
};

template <typename Fold>
Match findWith(QStringView text, QStringView what, qsizetype from, Direction direction, bool wholeWords)
{
    const Searcher<Fold> searcher(text, what, wholeWords);
    const qsizetype end = searcher.lastStart();
    qsizetype p = -1;
    bool wrapped = false;
    if (direction == Direction::Forward) {
        p = searcher.forward(from, end);
        if (p < 0 && from > 0) {
            p = searcher.forward(0, from - 1);
            wrapped = true;
        }
    } else {
        if (from > 0)
            p = searcher.backward(0, from - 1);
        if (p < 0) {
            p = searcher.backward(from, end);
            wrapped = true;
        }
    }
    if (p < 0)
        return {};
    return {p, what.size(), wrapped};
}

} // namespace

Match find(QStringView text, QStringView what, qsizetype from, Direction direction, Options options)
{
    if (what.isEmpty() || what.size() > text.size())
        return {};
    from = qBound<qsizetype>(0, from, text.size());
    const bool wholeWords = options.testFlag(WholeWords);
    return options.testFlag(MatchCase) ? findWith<AsIs>(text, what, from, direction, wholeWords)
                                       : findWith<Folded>(text, what, from, direction, wholeWords);
}

bool isWordCharAt(QStringView text, qsizetype position)
{
    return position >= 0 && position < text.size() && isWordChar(codePointAt(text, position));
}

bool isWordCharBefore(QStringView text, qsizetype position)
{
    return position > 0 && position <= text.size() && isWordChar(codePointBefore(text, position));
}

QString suggestedText(QStringView text, qsizetype selectionStart, qsizetype selectionEnd)
{
    const qsizetype start = qBound<qsizetype>(0, selectionStart, text.size());
    const qsizetype end = qBound<qsizetype>(start, selectionEnd, text.size());
    if (end > start && end - start <= MaxSuggestedLength) {
        const QStringView selected = text.sliced(start, end - start);
        if (!selected.contains(QChar(13)) && !selected.contains(QChar(10)))
            return selected.toString();
    }
    qsizetype first = start;
    while (isWordCharBefore(text, first))
        first -= QChar::requiresSurrogates(codePointBefore(text, first)) ? 2 : 1;
    qsizetype last = start;
    while (isWordCharAt(text, last))
        last += QChar::requiresSurrogates(codePointAt(text, last)) ? 2 : 1;
    if (last - first > MaxSuggestedLength)
        return QString();
    return text.sliced(first, last - first).toString();
}

} // namespace TextSearch
