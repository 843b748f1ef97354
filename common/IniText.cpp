// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IniText.h"

#include <QVector>

namespace IniText {

namespace {

struct Line {
    qsizetype begin = 0; // first byte
    qsizetype end = 0;   // one past the last byte, without the line end
    qsizetype next = 0;  // first byte of the following line (one past the LF, or the file's end)
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

QVector<Line> splitLines(const QByteArray &file)
{
    QVector<Line> lines;
    qsizetype pos = file.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < file.size()) {
        qsizetype lf = file.indexOf('\n', pos);
        Line line;
        line.begin = pos;
        if (lf < 0) {
            line.end = file.size();
            line.next = file.size();
        } else {
            line.end = (lf > pos && file[lf - 1] == '\r') ? lf - 1 : lf;
            line.next = lf + 1;
        }
        lines.append(line);
        pos = line.next;
    }
    return lines;
}

QByteArrayView textOf(const QByteArray &file, const Line &line)
{
    return QByteArrayView(file).sliced(line.begin, line.end - line.begin);
}

// The name of a section header line, or none.
std::optional<QString> sectionName(QByteArrayView text)
{
    const QByteArrayView t = trimmed(text);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return std::nullopt;
    return QString::fromUtf8(trimmed(t.sliced(1, t.size() - 2)));
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

QString keyName(const QString &key)
{
    return oneLine(key).trimmed();
}

// Where the value of key starts in a line (the byte after its "="), or -1 when the line is not
// that key. An exact match takes the key as the text before the first "="; a line whose text
// starts with the key followed by "=" matches only as a fallback, for keys that hold "=".
qsizetype valueStart(QByteArrayView text, const QString &key, bool *exact)
{
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return -1;
    if (sameName(QString::fromUtf8(trimmed(text.first(eq))), key)) {
        *exact = true;
        return eq + 1;
    }
    *exact = false;
    if (!key.contains(QLatin1Char('=')))
        return -1;
    qsizetype b = 0;
    while (b < text.size() && isBlank(text[b]))
        ++b;
    const QByteArray keyBytes = key.toUtf8();
    if (text.size() - b <= keyBytes.size())
        return -1;
    if (!sameName(QString::fromUtf8(text.sliced(b, keyBytes.size())), key))
        return -1;
    qsizetype p = b + keyBytes.size();
    while (p < text.size() && isBlank(text[p]))
        ++p;
    return (p < text.size() && text[p] == '=') ? p + 1 : -1;
}

struct Found {
    int section = -1;       // index of the header line; -1 when the section is absent
    int lastContent = -1;   // last non-blank line of the section (the header when it has none)
    int keyLine = -1;       // line of the key; -1 when the key is absent
    qsizetype valueAt = -1; // offset of the value within the key line
};

Found locate(const QByteArray &file, const QVector<Line> &lines, const QString &section, const QString &key)
{
    Found f;
    int fallbackLine = -1;
    qsizetype fallbackAt = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArrayView text = textOf(file, lines[i]);
        if (const auto name = sectionName(text)) {
            if (f.section >= 0)
                break; // only the first section of that name counts
            if (sameName(*name, section))
                f.section = f.lastContent = i;
            continue;
        }
        if (f.section < 0)
            continue;
        if (!trimmed(text).isEmpty())
            f.lastContent = i;
        if (f.keyLine >= 0)
            continue;
        bool exact = false;
        const qsizetype at = valueStart(text, key, &exact);
        if (at < 0)
            continue;
        if (exact) {
            f.keyLine = i;
            f.valueAt = at;
        } else if (fallbackLine < 0) {
            fallbackLine = i;
            fallbackAt = at;
        }
    }
    if (f.keyLine < 0 && fallbackLine >= 0) {
        f.keyLine = fallbackLine;
        f.valueAt = fallbackAt;
    }
    return f;
}

QByteArray lineEndOf(const QByteArray &file)
{
    const qsizetype lf = file.indexOf('\n');
    return (lf > 0 && file[lf - 1] == '\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

} // namespace

std::optional<QString> value(const QByteArray &file, const QString &section, const QString &key)
{
    const QString sectionKey = keyName(section);
    const QString name = keyName(key);
    if (sectionKey.isEmpty() || name.isEmpty())
        return std::nullopt;
    const QVector<Line> lines = splitLines(file);
    const Found f = locate(file, lines, sectionKey, name);
    if (f.keyLine < 0)
        return std::nullopt;
    const QByteArrayView text = textOf(file, lines[f.keyLine]);
    return QString::fromUtf8(trimmed(text.sliced(f.valueAt)));
}

QByteArray withValue(const QByteArray &file, const QString &section, const QString &key, const QString &value)
{
    const QString sectionKey = keyName(section);
    const QString name = keyName(key);
    if (sectionKey.isEmpty() || name.isEmpty())
        return file;
    const QByteArray newValue = oneLine(value).toUtf8();
    const QVector<Line> lines = splitLines(file);
    const Found f = locate(file, lines, sectionKey, name);
    const QByteArray eol = lineEndOf(file);
    QByteArray out = file;
    if (f.keyLine >= 0) {
        const Line &line = lines[f.keyLine];
        out.replace(line.begin + f.valueAt, line.end - line.begin - f.valueAt, newValue);
        return out;
    }
    const QByteArray keyLine = name.toUtf8() + '=' + newValue + eol;
    if (f.section >= 0) {
        const Line &after = lines[f.lastContent];
        // The section's last line may be the file's last, without a line end of its own.
        if (after.next == after.end)
            out.insert(after.end, eol + keyLine);
        else
            out.insert(after.next, keyLine);
        return out;
    }
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += eol;
    if (!lines.isEmpty() && !trimmed(textOf(file, lines.last())).isEmpty())
        out += eol;
    out += '[' + sectionKey.toUtf8() + ']' + eol + keyLine;
    return out;
}

} // namespace IniText
