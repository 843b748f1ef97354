// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The encodings a book may come in, their names, and the conversions between bytes and text that
// the bookmark file needs. UTF-8 and Windows-1252 are the two the old books come in, and their
// bookmark files are written in them; a book in any other encoding has its bookmark file in UTF-8
// with a byte order mark (contents/BookmarkFormat.h). The books themselves are decoded in
// book/BookDecode.cpp and book/BookDetect.cpp.
namespace TextEncoding {

// The order is the order of the View > Encoding menu; the numbers are never stored (the settings
// keep the name).
enum class Encoding {
    Utf8,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
    Windows1252,
    Iso8859_1,
    Iso8859_15,
    Windows1250,
    Iso8859_2,
    Cp852,
    Windows1251,
    Koi8R,
    Koi8U,
    Cp866,
    Iso8859_5,
    Windows1253,
    Iso8859_7,
    Windows1254,
    Iso8859_9,
    Windows1255,
    Windows1256,
    Windows1257,
    Iso8859_13,
    Gb18030,
    Big5,
    ShiftJis,
    EucJp,
    EucKr,
};

// What is known of an encoding: the name the user sees (and the settings keep), the name the
// system converter (iconv) knows it by, the group of the menu it is listed in (empty: not listed),
// and whether every byte is one character.
struct EncodingInfo {
    Encoding encoding;
    const char *name;
    const char *converterName;
    const char *group;
    bool singleByte;
};

// Every encoding, in the order of the enumeration.
const QList<EncodingInfo> &encodings();
const EncodingInfo &info(Encoding encoding);
// The name the user sees, such as "Windows-1251".
QString name(Encoding encoding);
// The encoding of a name (as name() gives it, or as the detector or the converter names it), in any
// case; false when there is none.
bool fromName(QStringView name, Encoding *encoding);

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
// In another encoding each byte that does not decode is one U+FFFD.
QString toText(QByteArrayView bytes, Encoding encoding);
// Bytes of text in the given encoding. A character that the encoding cannot hold becomes "?".
QByteArray fromText(QStringView text, Encoding encoding);

} // namespace TextEncoding
