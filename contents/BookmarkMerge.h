// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "contents/BookmarkFormat.h"

#include <QVector>

// Two readers on one book each keep its contents and write them to the same bookmark file. Before
// one writes, it takes in what the other added since it last read or wrote the file, so that
// neither drops the other's bookmarks. An entry is known by its caption and position; only
// additions are taken in: what this reader deleted or edited stays as it is here.
namespace BookmarkMerge {

struct Result {
    QVector<BookmarkFormat::Entry> entries; // ours with the other reader's additions, in pre-order
    QVector<bool> added;                    // for each entry: one of the other reader's additions
    int addedCount = 0;
};

// base: the file's entries when we last read or wrote it (none when there was no file); ours: our
// tree now; theirs: the file's entries now. Each entry of theirs that is neither in base nor in ours
// is added under the entry its parent matches (at the top level when we deleted that parent), right
// after its preceding sibling when we have it, as the first child when it has none, else as the
// last. Ours keeps its order and shape; identical additions are taken once.
Result merge(const QVector<BookmarkFormat::Entry> &base, const QVector<BookmarkFormat::Entry> &ours,
             const QVector<BookmarkFormat::Entry> &theirs);

} // namespace BookmarkMerge
