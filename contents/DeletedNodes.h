// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>
#include <optional>

// What Delete took out of the contents, newest last, so that it can be put back: each deleted node
// with its subtree, and where it stood, as rows from the top of the tree down. The contents are seen
// as a flat pre-order list of nodes with their levels, as the bookmark file has them; the tree that
// shows them does the same steps on its items. Rows stay right as long as the tree changes only by
// appending (Add BookMark), by deleting (which comes here) and by putting back the newest deletion
// first; whoever changes the tree in any other way (another book, nodes merged in) clears the list.
class DeletedNodes
{
public:
    struct Node {
        int level = 0; // ancestors; in a deletion, counted from the deleted node, which has level 0
        QString caption;
        qint32 position = 0;
        qint16 chapter = -1;
        bool expanded = false;

        bool operator==(const Node &o) const
        {
            return level == o.level && caption == o.caption && position == o.position &&
                   chapter == o.chapter && expanded == o.expanded;
        }
    };

    // Where a subtree goes back: under the node at parentIndex of the flat list (-1: the top level),
    // as its child number row; nodes are the subtree's, levels counted from its root.
    struct Restore {
        int parentIndex = -1;
        int row = 0;
        QVector<Node> nodes;
    };

    // Deletions beyond this many are forgotten, the oldest first.
    static constexpr int Limit = 100;

    // Takes the node at index with its descendants out of nodes and keeps them, with where they
    // stood, as the newest deletion. An index outside the list changes nothing.
    void remove(QVector<Node> &nodes, int index);
    // Puts the newest deletion back into nodes where it stood and forgets it; says where, for the
    // tree that shows the nodes. None when there is nothing to put back, or when its place is gone
    // (the deletion is then forgotten).
    std::optional<Restore> undo(QVector<Node> &nodes);

    bool isEmpty() const { return m_deletions.isEmpty(); }
    int count() const { return int(m_deletions.size()); }
    void clear() { m_deletions.clear(); }

    // One past the last descendant of the node at index.
    static int subtreeEnd(const QVector<Node> &nodes, int index);

private:
    struct Deletion {
        QVector<int> parentRows; // rows of the ancestors, from the top level down
        int row = 0;             // row under the parent
        QVector<Node> nodes;
    };
    QVector<Deletion> m_deletions;
};
