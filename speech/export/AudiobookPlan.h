// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"
#include "common/TextEncoding.h"

#include <QString>
#include <QVector>

// What an audiobook of a book is made of, before anything is spoken: one track for each top-level
// node of the contents tree, from the node's position to the next one's (the last to the end of the
// book), or one track of the whole book when the tree has none; the name of each track's file and
// its tags; and the playlist that lists them.
namespace AudiobookPlan {

// A top-level node of the contents tree.
struct Node {
    QString caption;
    qint32 position = 0;
};

struct Track {
    int number = 0;   // from 1
    QString title;    // the node's caption, or the book's title for a book without nodes
    qint32 start = 0; // text position where its speech starts
    qint32 end = -1;  // where the next track starts; -1: the end of the book
    QString fileName; // "01 CHAPTER 1.opus"
};

// The top-level nodes of the contents tree the book at bookPath gets when it is opened, for its
// text (the header cut) in encoding: those of its bookmark file when it has one, else its chapter
// headings as the tree lists them. Throws LexoraError when the bookmark file cannot be read.
QVector<Node> treeNodes(BookChars text, const QString &bookPath, TextEncoding::Encoding encoding);

// The book's title as the tracks' album and a lone track's title: the book file's name without
// its folder and extension.
QString bookTitle(const QString &bookPath);

// The tracks for the nodes, in the order of their positions (nodes at the same place keep the
// tree's order; positions outside the text are taken as its end).
QVector<Track> tracks(const QVector<Node> &nodes, qint32 textLength, const QString &bookTitle);

// "NN title.opus": the number with as many digits as the last one needs (at least two), then the
// title with what a file name cannot hold or shows badly (slashes, control characters, a leading
// dot, runs of spaces) made harmless and cut to a sensible length.
QString fileName(int number, int total, const QString &title);

// The playlist's name in the folder: the book's title with ".m3u".
QString playlistName(const QString &bookTitle);

// An extended M3U playlist (UTF-8) of the tracks with their durations in seconds (as many
// durations as tracks; a negative one is written as unknown), file names relative to the folder.
QByteArray playlist(const QVector<Track> &tracks, const QVector<double> &seconds);

} // namespace AudiobookPlan
