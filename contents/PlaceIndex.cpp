// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/PlaceIndex.h"

#include <algorithm>
#include <numeric>

PlaceIndex::PlaceIndex(const QVector<qint32> &positions, const QVector<int> &levels)
{
    QVector<int> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    // Ties in position go to the shallower node, and the stable sort keeps pre-order among nodes
    // equal in both, so the node to name comes first at each position.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (positions[a] != positions[b])
            return positions[a] < positions[b];
        return levels[a] < levels[b];
    });
    m_positions.reserve(order.size());
    m_nodes.reserve(order.size());
    for (const int node : order) {
        m_positions.append(positions[node]);
        m_nodes.append(node);
    }
}

int PlaceIndex::containing(qint32 position) const
{
    // Example: positions {0, 10, 10, 25} and position 12. upper_bound stops at 25, the value
    // before it is 10, and lower_bound then goes back to the first 10, which gives index 1.
    auto it = std::upper_bound(m_positions.cbegin(), m_positions.cend(), position);
    if (it == m_positions.cbegin())
        return -1;
    // The first of the nodes at that position is the one to name.
    it = std::lower_bound(m_positions.cbegin(), it, *(it - 1));
    return m_nodes.at(int(it - m_positions.cbegin()));
}
