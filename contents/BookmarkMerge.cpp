// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/BookmarkMerge.h"

#include <QSet>

namespace BookmarkMerge {

namespace {

using BookmarkFormat::Entry;
using Key = std::pair<QString, qint32>;

Key keyOf(const Entry &e)
{
    return {e.caption, e.position};
}

// The end of the subtree of the entry at i: the index of the first later entry that is not below it.
int subtreeEnd(const QVector<Entry> &list, int i)
{
    int k = i + 1;
    while (k < list.size() && list[k].level > list[i].level)
        ++k;
    return k;
}

// The first entry with key among the children of parent (the top level for -1).
int findChild(const QVector<Entry> &list, int parent, const Key &key)
{
    const int level = parent < 0 ? 0 : list[parent].level + 1;
    const int end = parent < 0 ? int(list.size()) : subtreeEnd(list, parent);
    for (int k = parent + 1; k < end; ++k) {
        if (list[k].level == level && keyOf(list[k]) == key)
            return k;
    }
    return -1;
}

int find(const QVector<Entry> &list, const Key &key)
{
    for (int k = 0; k < list.size(); ++k) {
        if (keyOf(list[k]) == key)
            return k;
    }
    return -1;
}

} // namespace

Result merge(const QVector<Entry> &base, const QVector<Entry> &ours, const QVector<Entry> &theirs)
{
    Result result;
    result.entries = ours;
    result.added = QVector<bool>(ours.size(), false);

    QSet<Key> known;
    for (const Entry &e : base)
        known.insert(keyOf(e));
    for (const Entry &e : ours)
        known.insert(keyOf(e));

    // Where each of theirs stands in their tree: its parent and the sibling before it.
    QVector<int> path; // path[k]: the latest entry of theirs at level k
    for (int j = 0; j < theirs.size(); ++j) {
        const Entry &e = theirs[j];
        const int level = qBound(0, e.level, int(path.size()));
        const int parent = level > 0 ? path[level - 1] : -1;
        const int before = path.size() > level ? path[level] : -1;
        path.resize(level + 1);
        path[level] = j;
        if (known.contains(keyOf(e)))
            continue;
        known.insert(keyOf(e));

        QVector<Entry> &list = result.entries;
        const int under = parent < 0 ? -1 : find(list, keyOf(theirs[parent]));
        const int last = under < 0 ? int(list.size()) : subtreeEnd(list, under);
        int at = last;
        if (parent >= 0 && under < 0) {
            // We deleted the parent: the addition is kept at the end rather than lost with it.
        } else if (before >= 0) {
            const int sibling = findChild(list, under, keyOf(theirs[before]));
            if (sibling >= 0)
                at = subtreeEnd(list, sibling);
        } else {
            at = under + 1; // the first child, or the first entry of all
        }
        list.insert(at, Entry{under < 0 ? 0 : list[under].level + 1, e.caption, e.position});
        result.added.insert(at, true);
        ++result.addedCount;
    }
    return result;
}

} // namespace BookmarkMerge
