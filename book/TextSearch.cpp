// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/TextSearch.h"

#include "book/TextSearchUnits.h"

#include <QList>
#include <QVarLengthArray>
#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextSearch {

namespace {

using Units::AsIs;
using Units::codePointAt;
using Units::codePointBefore;
using Units::Folded;
using Units::IsPaged;
using Units::IsUtf16;
using Units::unitAt;
using Units::wordCharAt;
using Units::wordCharBefore;

// The places in a pattern where a start is looked at before the pattern is compared there: a
// unit of the text must be one of the forms of the pattern's unit at each such offset. Two-way
// matching compares from its split point on, so two of them are the units at the split and the
// one after it (a start that passes can then only be left by a step of three or more, which keeps
// a text that repeats in short steps from costing a search step per place), and one is the end of
// the pattern further from the split, so that an ordinary word is looked at in far-apart places.
struct Probe {
    qsizetype offset = 0;
    QVarLengthArray<char16_t, 4> forms;
};
using Probes = QVarLengthArray<Probe, 3>;

#if defined(__SSE2__)
// Tells, for a register's worth of positions at once (eight UTF-16 units, sixteen one-byte ones),
// which could start a match: those where every probe finds one of its forms. A search that meets
// nothing thus reads the book at the speed of memory; the few positions that pass are compared.
template <typename Text> class BlockFilter
{
public:
    using Unit = std::conditional_t<IsUtf16<Text>, char16_t, uchar>;
    static constexpr qsizetype Width = qsizetype(sizeof(__m128i) / sizeof(Unit));
    static constexpr int MaxForms = 4;
    static constexpr int MaxProbes = 3;

    // False when a unit has more forms than the filter compares; the search then goes unit by unit.
    // A form the text cannot hold (beyond Latin-1 in a one-byte text) is left out; when no form of
    // some probe is left, nothing can match (never() says so).
    bool setUp(Probes probes)
    {
        if (probes.size() > MaxProbes)
            return false;
        m_probeCount = int(probes.size());
        for (int p = 0; p < m_probeCount; ++p) {
            auto &forms = probes[p].forms;
            if constexpr (!IsUtf16<Text>) {
                forms.erase(std::remove_if(forms.begin(), forms.end(), [](char16_t u) { return u > 0xFF; }),
                            forms.end());
                if (forms.isEmpty()) {
                    m_never = true;
                    return true;
                }
            }
            if (forms.size() > MaxForms)
                return false;
            // Unused slots repeat a form, so every slot can be compared.
            for (int i = 0; i < MaxForms; ++i)
                m_forms[p][i] = splat(forms[qMin<qsizetype>(i, forms.size() - 1)]);
            m_offsets[p] = probes[p].offset;
        }
        return true;
    }

    bool never() const { return m_never; }

    // A mask over the positions from units on that pass: two bits a position in UTF-16, one in
    // Latin-1, the lowest for the first position.
    unsigned candidates(const Unit *units) const
    {
        __m128i pass = anyOf(load(units + m_offsets[0]), m_forms[0]);
        for (int p = 1; p < m_probeCount; ++p)
            pass = _mm_and_si128(pass, anyOf(load(units + m_offsets[p]), m_forms[p]));
        return unsigned(_mm_movemask_epi8(pass));
    }

    static constexpr int BitsPerLane = int(sizeof(Unit));
    static int lowestLane(unsigned bits) { return int(qCountTrailingZeroBits(bits)) / BitsPerLane; }
    static int highestLane(unsigned bits) { return (31 - int(qCountLeadingZeroBits(bits))) / BitsPerLane; }

private:
    static __m128i load(const Unit *units)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
    }
    static __m128i splat(char16_t u)
    {
        if constexpr (IsUtf16<Text>)
            return _mm_set1_epi16(short(u));
        else
            return _mm_set1_epi8(char(u));
    }
    static __m128i equal(__m128i a, __m128i b)
    {
        if constexpr (IsUtf16<Text>)
            return _mm_cmpeq_epi16(a, b);
        else
            return _mm_cmpeq_epi8(a, b);
    }
    static __m128i anyOf(__m128i v, const __m128i (&forms)[MaxForms])
    {
        return _mm_or_si128(_mm_or_si128(equal(v, forms[0]), equal(v, forms[1])),
                            _mm_or_si128(equal(v, forms[2]), equal(v, forms[3])));
    }

    __m128i m_forms[MaxProbes][MaxForms];
    qsizetype m_offsets[MaxProbes] = {};
    int m_probeCount = 0;
    bool m_never = false;
};
#endif

// Crochemore and Perrin's two-way matching over a pattern of code units, the algorithm of glibc's
// memmem: however the text and the pattern repeat themselves, a search reads each unit of the text
// about twice at most and needs no table beyond the pattern. (A search that compares in full at
// every place where the first and last units agree takes the length of the pattern at each place
// of a run such as "aaaa...", and a Find of a long run froze the window for many seconds.)
class TwoWay
{
public:
    explicit TwoWay(QVarLengthArray<char16_t, 64> pattern) : m_p(std::move(pattern))
    {
        const qsizetype m = m_p.size();
        m_suffix = criticalFactorization(&m_period);
        // The whole pattern repeats with the period of its right half: a match shifted by that
        // period leaves a known stretch matched, which the memory keeps from being read again.
        m_periodic = m_period + m_suffix <= m &&
                     std::equal(m_p.cbegin(), m_p.cbegin() + m_suffix, m_p.cbegin() + m_period);
        if (!m_periodic)
            m_period = qMax(m_suffix, m - m_suffix) + 1;
    }

    // The first start j in [first, last] (last + m no further than the text's end) where the units
    // at(j), at(j + 1), ... are the pattern and accept(j) holds. skip(j, last) gives the first
    // start from j on that may match at all (the block filter's candidates), or -1; it lets a
    // search pass over most of a book at the speed of memory, and is asked only where no part
    // of a match is remembered, so every unit is still compared a bounded number of times.
    template <typename At, typename Skip, typename Accept>
    qsizetype search(const At at, qsizetype first, qsizetype last, const Skip &skip,
                     const Accept &accept) const
    {
        const qsizetype m = m_p.size();
        const char16_t *const p = m_p.constData();
        const qsizetype suffix = m_suffix;
        qsizetype memory = 0;
        for (qsizetype j = first; j <= last;) {
            if (memory == 0) {
                j = skip(j, last);
                if (j < 0)
                    return -1;
            }
            qsizetype i = qMax(suffix, memory);
            while (i < m && p[i] == at(j + i))
                ++i;
            if (i < m) {
                j += i - suffix + 1;
                memory = 0;
                continue;
            }
            qsizetype k = suffix - 1;
            while (k >= memory && p[k] == at(j + k))
                --k;
            if (k < memory && accept(j))
                return j;
            j += m_period;
            memory = m_periodic ? m - m_period : 0;
        }
        return -1;
    }

    // Where the right half begins: the first unit a search compares at a start.
    qsizetype split() const { return m_suffix; }

private:
    // Where the pattern splits into a left and a right half such that the right half's period is
    // a local period of the whole: the shorter of the maximal suffixes under the order of units and
    // under its reverse. *period receives the period of the right half.
    qsizetype criticalFactorization(qsizetype *period) const
    {
        const qsizetype m = m_p.size();
        if (m < 3) {
            *period = 1;
            return m - 1;
        }
        const auto maximalSuffix = [&](bool reversed, qsizetype *suffixPeriod) {
            qsizetype best = -1;
            qsizetype j = 0;
            qsizetype k = 1;
            qsizetype p = 1;
            while (j + k < m) {
                const char16_t a = m_p[j + k];
                const char16_t b = m_p[best + k];
                if (reversed ? b < a : a < b) {
                    j += k;
                    k = 1;
                    p = j - best;
                } else if (a == b) {
                    if (k != p) {
                        ++k;
                    } else {
                        j += p;
                        k = 1;
                    }
                } else {
                    best = j++;
                    k = p = 1;
                }
            }
            *suffixPeriod = p;
            return best;
        };
        qsizetype forwardPeriod = 1;
        qsizetype reversePeriod = 1;
        const qsizetype forward = maximalSuffix(false, &forwardPeriod);
        const qsizetype reverse = maximalSuffix(true, &reversePeriod);
        if (reverse < forward) {
            *period = forwardPeriod;
            return forward + 1;
        }
        *period = reversePeriod;
        return reverse + 1;
    }

    QVarLengthArray<char16_t, 64> m_p;
    qsizetype m_suffix = 0;
    qsizetype m_period = 1;
    bool m_periodic = false;
};

// Fold is Folded or AsIs; a template, so that the comparison of a unit is inlined in the loops.
template <typename Text, typename Fold> class Searcher
{
public:
    Searcher(Text text, QStringView what, bool wholeWords, Direction direction)
        : m_text(text), m_length(what.size()), m_wholeWords(wholeWords), m_direction(direction)
    {
        QVarLengthArray<char16_t, 64> pattern(m_length);
        for (qsizetype i = 0; i < m_length; ++i)
            pattern[i] = Fold::unit(what, i);
        const QVarLengthArray<char16_t, 64> asGiven = pattern;
        // Going backward is going forward through the text and the pattern read from their ends.
        const bool backward = direction == Direction::Backward;
        if (backward)
            std::reverse(pattern.begin(), pattern.end());
        m_matcher.emplace(std::move(pattern));
        // The probes' offsets as the matcher reads the pattern, then turned into offsets from the
        // start of a match in the text as it stands.
        const qsizetype split = m_matcher->split();
        QVarLengthArray<qsizetype, 3> offsets{split};
        if (split + 1 < m_length)
            offsets.append(split + 1);
        const qsizetype farEnd = split >= m_length / 2 ? 0 : m_length - 1;
        if (!offsets.contains(farEnd))
            offsets.append(farEnd);
        bool surrogates = false;
        for (const qsizetype o : offsets) {
            const qsizetype at = backward ? m_length - 1 - o : o;
            m_probes.append({at, Fold::unitsFoldingTo(asGiven[at])});
            m_probeUnits.append(asGiven[at]);
            surrogates = surrogates || QChar::isSurrogate(asGiven[at]);
        }
#if defined(__SSE2__)
        // The filter compares what the text holds: in a code page's bytes a probe's forms are every
        // byte whose character, folded as the search folds, is the probe's unit. None at all (a
        // letter the page lacks) means nothing can match.
        Probes filterProbes = m_probes;
        if constexpr (IsPaged<Text>) {
            for (qsizetype p = 0; p < filterProbes.size(); ++p) {
                filterProbes[p].forms.clear();
                for (unsigned b = 0; b < 256; ++b) {
                    const char byte = char(b);
                    if (Fold::unit(CodePageView(&byte, 1, text.page()), 0) == m_probeUnits[p])
                        filterProbes[p].forms.append(char16_t(b));
                }
            }
        }
        // A surrogate's folding depends on its neighbour, which the filter does not see; a Latin-1
        // text holds none, so there the filter only has to see that such a pattern matches nowhere.
        m_filtered = (!IsUtf16<Text> || !surrogates) && m_filter.setUp(filterProbes);
#else
        Q_UNUSED(surrogates);
#endif
    }

    qsizetype lastStart() const
    {
        return m_text.size() - m_length;
    }

    // The first match whose start lies in [first, last]; a Forward searcher only.
    qsizetype forward(qsizetype first, qsizetype last) const
    {
        Q_ASSERT(m_direction == Direction::Forward);
        last = qMin(last, lastStart());
        if (first > last)
            return -1;
        const Text text = m_text;
        return m_matcher->search([text](qsizetype i) { return Fold::unit(text, i); }, first, last,
                                 [this](qsizetype j, qsizetype to) { return nextCandidate(j, to); },
                                 [this](qsizetype s) { return acceptable(s); });
    }

    // The last match whose start lies in [first, last]; a Backward searcher only. The matcher
    // goes forward over the text read from its end: there a start j stands for the start
    // lastStart() - j of the text as it is.
    qsizetype backward(qsizetype first, qsizetype last) const
    {
        Q_ASSERT(m_direction == Direction::Backward);
        last = qMin(last, lastStart());
        if (first > last)
            return -1;
        const Text text = m_text;
        const qsizetype end = text.size() - 1;
        const qsizetype top = lastStart();
        const qsizetype j = m_matcher->search([text, end](qsizetype i) { return Fold::unit(text, end - i); },
                                              top - last, top - first,
                                              [this, top](qsizetype k, qsizetype to) {
                                                  const qsizetype s = previousCandidate(top - k, top - to);
                                                  return s < 0 ? -1 : top - s;
                                              },
                                              [this, top](qsizetype k) { return acceptable(top - k); });
        return j < 0 ? -1 : top - j;
    }

private:
    // The first start in [s, last] where the first and last units could begin and end a match.
    qsizetype nextCandidate(qsizetype s, qsizetype last) const
    {
        // The matcher often asks again a step or two further on, where a place that may match
        // already stands (a text with a short period): a look at that one place settles it.
        if (s <= last && mayStartAt(s))
            return s;
#if defined(__SSE2__)
        if (m_filtered) {
            if (m_filter.never())
                return -1;
            const auto *units = reinterpret_cast<const typename Filter::Unit *>(m_text.data());
            for (; s + Filter::Width - 1 <= last; s += Filter::Width) {
                if (const unsigned bits = m_filter.candidates(units + s))
                    return s + Filter::lowestLane(bits);
            }
        }
#endif
        for (; s <= last; ++s) {
            if (mayStartAt(s))
                return s;
        }
        return -1;
    }

    // The last such start in [first, s].
    qsizetype previousCandidate(qsizetype s, qsizetype first) const
    {
        if (s >= first && mayStartAt(s))
            return s;
#if defined(__SSE2__)
        if (m_filtered) {
            if (m_filter.never())
                return -1;
            const auto *units = reinterpret_cast<const typename Filter::Unit *>(m_text.data());
            for (; s - (Filter::Width - 1) >= first; s -= Filter::Width) {
                const qsizetype block = s - (Filter::Width - 1);
                if (const unsigned bits = m_filter.candidates(units + block))
                    return block + Filter::highestLane(bits);
            }
        }
#endif
        for (; s >= first; --s) {
            if (mayStartAt(s))
                return s;
        }
        return -1;
    }

    bool mayStartAt(qsizetype s) const
    {
        for (qsizetype p = 0; p < m_probes.size(); ++p) {
            if (Fold::unit(m_text, s + m_probes[p].offset) != m_probeUnits[p])
                return false;
        }
        return true;
    }

    // What a match of the units must also be: whole characters, and a whole word when asked.
    bool acceptable(qsizetype s) const
    {
        const qsizetype end = s + m_length;
        if constexpr (IsUtf16<Text>) {
            // Half a character is no match: it would select, and show, a broken character.
            if (s > 0 && m_text[s].isLowSurrogate() && m_text[s - 1].isHighSurrogate())
                return false;
            if (end < m_text.size() && m_text[end].isLowSurrogate() && m_text[end - 1].isHighSurrogate())
                return false;
        }
        return !m_wholeWords || (!wordCharBefore(m_text, s) && !wordCharAt(m_text, end));
    }

    Text m_text;
    qsizetype m_length;
    bool m_wholeWords;
    Direction m_direction;
    std::optional<TwoWay> m_matcher;
    Probes m_probes;
    QVarLengthArray<char16_t, 3> m_probeUnits; // each probe's unit, folded as the text is
#if defined(__SSE2__)
    using Filter = BlockFilter<Text>;
    Filter m_filter;
    bool m_filtered = false;
#endif
};

template <typename Text, typename Fold>
Match findWith(Text text, QStringView what, qsizetype from, Direction direction, bool wholeWords)
{
    const Searcher<Text, Fold> searcher(text, what, wholeWords, direction);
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

template <typename Text> QString suggestedIn(Text text, qsizetype selectionStart, qsizetype selectionEnd)
{
    const qsizetype start = qBound<qsizetype>(0, selectionStart, text.size());
    const qsizetype end = qBound<qsizetype>(start, selectionEnd, text.size());
    if (end > start && end - start <= MaxSuggestedLength) {
        const Text selected = text.sliced(start, end - start);
        if (!selected.contains(QChar(13)) && !selected.contains(QChar(10)))
            return selected.toString();
    }
    qsizetype first = start;
    while (wordCharBefore(text, first))
        first -= QChar::requiresSurrogates(codePointBefore(text, first)) ? 2 : 1;
    qsizetype last = start;
    while (wordCharAt(text, last))
        last += QChar::requiresSurrogates(codePointAt(text, last)) ? 2 : 1;
    if (last - first > MaxSuggestedLength)
        return QString();
    return text.sliced(first, last - first).toString();
}

} // namespace

Match find(BookChars text, QStringView what, qsizetype from, Direction direction, Options options)
{
    if (what.isEmpty() || what.size() > text.size())
        return {};
    from = qBound<qsizetype>(0, from, text.size());
    const bool wholeWords = options.testFlag(WholeWords);
    return text.visit([&](auto t) {
        using Text = decltype(t);
        return options.testFlag(MatchCase) ? findWith<Text, AsIs>(t, what, from, direction, wholeWords)
                                           : findWith<Text, Folded>(t, what, from, direction, wholeWords);
    });
}

QVector<Match> findAll(BookChars text, QStringView what, qsizetype from, qsizetype to, Options options,
                       int limit)
{
    QVector<Match> matches;
    from = qBound<qsizetype>(0, from, text.size());
    to = qBound<qsizetype>(from, to, text.size());
    if (what.isEmpty() || from == to)
        return matches;
    // Two characters either side let the whole-word test see a surrogate pair's whole code point.
    const qsizetype first = qMax<qsizetype>(0, from - 2);
    const qsizetype last = qMin(text.size(), to + what.size() + 2);
    const BookChars window = text.visit([&](auto t) { return BookChars(t.mid(first, last - first)); });
    qsizetype at = from - first;
    while (matches.size() < limit) {
        Match m = find(window, what, at, Direction::Forward, options);
        if (!m.isValid() || m.wrapped || m.position + first >= to)
            break;
        at = m.position + m.length;
        m.position += first;
        matches.append(m);
    }
    return matches;
}

bool isWordCharAt(BookChars text, qsizetype position)
{
    return text.visit([&](auto t) { return wordCharAt(t, position); });
}

bool isWordCharBefore(BookChars text, qsizetype position)
{
    return text.visit([&](auto t) { return wordCharBefore(t, position); });
}

QString suggestedText(BookChars text, qsizetype selectionStart, qsizetype selectionEnd)
{
    return text.visit([&](auto t) { return suggestedIn(t, selectionStart, selectionEnd); });
}

} // namespace TextSearch
