// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The two encodings our text files come in, and the conversions between their bytes and text. A
// book is read in one of them and its bookmark file is written in the same one, so that a book and
// its captions never disagree.
namespace TextEncoding {

enum class Encoding { Utf8, Windows1252 };

// Windows-1252 for 0x80..0x9F; the five holes keep their C1 code, as Windows' own conversion does.
inline constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence of two to four bytes at p (with available bytes from p on)
// and its code point in *cp; 0 when the bytes there are not such a sequence.
inline int utf8SequenceAt(const unsigned char *p, qsizetype available, unsigned *cp)
{
    const unsigned c = p[0];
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
        return 0;
    }
    if (available <= need)
        return 0;
    unsigned value = c & (0x3F >> need);
    for (int i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return need + 1;
}

// Text of bytes in the given encoding, with no line-break folding. In UTF-8, bytes that are not
// valid UTF-8 are read as Windows-1252 instead, so a file written by an older program still reads.
QString toText(QByteArrayView bytes, Encoding encoding);
// Bytes of text in the given encoding. A character that Windows-1252 cannot hold becomes "?".
QByteArray fromText(QStringView text, Encoding encoding);

} // namespace TextEncoding
