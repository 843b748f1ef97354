// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/ChapterTitle.h"

namespace ChapterTitle {

namespace {

bool isBreak(QChar c)
{
    return c == QChar(13) || c == QChar(10);
}

// The line from position to its end, and where the next line starts.
std::pair<QString, qsizetype> lineFrom(BookChars text, qsizetype position)
{
    qsizetype end = position;
    // A line longer than anything shown is not read to its end.
    const qsizetype stop = qMin(text.size(), position + qsizetype(4) * MaxLineChars);
    while (end < stop && !isBreak(text.at(end)))
        ++end;
    QString line = text.mid(position, end - position).simplified();
    while (end < text.size() && !isBreak(text.at(end)))
        ++end;
    // CR LF counts as one break.
    if (end < text.size() && text.at(end) == QChar(13) && end + 1 < text.size() &&
        text.at(end + 1) == QChar(10))
        ++end;
    return {line, end < text.size() ? end + 1 : end};
}

QString shortened(const QString &line)
{
    return line.size() > MaxLineChars ? line.left(MaxLineChars - 1).trimmed() + QChar(0x2026) : line;
}

} // namespace

QString of(BookChars text, qint32 position)
{
    if (position < 0 || position >= text.size())
        return {};
    auto [heading, next] = lineFrom(text, position);
    if (heading.isEmpty())
        return {};
    // A heading that names its chapter itself ("CHAPTER I. Down the Rabbit-Hole") takes no title.
    if (heading.count(QLatin1Char(' ')) > 1)
        return shortened(heading);
    // The title is the first line with text after the heading, past at most two blank lines; a line
    // that is another heading (a list of contents) is not a title.
    for (int blank = 0; blank <= 2 && next < text.size(); ++blank) {
        auto [line, after] = lineFrom(text, next);
        if (!line.isEmpty()) {
            if (line.size() <= MaxTitleChars &&
                !line.startsWith(QLatin1String("chapter"), Qt::CaseInsensitive))
                return shortened(heading) + QStringLiteral(" \u00b7 ") + line;
            break;
        }
        next = after;
    }
    return shortened(heading);
}

} // namespace ChapterTitle
