// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/ChapterScan.h"

#include "common/LexoraError.h"
#include "contents/HeadingLines.h"

#include <QCoreApplication>

#include <cstring>
#include <limits>

namespace ChapterScan {

QVector<qint32> headings(BookChars text)
{
    // Every match of that search that is kept is exactly one of the two spellings, and a kept one
    // never hides another (no heading starts inside one), so the search finds each place from
    // position 1 on where either spelling stands. Both begin with "C", which is quick to look for.
    QVector<qint32> found;
    if (text.isOneByte()) {
        // ASCII is its own byte in every one-byte form, and no other byte is ASCII.
        const char *begin = text.bytes().data();
        const char *end = begin + text.size();
        // memchr reads many bytes a step, which QLatin1StringView::indexOf does not promise.
        for (const char *p = begin + qMin<qsizetype>(1, text.size()); p < end; ++p) {
            p = static_cast<const char *>(std::memchr(p, 'C', size_t(end - p)));
            if (!p)
                break;
            if (end - p >= 7 &&
                (std::memcmp(p + 1, "HAPTER", 6) == 0 || std::memcmp(p + 1, "hapter", 6) == 0))
                found.append(qint32(p - begin));
        }
        return found;
    }
    const QStringView view = text.utf16();
    for (qsizetype p = view.indexOf(u'C', 1); p >= 0; p = view.indexOf(u'C', p + 1)) {
        const QStringView rest = view.mid(p + 1, 6);
        if (rest == u"HAPTER" || rest == u"hapter")
            found.append(qint32(p));
    }
    return found;
}

QVector<qint32> contentsHeadings(BookChars text)
{
    QVector<qint32> found = headings(text);
    return found.isEmpty() ? HeadingLines::find(text) : found;
}

QStringList captions(BookChars text, const QVector<qint32> &headings)
{
    if (headings.isEmpty() || HeadingLines::wordAt(text, headings.first()).isEmpty())
        return {};
    return HeadingLines::captions(text, headings, MaxChapterNodes);
}

QString caption(qsizetype n)
{
    return QStringLiteral("CHAPTER %1").arg(n);
}

qint16 storedChapter(qsizetype n)
{
    return qint16(qBound(qsizetype(1), n, qsizetype(std::numeric_limits<qint16>::max())));
}

QString unlistedCaption(qsizetype unlisted)
{
    return unlisted == 1
               ? QCoreApplication::translate("ChapterScan", "(1 more chapter heading, not listed)")
               : QCoreApplication::translate("ChapterScan", "(%1 more chapter headings, not listed)")
                     .arg(unlisted);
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
