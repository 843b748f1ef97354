// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QFlags>
#include <QString>
#include <QStringView>
#include <QVector>

// Finding a text in the book for the reader's Find command: the next or previous occurrence from a
// position, with or without regard to case, optionally as a whole word, wrapping round the end (or
// the start) of the text. It works on a view of the book's whole text, in whichever form the book is
// held, and never copies or widens it. Its time grows with the text's length alone, never with the
// product of the text's and the pattern's: a run of one letter searched for a long run of it costs
// no more than a plain word does, and a find that meets nothing across a 32 MB book reads each
// character about twice at most.
namespace TextSearch {

enum class Direction { Forward, Backward };

enum Option {
    NoOption = 0,
    // Letters must have the same case; without it they are compared by their simple case folding
    // (one character for one, so a match is as long as what was looked for).
    MatchCase = 0x1,
    // The match is neither preceded nor followed by a letter or digit.
    WholeWords = 0x2,
};
Q_DECLARE_FLAGS(Options, Option)

struct Match {
    qsizetype position = -1; // -1 when nothing was found
    qsizetype length = 0;
    // True when the match lies on the far side of the end (or, going backward, the start) of the
    // text, so the search went round to reach it.
    bool wrapped = false;

    bool isValid() const { return position >= 0; }
};

// Forward: the first occurrence that starts at or after from; when there is none, the first in the
// text (wrapped). Backward: the last occurrence that starts before from; when there is none, the
// last in the text (wrapped). So a search from the start of a found match backward, or from its end
// forward, never gives that match again unless it is the only one (and then says it wrapped).
// A from outside the text counts as its nearest end. An empty what is found nowhere.
Match find(BookChars text, QStringView what, qsizetype from, Direction direction, Options options = {});

// The matches that start in [from, to), in order and not overlapping, as a forward search from from
// would find them one after another without going round; at most limit of them. Only the text from
// just before from to just past to is read, so the cost is that of the range, not of the book.
QVector<Match> findAll(BookChars text, QStringView what, qsizetype from, qsizetype to, Options options = {},
                       int limit = 1000);

// True when the character (code point) that starts at, or ends just before, a position counts as
// part of a word: a letter or a number (digits included). Beyond either end of the text is no word.
bool isWordCharAt(BookChars text, qsizetype position);
bool isWordCharBefore(BookChars text, qsizetype position);

// What Find offers to look for: the selection [selectionStart, selectionEnd) when it is not empty,
// lies within one line and is no longer than MaxSuggestedLength, else the word that the position
// selectionStart is in or touches; an empty string when there is none.
constexpr qsizetype MaxSuggestedLength = 256;
QString suggestedText(BookChars text, qsizetype selectionStart, qsizetype selectionEnd);

} // namespace TextSearch

Q_DECLARE_OPERATORS_FOR_FLAGS(TextSearch::Options)
