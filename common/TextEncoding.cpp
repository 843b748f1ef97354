// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TextEncoding.h"

#include <cstring>

namespace TextEncoding {

namespace {

// True when bytes are valid UTF-8; *ascii tells whether every byte is below 0x80.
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
        unsigned cp;
        const int length = utf8SequenceAt(p, end - p, &cp);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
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

} // namespace TextEncoding
