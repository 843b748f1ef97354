// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookChars.h"

#include <QString>
#include <QVector>
#include <functional>

// The widget-free rules of the contents tree: where chapter headings are and which node precedes a
// text position.
namespace ChapterScan {

// Positions of the chapter headings in text: every match of "CHAPTER" found without regard to case
// from position 1 on whose seven characters are exactly "CHAPTER" or "Chapter". After an accepted
// match the search goes on from two characters further, after a rejected one from the next.
QVector<qint32> headings(BookChars text);

// The absolute index at which the binary search over nodeCount nodes ends for pos: the last node
// whose position is less than pos while positions are non-decreasing, else node 0. Throws
// ETreeViewError("Invalid index") when there are no nodes.
int precedingIndex(int nodeCount, const std::function<qint32(int)> &positionAt, qint32 pos);

} // namespace ChapterScan
