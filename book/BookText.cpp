// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookText.h"

#include "common/LexoraError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace BookText {

namespace {

// Windows-1252 for 0x80..0x9F; the five holes keep their C1 code, as Windows' own conversion does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// True when bytes are valid UTF-8 holding at least one multi-byte sequence; *ascii tells whether
// every byte is below 0x80.
bool scanUtf8(QByteArrayView bytes, bool *ascii)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    *ascii = true;
    while (p < end) {
        // Skip ASCII eight bytes at a time; books are mostly ASCII.
        while (end - p >= 8) {
            quint64 w;
            memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        *ascii = false;
        int need;
        unsigned min;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= need)
            return false;
        unsigned cp = c & (0x3F >> need);
        for (int i = 1; i <= need; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += need + 1;
    }
    return true;
}

// Folds every line break to one CR in place and replaces NUL; returns the new length.
qsizetype foldLineBreaks(char16_t *d, qsizetype n)
{
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = d[i];
        if (c == 13) {
            if (i + 1 < n && d[i + 1] == 10)
                ++i;
        } else if (c == 10 || c == 0x2029) {
            c = 13;
        } else if (c == 0) {
            c = 0xFFFD;
        } else if (c == 0xFDD0 || c == 0xFDD1) {
            // The text document takes these frame markers as block breaks; keep them visible instead.
            c = 0xFFFD;
        }
        d[out++] = c;
    }
    return out;
}

QString fromWindows1252(QByteArrayView bytes)
{
    // Bytes map straight to UTF-16 code units, ASCII and Windows-1252 alike.
    QString text(bytes.size(), Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(text.data());
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned c = s[i];
        d[i] = (c >= 0x80 && c < 0xA0) ? Cp1252High[c - 0x80] : char16_t(c);
    }
    return text;
}

} // namespace

QString decode(const QByteArray &bytes, Encoding *encoding)
{
    bool ascii = true;
    const bool utf8 = scanUtf8(bytes, &ascii);
    if (encoding)
        *encoding = utf8 ? Encoding::Utf8 : Encoding::Windows1252;
    QString text = (utf8 && !ascii) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
    auto *d = reinterpret_cast<char16_t *>(text.data());
    text.truncate(foldLineBreaks(d, text.size()));
    return text;
}

QString toText(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        bool ascii = true;
        if (scanUtf8(bytes, &ascii))
            return ascii ? fromWindows1252(bytes) : QString::fromUtf8(bytes);
    }
    return fromWindows1252(bytes);
}

QByteArray fromText(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *d = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        unsigned char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            b = static_cast<unsigned char>(c);
        } else {
            for (unsigned k = 0; k < 32; ++k) {
                if (Cp1252High[k] == c) {
                    b = static_cast<unsigned char>(0x80 + k);
                    break;
                }
            }
        }
        d[i] = static_cast<char>(b);
    }
    return bytes;
}

QString readFile(const QString &path, Encoding *encoding)
{
    if (path.isEmpty())
        throw LexoraError(QCoreApplication::translate("BookText", "No book file is named"));
    const QFileInfo info(path);
    if (info.isDir())
        throw LexoraError(QCoreApplication::translate("BookText", "%1 is a folder, not a book file").arg(path));
    if (!info.exists())
        throw LexoraError(QCoreApplication::translate("BookText", "Cannot open file %1: it does not exist").arg(path));
    if (info.size() > MaxBookBytes)
        throw LexoraError(QCoreApplication::translate("BookText", "%1 is too large to open as a book (%2 MB)")
                              .arg(path)
                              .arg(info.size() / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LexoraError(QCoreApplication::translate("BookText", "Cannot open file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LexoraError(QCoreApplication::translate("BookText", "Cannot read file %1: %2").arg(path, file.errorString()));
    return decode(bytes, encoding);
}

int find(const QString &text, const QString &what, int start, int length)
{
    const qsizetype span = length < 0 ? -qsizetype(length) : qsizetype(length);
    if (start < 0)
        start = 0;
    if (what.isEmpty() || start >= text.size())
        return -1;
    const qsizetype rangeEnd = qMin<qsizetype>(text.size(), qsizetype(start) + span);
    const qsizetype p = text.indexOf(what, start, Qt::CaseInsensitive);
    if (p < 0 || p + what.size() > rangeEnd)
        return -1;
    return int(p);
}

namespace {
// Removes the first logical line with its break (the whole text when it has none).
void removeFirstLine(QString &text)
{
    const qsizetype br = text.indexOf(LineBreakChar);
    text.remove(0, br < 0 ? text.size() : br + 1);
}
} // namespace

bool cutHeader(QString &text)
{
    // The marker is looked for from position 1 and the text's first character survives the cut:
    // stored positions in existing bookmark files depend on this exact arithmetic.
    const int a = find(text, QStringLiteral("*END*"), 1, int(text.size()) - 1);
    if (a < 0)
        return false;
    text.remove(1, a);
    removeFirstLine(text);
    removeFirstLine(text);
    return true;
}

QString bookmarkFileName(const QString &bookPath)
{
    qsizetype i = bookPath.size() - 1;
    while (i >= 0) {
        const QChar c = bookPath.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            break;
        --i;
    }
    if (i >= 0 && bookPath.at(i) == QLatin1Char('.'))
        return bookPath.left(i) + QStringLiteral(".bmk");
    return bookPath + QStringLiteral(".bmk");
}

} // namespace BookText
