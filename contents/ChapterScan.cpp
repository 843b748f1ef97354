// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/ChapterScan.h"

#include "common/LexoraError.h"

#include <QCoreApplication>

namespace ChapterScan {

QVector<qint32> headings(const QString &text)
{
    // Every match of that search that is kept is exactly one of the two spellings, and a kept one
    // never hides another (no heading starts inside one), so the search finds each place from
    // position 1 on where either spelling stands. Both begin with "C", which is quick to look for.
    const QStringView view(text);
    QVector<qint32> found;
    for (qsizetype p = view.indexOf(u'C', 1); p >= 0; p = view.indexOf(u'C', p + 1)) {
        const QStringView rest = view.mid(p + 1, 6);
        if (rest == u"HAPTER" || rest == u"hapter")
            found.append(qint32(p));
    }
    return found;
}

int precedingIndex(int nodeCount, const std::function<qint32(int)> &positionAt, qint32 pos)
{
    if (nodeCount <= 0)
        throw ETreeViewError(QCoreApplication::translate("ChapterScan", "Invalid index"));
    int lo = 0;
    int hi = nodeCount;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (positionAt(mid) < pos)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

} // namespace ChapterScan
