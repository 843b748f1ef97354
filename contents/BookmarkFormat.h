// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The bookmark file, without a tree: a book's contents as a flat pre-order list of entries, each
// stored as two lines, the caption indented by one tab per level and the text position in decimal,
// both ending in CR LF. Reading follows the old rules exactly (any line break, NUL ends the text,
// tabs and spaces as indentation, the "$" hexadecimal integers), because existing files rely on them.
namespace BookmarkFormat {

struct Entry {
    int level = 0; // number of ancestors
    QString caption;
    qint32 position = 0;

    bool operator==(const Entry &o) const
    {
        return level == o.level && caption == o.caption && position == o.position;
    }
};

// The file's bytes for entries in pre-order (0 bytes for none), captions in the given encoding when
// it is UTF-8 or Windows-1252 (as the old books' files are); for a book in any other encoding the
// file is UTF-8 and begins with a byte order mark.
// Leading tabs and spaces of a caption and line breaks or NULs inside it are not written: the
// reader would take them for indentation or line ends and misplace or lose every later entry.
QByteArray write(const QVector<Entry> &entries, TextEncoding::Encoding encoding);

// The lines of the file's bytes: a line ends at CR LF, a lone CR or a lone LF; a NUL ends the text;
// a break after the last line is optional and makes no empty line of its own.
QVector<QByteArrayView> splitLines(QByteArrayView bytes);

// The rest of text after its leading tabs and spaces; *count receives how many there were.
QStringView SkipIndent(QStringView text, int *count);

// Why a read stopped, with the exact message the caller raises.
struct Fault {
    enum Kind { None, OddLineCount, TooDeep, NotAnInteger };
    Kind kind = None;
    QString message;
};

struct ReadResult {
    QVector<Entry> entries; // every entry before the fault, levels as placed
    // A caption read, the failing entry's included, holds "CHAPTER", or a top-level one is a heading
    // line's caption (HeadingLines::isCaption).
    bool hasChapters = false;
    Fault fault;
};

// The longest caption read, in characters; a longer one keeps its start and ends in an ellipsis.
// A caption of a megabyte made the tree take seconds to show it and to answer every click on it.
constexpr qsizetype MaxCaptionChars = 1000;

// Reads the entries of a file's bytes: in UTF-8 when they begin with a byte order mark (which is
// not part of the first caption), else in the given encoding (UTF-8 for UTF-16 and UTF-32). A fault stops the
// read at the failing entry, which adds nothing; the entries before it are kept. The first entry is top-level
// whatever its indentation; later ones go at their indentation, which may be at most one deeper than the
// entry before. Captions longer than MaxCaptionChars are cut (whether one holds "CHAPTER" is asked of it
// whole).
ReadResult read(QByteArrayView bytes, TextEncoding::Encoding encoding);

// Throws the fault's exception: ETreeViewError for an entry placed too deep, LexoraError otherwise.
[[noreturn]] void raise(const Fault &fault);

// A free name beside fileName for keeping an old file: fileName + ".bak", else ".bak2", ".bak3"...
// Empty when none of the first hundred is free.
QString backupName(const QString &fileName);

} // namespace BookmarkFormat
