// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/BookmarkFormat.h"

#include "common/IntegerText.h"
#include "common/LexoraError.h"
#include "contents/HeadingLines.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <climits>

namespace BookmarkFormat {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("TLexoraTreeView", text);
}

QString writableCaption(const QString &caption)
{
    QString c = caption;
    for (QChar &ch : c) {
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch.isNull())
            ch = QLatin1Char(' ');
    }
    qsizetype skip = 0;
    while (skip < c.size() && (c[skip] == QLatin1Char('\t') || c[skip] == QLatin1Char(' ')))
        ++skip;
    return skip ? c.mid(skip) : c;
}

// A caption as the tree shows it: a long one cut after MaxCaptionChars characters, never inside
// a surrogate pair, with an ellipsis to say so.
QString shownCaption(QStringView caption)
{
    if (caption.size() <= MaxCaptionChars)
        return caption.toString();
    qsizetype keep = MaxCaptionChars;
    if (caption[keep - 1].isHighSurrogate())
        --keep;
    return caption.first(keep).toString() + QChar(0x2026);
}
} // namespace

namespace {
const QByteArrayView Utf8Mark("\xef\xbb\xbf");

// The old books' two encodings keep the old files; any other book's file is UTF-8 with a mark, so
// that it holds every caption and no program takes it for another encoding.
bool writesMark(TextEncoding::Encoding encoding)
{
    return encoding != TextEncoding::Encoding::Utf8 && encoding != TextEncoding::Encoding::Windows1252;
}
} // namespace

QByteArray write(const QVector<Entry> &entries, TextEncoding::Encoding encoding)
{
    QByteArray out;
    out.reserve(entries.size() * 32);
    if (writesMark(encoding) && !entries.isEmpty()) {
        out.append(Utf8Mark);
        encoding = TextEncoding::Encoding::Utf8;
    }
    for (const Entry &e : entries) {
        out.append(QByteArray(qMax(0, e.level), '\t'));
        out.append(TextEncoding::fromText(writableCaption(e.caption), encoding));
        out.append("\r\n");
        out.append(IntegerText::format(e.position).toLatin1());
        out.append("\r\n");
    }
    return out;
}

QVector<QByteArrayView> splitLines(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    QVector<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.sliced(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(bytes.sliced(start));
    return lines;
}

QStringView SkipIndent(QStringView text, int *count)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char('\t') || text[i] == QLatin1Char(' ')))
        ++i;
    if (count)
        *count = int(qMin<qsizetype>(i, INT_MAX));
    return text.sliced(i);
}

ReadResult read(QByteArrayView bytes, TextEncoding::Encoding encoding)
{
    static const QString chapter = QStringLiteral("CHAPTER");
    if (bytes.startsWith(Utf8Mark)) {
        bytes = bytes.sliced(Utf8Mark.size());
        encoding = TextEncoding::Encoding::Utf8;
    }
    // Lines are split by their bytes, which UTF-16 and UTF-32 do not allow; such a book's file is
    // written in UTF-8, and one that has lost its mark is read so.
    const TextEncoding::EncodingInfo &info = TextEncoding::info(encoding);
    if (!info.singleByte && QByteArrayView(info.name).startsWith("UTF-"))
        encoding = TextEncoding::Encoding::Utf8;
    ReadResult result;
    const QVector<QByteArrayView> lines = splitLines(bytes);
    const qsizetype count = lines.size();
    result.entries.reserve(count / 2);
    int lastLevel = -1;
    for (qsizetype i = 0; i < count; i += 2) {
        const QString captionLine = TextEncoding::toText(lines[i], encoding);
        int depth = 0;
        const QStringView caption = SkipIndent(captionLine, &depth);
        // A tree built from heading lines in another language counts as built from chapters too.
        if (caption.contains(chapter) || (depth == 0 && HeadingLines::isCaption(caption)))
            result.hasChapters = true;
        if (i + 1 >= count) {
            result.fault = {Fault::OddLineCount, tr("List index out of bounds (%1)").arg(count)};
            return result;
        }
        int level = depth;
        if (lastLevel < 0) {
            level = 0;
        } else if (depth > lastLevel + 1) {
            result.fault = {Fault::TooDeep, tr("TreeView Error")};
            return result;
        }
        const QString positionLine = TextEncoding::toText(lines[i + 1], encoding);
        const auto position = IntegerText::parse(positionLine);
        if (!position) {
            result.fault = {Fault::NotAnInteger, tr("'%1' is not a valid integer value").arg(positionLine)};
            return result;
        }
        result.entries.append(Entry{level, shownCaption(caption), *position});
        lastLevel = level;
    }
    return result;
}

void raise(const Fault &fault)
{
    if (fault.kind == Fault::TooDeep)
        throw ETreeViewError(fault.message);
    throw LexoraError(fault.message);
}

QString backupName(const QString &fileName)
{
    for (int i = 1; i <= 100; ++i) {
        const QString name = fileName + (i == 1 ? QStringLiteral(".bak") : QStringLiteral(".bak%1").arg(i));
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
    return QString();
}

} // namespace BookmarkFormat
