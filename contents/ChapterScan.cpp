// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/ChapterScan.h"

#include "common/LexoraError.h"

#include <QCoreApplication>
#include <QStringMatcher>

namespace ChapterScan {

QVector<qint32> headings(const QString &text)
{
    static const QString upper = QStringLiteral("CHAPTER");
    static const QString title = QStringLiteral("Chapter");
    const QStringMatcher matcher(upper, Qt::CaseInsensitive);
    QVector<qint32> found;
    qsizetype from = 1;
    while (from < text.size()) {
        const qsizetype p = matcher.indexIn(text, from);
        if (p < 0)
            break;
        const QStringView word = QStringView(text).mid(p, 7);
        if (word == upper || word == title) {
            found.append(qint32(p));
            from = p + 2;
        } else {
            from = p + 1;
        }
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
