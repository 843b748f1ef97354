// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IniText.h"

#include <QStringDecoder>
#include <QVector>

namespace IniText {

namespace {

constexpr char Escape = '%';

struct Line {
    qsizetype begin = 0; // first byte
    qsizetype end = 0;   // one past the last byte, without the line end
    qsizetype next = 0;  // first byte of the following line (past its line end, or the file's end)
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

// UTF-8 that keeps a leading U+FEFF: QString::fromUtf8 would drop it from a value that starts with it.
QString decoded(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// A lone CR ends a line too: a file saved with old Mac line ends, or a last line "[Other]" that a
// lone CR ends, must not leave the keys after it in the section before it.
QVector<Line> splitLines(const QByteArray &file)
{
    QVector<Line> lines;
    qsizetype pos = file.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < file.size()) {
        Line line;
        line.begin = pos;
        qsizetype p = pos;
        while (p < file.size() && file[p] != '\n' && file[p] != '\r')
            ++p;
        line.end = p;
        if (p < file.size() && file[p] == '\r')
            ++p;
        if (p < file.size() && file[p] == '\n' && (p == line.end || file[p - 1] == '\r'))
            ++p;
        line.next = p;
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
    return decoded(trimmed(t.sliced(1, t.size() - 2)));
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool sameKey(QByteArrayView stored, const QByteArray &key, KeyMatch match)
{
    if (match == KeyMatch::Exact)
        return stored == QByteArrayView(key);
    return sameName(decoded(stored), decoded(key));
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// Whether text must be escaped to read back exactly; a key also when a line of it could read as
// something else than the key: a section header, a comment, or another key before an "=" of its own.
bool needsEscape(const QString &text, bool isKey)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    const QChar last = text.back();
    if (first == QLatin1Char(Escape) || first == QLatin1Char(' ') || first == QLatin1Char('\t') ||
        last == QLatin1Char(' ') || last == QLatin1Char('\t'))
        return true;
    if (isKey && (first == QLatin1Char('[') || first == QLatin1Char(';') || first == QLatin1Char('#')))
        return true;
    // A tab inside reads back as it is; older versions wrote such keys unescaped, and still find them.
    for (const QChar c : text) {
        if ((isControl(c) && c != QLatin1Char('\t')) || (isKey && c == QLatin1Char('=')))
            return true;
    }
    return false;
}

QString stored(const QString &text, bool isKey, bool escapeEquals = false)
{
    if (!needsEscape(text, isKey) && !(escapeEquals && text.contains(QLatin1Char('='))))
        return text;
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out(1, QLatin1Char(Escape));
    out.reserve(bytes.size() + 8);
    qsizetype from = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool escaped =
            b == Escape || b == '=' || b < 0x20 || b == 0x7f || (i == bytes.size() - 1 && b == ' ');
        if (!escaped)
            continue;
        out += decoded(bytes.sliced(from, i - from));
        out += QLatin1Char(Escape);
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 0xf]);
        from = i + 1;
    }
    out += decoded(bytes.sliced(from));
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text a stored value stands for. A value starting with "%" that is no escape we would write
// (a file edited by hand) is taken as it stands.
QString readValue(QByteArrayView text)
{
    if (text.size() < 2 || text.front() != Escape)
        return decoded(text);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != Escape) {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0)
            return decoded(text);
        bytes += char(high * 16 + low);
        i += 2;
    }
    return decoded(bytes);
}

struct Found {
    int section = -1;      // index of the header line; -1 when the section is absent
    int lastContent = -1;  // last non-blank line of the section (the header when it has none)
    int keyLine = -1;      // line of the key; -1 when the key is absent
    qsizetype keyEnd = -1; // offset of the key's "=" within the key line
    bool legacy = false;   // the line holds the key unescaped, as older versions wrote it
};

// Where a line that holds key before its "=" has that "=": with the key being the text before the
// line's first "=", or, for a legacy key that holds "=" itself, the line's text starting with it.
qsizetype keyEndIn(QByteArrayView text, const QByteArray &key, KeyMatch match, bool legacy)
{
    if (!legacy) {
        const qsizetype eq = text.indexOf('=');
        return eq >= 0 && sameKey(trimmed(text.first(eq)), key, match) ? eq : -1;
    }
    qsizetype b = 0;
    while (b < text.size() && isBlank(text[b]))
        ++b;
    if (text.size() - b <= key.size() || !sameKey(text.sliced(b, key.size()), key, match))
        return -1;
    qsizetype p = b + key.size();
    while (p < text.size() && isBlank(text[p]))
        ++p;
    return (p < text.size() && text[p] == '=') ? p : -1;
}

// The key is looked for in its stored form; failing that, a key that older versions wrote as it is
// (one holding "=") in that form. With KeyMatch::AnyCase, each form as spelled before any case.
Found locate(const QByteArray &file, const QVector<Line> &lines, const QString &section, const QString &key,
             KeyMatch match)
{
    Found f;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArrayView text = textOf(file, lines[i]);
        if (const auto name = sectionName(text)) {
            if (f.section >= 0)
                break; // only the first section of that name counts
            if (sameName(*name, section))
                f.section = f.lastContent = i;
            continue;
        }
        if (f.section >= 0 && !trimmed(text).isEmpty())
            f.lastContent = i;
    }
    if (f.section < 0)
        return f;
    const int endLine = f.lastContent;
    const QByteArray storedForm = stored(key, true).toUtf8();
    const bool hasLegacyForm = key.contains(QLatin1Char('=')) && storedForm != key.toUtf8();
    struct Try {
        QByteArray key;
        KeyMatch match;
        bool legacy;
    };
    QVector<Try> tries{{storedForm, KeyMatch::Exact, false}};
    if (match == KeyMatch::AnyCase)
        tries.append({storedForm, KeyMatch::AnyCase, false});
    if (hasLegacyForm) {
        tries.append({key.toUtf8(), KeyMatch::Exact, true});
        if (match == KeyMatch::AnyCase)
            tries.append({key.toUtf8(), KeyMatch::AnyCase, true});
    }
    for (const Try &t : tries) {
        for (int i = f.section + 1; i <= endLine; ++i) {
            const QByteArrayView text = textOf(file, lines[i]);
            const qsizetype at = keyEndIn(text, t.key, t.match, t.legacy);
            // A book's value is its position, a number: "/b/x=1.txt=5" is the older line of the book
            // /b/x=1.txt, not the line of /b/x with the value "1.txt=5".
            if (at >= 0 && match == KeyMatch::Exact && !t.legacy && text.sliced(at + 1).contains('='))
                continue;
            if (at >= 0) {
                f.keyLine = i;
                f.keyEnd = at;
                f.legacy = t.legacy;
                return f;
            }
        }
    }
    return f;
}

// The line end of the file's first line; LF for a file that has none yet.
QByteArray lineEndOf(const QByteArray &file)
{
    const qsizetype at = file.indexOf('\n');
    const qsizetype cr = file.indexOf('\r');
    if (cr >= 0 && (at < 0 || cr < at))
        return (cr + 1 < file.size() && file[cr + 1] == '\n') ? QByteArrayLiteral("\r\n")
                                                              : QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

QString sectionKey(const QString &section)
{
    QString name = section;
    for (QChar &c : name) {
        if (isControl(c))
            c = QLatin1Char(' ');
    }
    return name.trimmed();
}

bool isBlankText(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

QString storedKey(const QString &key)
{
    return stored(key, true);
}

QString storedValue(const QString &value)
{
    return stored(value, false);
}

std::optional<QString> value(const QByteArray &file, const QString &section, const QString &key,
                             KeyMatch match)
{
    const QString name = sectionKey(section);
    if (name.isEmpty() || isBlankText(key))
        return std::nullopt;
    const QVector<Line> lines = splitLines(file);
    const Found f = locate(file, lines, name, key, match);
    if (f.keyLine < 0)
        return std::nullopt;
    const QByteArrayView text = textOf(file, lines[f.keyLine]);
    return readValue(trimmed(text.sliced(f.keyEnd + 1)));
}

QByteArray withValue(const QByteArray &file, const QString &section, const QString &key, const QString &value,
                     KeyMatch match)
{
    const QString name = sectionKey(section);
    if (name.isEmpty() || isBlankText(key))
        return file;
    const QByteArray newKey = storedKey(key).toUtf8();
    // A line of a book's key whose value holds "=" reads as an older line of another book (see
    // locate), so such a value, never a position, is kept escaped to read back as written.
    const QByteArray newValue = stored(value, false, match == KeyMatch::Exact).toUtf8();
    const QVector<Line> lines = splitLines(file);
    const Found f = locate(file, lines, name, key, match);
    const QByteArray eol = lineEndOf(file);
    QByteArray out = file;
    if (f.keyLine >= 0) {
        const Line &line = lines[f.keyLine];
        // A legacy line also reads as the key of the book named by its text before the first "=";
        // in its escaped form it is only this key's.
        const qsizetype from = f.legacy ? line.begin : line.begin + f.keyEnd + 1;
        out.replace(from, line.end - from, f.legacy ? newKey + '=' + newValue : newValue);
        return out;
    }
    const QByteArray keyLine = newKey + '=' + newValue + eol;
    if (f.section >= 0) {
        const Line &after = lines[f.lastContent];
        // The section's last line may be the file's last, without a line end of its own.
        if (after.next == after.end)
            out.insert(after.end, eol + keyLine);
        else
            out.insert(after.next, keyLine);
        return out;
    }
    if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
        out += eol;
    if (!lines.isEmpty() && !trimmed(textOf(file, lines.last())).isEmpty())
        out += eol;
    out += '[' + name.toUtf8() + ']' + eol + keyLine;
    return out;
}

QByteArray withoutKey(const QByteArray &file, const QString &section, const QString &key, KeyMatch match)
{
    const QString name = sectionKey(section);
    if (name.isEmpty() || isBlankText(key))
        return file;
    const QVector<Line> lines = splitLines(file);
    const Found f = locate(file, lines, name, key, match);
    if (f.keyLine < 0)
        return file;
    const Line &line = lines[f.keyLine];
    QByteArray out = file;
    out.remove(line.begin, line.next - line.begin);
    return out;
}

} // namespace IniText
