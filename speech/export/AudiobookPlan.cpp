// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/export/AudiobookPlan.h"

#include "book/BookText.h"
#include "common/LexoraError.h"
#include "common/SafeFile.h"
#include "contents/BookmarkFormat.h"
#include "contents/ChapterScan.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace AudiobookPlan {

namespace {

// Longest title part of a file name, in characters: file systems allow 255 bytes, and a name much
// longer than a heading is of no use in a player's list.
constexpr int MaxTitleChars = 80;

// The title as a part of a file name: slashes become dashes, white space and control characters
// single spaces, no leading dot (a hidden file), no more than MaxTitleChars.
QString cleanTitle(const QString &title)
{
    // Builds the name part one character at a time, so each slash or backslash becomes its own
    // dash and each space or control character its own space before the runs are collapsed.
    QString clean;
    clean.reserve(title.size());
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            clean += QLatin1Char('-');
        else if (c.isSpace() || c.category() == QChar::Other_Control || c.isNull())
            clean += QLatin1Char(' ');
        else
            clean += c;
    }
    // simplified() merges runs of spaces and trims both ends: " Part / One " becomes "Part - One".
    clean = clean.simplified();
    // Every leading dot goes, so "..Intro" becomes "Intro".
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    // Cutting at MaxTitleChars can leave a space at the end, hence the second trim.
    if (clean.size() > MaxTitleChars)
        clean = clean.left(MaxTitleChars).trimmed();
    return clean;
}

} // namespace

QVector<Node> treeNodes(BookChars text, const QString &bookPath, TextEncoding::Encoding encoding)
{
    QVector<Node> nodes;
    const QString bookmarkFile = BookText::bookmarkFileName(bookPath);
    QByteArray bytes;
    QString reason;
    // A bookmark file is small; anything past this is not one.
    constexpr qint64 limit = qint64(64) * 1024 * 1024;
    // A bookmark file that can be read decides the tracks alone; one that is refused stops the
    // plan with an error; only when there is none are chapters scanned from the text.
    switch (SafeFile::readFile(bookmarkFile, limit, &bytes, &reason, SafeFile::Links::Any)) {
    case SafeFile::ReadState::Read: {
        // The tree keeps what was read before a fault; so do we.
        const BookmarkFormat::ReadResult read = BookmarkFormat::read(bytes, encoding);
        for (const BookmarkFormat::Entry &entry : read.entries) {
            // Only the top-level entries become tracks; deeper ones stay inside their parent's
            // track.
            if (entry.level == 0)
                nodes.append(Node{entry.caption, entry.position});
        }
        return nodes;
    }
    case SafeFile::ReadState::Refused:
        throw LexoraError(QStringLiteral("Cannot read %1: %2").arg(bookmarkFile, reason));
    case SafeFile::ReadState::Absent:
        break;
    }
    const QVector<qint32> headings = ChapterScan::contentsHeadings(text);
    const QStringList captions = ChapterScan::captions(text, headings);
    // Headings past ChapterScan::MaxChapterNodes get no node each: one extra node, starting at the
    // first unlisted heading, covers them all.
    const qsizetype listed = qMin<qsizetype>(headings.size(), ChapterScan::MaxChapterNodes);
    for (qsizetype i = 0; i < listed; ++i)
        nodes.append(Node{i < captions.size() ? captions.at(i) : ChapterScan::caption(i + 1), headings[i]});
    if (headings.size() > listed)
        nodes.append(Node{ChapterScan::unlistedCaption(headings.size() - listed), headings[listed]});
    return nodes;
}

QString bookTitle(const QString &bookPath)
{
    // completeBaseName() drops only the last suffix: "my.book.txt" gives "my.book".
    const QString title = QFileInfo(bookPath).completeBaseName();
    return title.isEmpty() ? QStringLiteral("Book") : title;
}

QVector<Track> tracks(const QVector<Node> &nodes, qint32 textLength, const QString &bookTitle)
{
    QVector<Node> sorted = nodes;
    // A position before the text or past its end is set to textLength, so such a node sorts last
    // and its track starts at the end of the text.
    for (Node &node : sorted)
        node.position = node.position < 0 || node.position > textLength ? textLength : node.position;
    // The stable sort keeps nodes at the same position in their given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Node &a, const Node &b) { return a.position < b.position; });
    // With no node at all, the whole book becomes one track named after it.
    if (sorted.isEmpty())
        sorted.append(Node{bookTitle, 0});

    QVector<Track> result;
    const int total = int(sorted.size());
    for (int i = 0; i < total; ++i) {
        Track track;
        track.number = i + 1;
        track.title = sorted[i].caption.trimmed().isEmpty() ? bookTitle : sorted[i].caption.trimmed();
        track.start = sorted[i].position;
        // An end of -1 marks the last track, which runs to the end of the text.
        track.end = i + 1 < total ? sorted[i + 1].position : -1;
        track.fileName = fileName(track.number, total, track.title);
        result.append(track);
    }
    return result;
}

QString fileName(int number, int total, const QString &title)
{
    // At least two digits, more when the count needs them: with 120 tracks, track 7 is "007".
    const int digits = qMax(2, int(QString::number(qMax(total, number)).size()));
    const QString clean = cleanTitle(title);
    const QString numberText = QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
    return clean.isEmpty() ? numberText + QStringLiteral(".opus")
                           : numberText + QLatin1Char(' ') + clean + QStringLiteral(".opus");
}

QString playlistName(const QString &bookTitle)
{
    const QString clean = cleanTitle(bookTitle);
    return (clean.isEmpty() ? QStringLiteral("Audiobook") : clean) + QStringLiteral(".m3u");
}

QByteArray playlist(const QVector<Track> &tracks, const QVector<double> &seconds)
{
    QByteArray out = "#EXTM3U\n";
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // A track with no length, or a negative one, is written as -1.
        const double s = i < seconds.size() ? seconds[i] : -1;
        const qint64 whole = s < 0 ? -1 : qint64(std::llround(s));
        // simplified() keeps a title with line breaks from splitting the entry over several lines.
        out += "#EXTINF:" + QByteArray::number(whole) + ',' + tracks[i].title.simplified().toUtf8() + '\n';
        out += tracks[i].fileName.toUtf8() + '\n';
    }
    return out;
}

} // namespace AudiobookPlan
