// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/CodePage.h"

#include <QList>
#include <QStringView>
#include <QVarLengthArray>

#include <array>
#include <type_traits>

// The units the find bar's search compares: a book's code units as they are or case-folded, in
// either form a store holds (UTF-16 or one byte a character), and what counts as a word character
// for whole-word matches. Only book/TextSearch.cpp uses them; they are apart so that the search's
// matching machinery reads on its own.
namespace TextSearch::Units {

// A book is searched in the form it is held in: UTF-16, or one byte a character (Latin-1, or a
// code page). The rules below are written once for all; in the one-byte forms no character is a
// surrogate.
template <typename Text> inline constexpr bool IsUtf16 = std::is_same_v<Text, QStringView>;
template <typename Text> inline constexpr bool IsPaged = std::is_same_v<Text, CodePageView>;

inline char16_t unitAt(QStringView t, qsizetype i)
{
    return t.utf16()[i];
}
inline char16_t unitAt(QLatin1StringView t, qsizetype i)
{
    return char16_t(uchar(t.data()[i]));
}
inline char16_t unitAt(CodePageView t, qsizetype i)
{
    return t.unit(i);
}

// The simple case folding of the code unit at i of a UTF-16 text beyond ASCII (see Folded).
char16_t foldedBeyondAscii(QStringView t, qsizetype i);

// The simple case folding of every Latin-1 character, as QChar::toCaseFolded gives it: capitals
// to small letters, the micro sign to Greek small mu; the sharp s and the small y with diaeresis
// stay as they are (their other forms are a pair, or beyond Latin-1). A table, so that folding a
// one-byte text is one load a character, without a branch.
inline constexpr std::array<char16_t, 256> Latin1Folded = [] {
    std::array<char16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        table[size_t(c)] = char16_t(c == 0xB5 ? 0x3BC : capital ? c + 0x20 : c);
    }
    return table;
}();

// The code unit at i as it is after the simple case folding of the code point it belongs to. Both
// halves of a surrogate pair are folded as one character, so a letter beyond the basic plane
// matches its other case; every folding keeps the number of code units. Plain ASCII, most of a
// book, is folded inline.
struct Folded {
    template <typename Text> static char16_t unit(Text t, qsizetype i)
    {
        if constexpr (IsPaged<Text>) {
            return t.page()->folded(uchar(t.data()[i]));
        } else if constexpr (!IsUtf16<Text>) {
            return Latin1Folded[uchar(t.data()[i])];
        } else {
            const char16_t c = unitAt(t, i);
            if (c < 0x80)
                return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c;
            return foldedBeyondAscii(t, i);
        }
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
    template <typename Text> static char16_t unit(Text t, qsizetype i) { return unitAt(t, i); }
    static QVarLengthArray<char16_t, 4> unitsFoldingTo(char16_t unit) { return {unit}; }
};

template <typename Text> char32_t codePointAt(Text text, qsizetype i)
{
    const char16_t c = unitAt(text, i);
    if constexpr (IsUtf16<Text>) {
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(unitAt(text, i + 1)))
            return QChar::surrogateToUcs4(c, unitAt(text, i + 1));
    }
    return c;
}

template <typename Text> char32_t codePointBefore(Text text, qsizetype i)
{
    const char16_t c = unitAt(text, i - 1);
    if constexpr (IsUtf16<Text>) {
        if (QChar::isLowSurrogate(c) && i >= 2 && QChar::isHighSurrogate(unitAt(text, i - 2)))
            return QChar::surrogateToUcs4(unitAt(text, i - 2), c);
    }
    return c;
}

inline bool isWordChar(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

template <typename Text> bool wordCharAt(Text text, qsizetype position)
{
    return position >= 0 && position < text.size() && isWordChar(codePointAt(text, position));
}

template <typename Text> bool wordCharBefore(Text text, qsizetype position)
{
    return position > 0 && position <= text.size() && isWordChar(codePointBefore(text, position));
}

} // namespace TextSearch::Units
