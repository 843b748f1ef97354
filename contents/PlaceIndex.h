// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVector>
#include <QtGlobal>

// The contents' nodes ordered by the text position they stand for, to name the node a text position
// is in. The tree's own order is not the text's: a bookmark added later may stand before the
// chapter it was filed under, so the position order is kept apart from it. A node at a position
// counts for that position (a heading at the caret is the caret's chapter); of several nodes at one
// position the shallowest, then the first in the tree, is the one named.
class PlaceIndex
{
public:
    PlaceIndex() = default;
    // positions and levels are the nodes' in pre-order; both lists are as long.
    PlaceIndex(const QVector<qint32> &positions, const QVector<int> &levels);

    // The pre-order index of the node that position lies in: the one at the greatest position not
    // after it; -1 when every node stands after position, or there are none.
    int containing(qint32 position) const;
    bool isEmpty() const { return m_positions.isEmpty(); }

private:
    QVector<qint32> m_positions; // ascending
    QVector<int> m_nodes;        // the pre-order index at each of m_positions
};
