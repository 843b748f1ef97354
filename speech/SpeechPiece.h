// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QString>
#include <QStringList>

// The widget-free rules of one speech piece: how the ends found by the text view's searches combine,
// which periods do not end a sentence, when a piece is a chapter heading, and how the selected text
// becomes the speech text handed to the speaking character. The text view's part (where the caret
// is, what is selected) stays with the main window's ReadNextPiece.
namespace SpeechPiece {

// The periods that do not end a sentence, compared exactly: "Mr.", "Mrs." and "Miss.".
const QStringList &abbreviations();

// The earlier of two search results, compared as signed numbers. A failed search (-1) is not
// skipped but wins, so the piece then runs to the end of the text: the reading has always cut
// pieces this way.
qint32 earlierEnd(qint32 a, qint32 b);

// Where a piece ends, from where the first sentence end (a) and the first blank line (b) after the
// caret were found: the nearer of the two that were found; -1, the rest of the text, only when
// neither was. A failed search must not win over an end that was found, or a book without blank
// lines would be read as one piece from the caret to its end.
qint32 pieceEnd(qint32 a, qint32 b);

// True when the piece holds "CHAPTER" or "Chapter" anywhere (exact case).
bool isChapterHeading(const QString &piece);

// The spoken form of a selected heading: "Chapter " and the arabic value of the heading's text from
// its 8th character on (nothing when it is shorter). The offsets assume the heading word starts the
// selection; whatever stands there instead is counted all the same.
QString headingText(const QString &heading);

// The text with the ASCII capitals A to Z in lower case; every other character is left as it is.
QString lowerAscii(const QString &text);

// The speech text: the speed tag "\spd=" speed "\" followed by the piece with every CR turned into
// a space.
QString speechText(qint32 speed, const QString &piece);

// Where the piece at caret ends in text: the first period after the caret that does not end an
// abbreviation, or the first blank line (paragraphBreak) after it, whichever comes first; -1 when
// there is neither. The searches are the text view's (BookText::find).
qint32 findPieceEnd(BookChars text, qint32 caret, const QString &paragraphBreak);

// One piece cut from the text at the caret, as reading aloud selects and speaks it.
struct Cut {
    qint32 sentenceEnd = -1; // where the first selection ends (findPieceEnd); -1: the end of the text
    qint32 end = -1;         // where the piece ends: sentenceEnd, or the end of a heading's words
    bool heading = false;
    QString piece; // the prepared text: a heading's spoken form, else the text lower-cased
    QString shown; // the piece with its capitals, every CR a space, for the balloon
    // Where the next piece starts: 0 after the last piece of the text.
    qint32 next() const { return end + 1; }
};

// Cuts the piece at caret (0 to the text's length): the text from the caret to findPieceEnd and,
// when that holds a chapter heading, only the heading's words up to the first space or lineBreak
// from the caret's 10th character on. Selections behave as the text view's: an end of -1 or beyond
// the text runs to its end.
Cut cut(BookChars text, qint32 caret, const QString &lineBreak, const QString &paragraphBreak);

} // namespace SpeechPiece

// A copy of text with every CR turned into a space; line feeds stay, nothing is trimmed or merged.
QString ReplaceCRBySpace(const QString &text);
