// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/DeletedNodes.h"

namespace {

using Node = DeletedNodes::Node;

// The nearest node before index with a smaller level: its parent; -1 for a top-level node.
int parentOf(const QVector<Node> &nodes, int index)
{
    const int level = nodes.at(index).level;
    for (int k = index - 1; k >= 0; --k) {
        if (nodes.at(k).level < level)
            return k;
    }
    return -1;
}

// How many siblings come before the node at index.
int rowOf(const QVector<Node> &nodes, int index)
{
    const int level = nodes.at(index).level;
    int row = 0;
    for (int k = index - 1; k >= 0 && nodes.at(k).level >= level; --k) {
        if (nodes.at(k).level == level)
            ++row;
    }
    return row;
}

struct Children {
    int firstIndexAtRow = -1; // the child at the row asked for; -1 when there are fewer children
    int count = 0;            // children counted up to it (all of them when it is not there)
};

// The child number row of the node at parent (-1: the top level).
Children childAt(const QVector<Node> &nodes, int parent, int row)
{
    const int level = parent < 0 ? 0 : nodes.at(parent).level + 1;
    const int end = parent < 0 ? int(nodes.size()) : DeletedNodes::subtreeEnd(nodes, parent);
    Children children;
    for (int k = parent + 1; k < end; ++k) {
        if (nodes.at(k).level != level)
            continue;
        if (children.count == row) {
            children.firstIndexAtRow = k;
            return children;
        }
        ++children.count;
    }
    return children;
}

} // namespace

int DeletedNodes::subtreeEnd(const QVector<Node> &nodes, int index)
{
    const int level = nodes.at(index).level;
    int end = index + 1;
    while (end < nodes.size() && nodes.at(end).level > level)
        ++end;
    return end;
}

void DeletedNodes::remove(QVector<Node> &nodes, int index)
{
    if (index < 0 || index >= nodes.size())
        return;
    Deletion deletion;
    deletion.row = rowOf(nodes, index);
    for (int up = parentOf(nodes, index); up >= 0; up = parentOf(nodes, up))
        deletion.parentRows.prepend(rowOf(nodes, up));
    const int end = subtreeEnd(nodes, index);
    const int rootLevel = nodes.at(index).level;
    deletion.nodes = nodes.mid(index, end - index);
    for (Node &node : deletion.nodes)
        node.level -= rootLevel;
    nodes.remove(index, end - index);
    m_deletions.append(std::move(deletion));
    if (m_deletions.size() > Limit)
        m_deletions.removeFirst();
}

std::optional<DeletedNodes::Restore> DeletedNodes::undo(QVector<Node> &nodes)
{
    if (m_deletions.isEmpty())
        return std::nullopt;
    const Deletion deletion = m_deletions.takeLast();
    int parent = -1;
    for (const int row : deletion.parentRows) {
        parent = childAt(nodes, parent, row).firstIndexAtRow;
        if (parent < 0)
            return std::nullopt;
    }
    // Nodes appended since the deletion come after it, as they did before it.
    const Children at = childAt(nodes, parent, deletion.row);
    int index = at.firstIndexAtRow;
    if (index < 0)
        index = parent < 0 ? int(nodes.size()) : subtreeEnd(nodes, parent);
    const int levelBelow = parent < 0 ? 0 : nodes.at(parent).level + 1;
    QVector<Node> placed = deletion.nodes;
    for (Node &node : placed)
        node.level += levelBelow;
    nodes.insert(index, placed.size(), Node());
    std::copy(placed.cbegin(), placed.cend(), nodes.begin() + index);
    return Restore{parent, at.firstIndexAtRow < 0 ? at.count : deletion.row, deletion.nodes};
}
