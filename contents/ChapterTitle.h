// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QString>

// What the book itself calls a chapter, for the contents tree to show beside a node's caption: the
// heading line from the node's position to the end of its line and, for a heading of a word and a
// number, the short title line after it when one follows within a blank line or two
// ("CHAPTER I · M. MYRIEL"). Only the lines at the position are read, never the book.
namespace ChapterTitle {

// Longest piece of either line shown; a longer one is cut with an ellipsis.
constexpr int MaxLineChars = 60;
// A title line is a short line: a longer one is the chapter's first line of prose.
constexpr int MaxTitleChars = 60;

// The heading at position in text, with its title line; empty for a position outside the text or
// a heading line that is blank.
QString of(BookChars text, qint32 position);

} // namespace ChapterTitle
