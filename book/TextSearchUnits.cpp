// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/TextSearchUnits.h"

namespace TextSearch::Units {

char16_t foldedBeyondAscii(QStringView t, qsizetype i)
{
    const char16_t c = t[i].unicode();
    if (!QChar::isSurrogate(c)) {
        const char32_t f = QChar::toCaseFolded(char32_t(c));
        // A character whose folding needs a surrogate pair is kept as it is, so one unit always
        // folds to one.
        return QChar::requiresSurrogates(f) ? c : char16_t(f);
    }
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 < t.size() && QChar::isLowSurrogate(t[i + 1].unicode())) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, t[i + 1].unicode()));
            if (QChar::requiresSurrogates(f))
                return QChar::highSurrogate(f);
        }
        // A lone high surrogate, or a pair that folds into the basic plane, keeps its own unit.
        return c;
    }
    // A low surrogate is folded together with the high one before it and gives the folded pair's
    // second half.
    if (i > 0 && QChar::isHighSurrogate(t[i - 1].unicode())) {
        const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(t[i - 1].unicode(), c));
        if (QChar::requiresSurrogates(f))
            return QChar::lowSurrogate(f);
    }
    return c;
}

} // namespace TextSearch::Units
