// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The widget-free rules of the contents tree: where chapter headings are and which node precedes a
// text position.
namespace ChapterScan {

// Positions of the chapter headings in text: every match of "CHAPTER" found without regard to case
// from position 1 on whose seven characters are exactly "CHAPTER" or "Chapter". After an accepted
// match the search goes on from two characters further, after a rejected one from the next.
QVector<qint32> headings(BookChars text);

// The headings the contents tree lists: those of headings(), or, in a book that never says
// "CHAPTER" or "Chapter", its heading lines in other languages (HeadingLines::find).
QVector<qint32> contentsHeadings(BookChars text);
// The captions of the nodes for headings that contentsHeadings() found: empty for the chapters of
// headings(), whose nodes are "CHAPTER n"; the heading's own word and number ("ГЛАВА 1") for
// heading lines, as many as the tree lists.
QStringList captions(BookChars text, const QVector<qint32> &headings);

// The most chapter nodes a scan makes. A tree of 10,000 nodes fills in some tens of milliseconds and
// holds a few megabytes, and no real book has half as many headings; a text with hundreds of
// thousands of matches (a word list, a generated file) would otherwise hold the window for a second
// and more and take hundreds of megabytes for a tree no one can use.
constexpr int MaxChapterNodes = 10000;

// The caption of the chapter node numbered n: "CHAPTER n", however large n is (the node's
// TBookPlace::Chapter is 16 bits; the caption is not).
QString caption(qsizetype n);
// What TBookPlace::Chapter holds for the chapter node numbered n: n, or the largest 16-bit number
// for a node beyond it (nothing reads it; a wrapped number would turn negative, as a bookmark's).
qint16 storedChapter(qsizetype n);
// The caption of the node that stands, after the last listed chapter, for the headings that were
// found but not listed.
QString unlistedCaption(qsizetype unlisted);

// The absolute index at which the binary search over nodeCount nodes ends for pos: the last node
// whose position is less than pos while positions are non-decreasing, else node 0. Throws
// ETreeViewError("Invalid index") when there are no nodes.
int precedingIndex(int nodeCount, const std::function<qint32(int)> &positionAt, qint32 pos);

} // namespace ChapterScan
