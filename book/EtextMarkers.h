// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

// The lines that frame the book in an e-text of today's layout: a short header closed by
// "*** START OF THE PROJECT GUTENBERG EBOOK <TITLE> ***" (older files say "THIS PROJECT") and a long
// licence opened by the matching "*** END OF ... ***" line. Real files vary in the number of stars,
// the spaces between the words and the letter case, and a long title may run on to a second line;
// all of these are recognised. Nothing else about the file is assumed.
namespace EtextMarkers {

struct Body {
    qsizetype start = -1; // first position after the START line; -1 when there is none
    qsizetype end = -1;   // position of the first character of the END line; -1 when there is none
    bool found() const { return start >= 0; }
};

// The body between the first START line that begins before searchEnd and the first END line after
// it. Lines are the text's logical lines (CR-separated). Costs one case-insensitive search for
// "GUTENBERG" over the part of the text it has to look at.
Body body(BookChars text, qsizetype searchEnd);

// Whether the logical line [start, end) is a START line (start true) or an END line (start false).
bool isMarkerLine(BookChars text, qsizetype start, qsizetype end, bool startLine);

} // namespace EtextMarkers
