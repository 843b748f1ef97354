// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TextEncoding.h"

#include "common/TextConverter.h"

#include <cstring>

namespace TextEncoding {

// Built once on first call, as a function-local static, and returned by reference. Its entries
// follow the enumeration's order, and info() depends on that to index by an enumerator's number.
const QList<EncodingInfo> &encodings()
{
    // The converter names are glibc's. Shift_JIS is read as Windows reads it (CP932: a backslash is
    // a backslash, not a yen sign) and EUC-KR as its Windows superset (CP949), which the detector
    // reports as well; both read the plain encoding's bytes the same.
    static const QList<EncodingInfo> list = {
        {Encoding::Utf8, "UTF-8", "UTF-8", "Unicode", false},
        {Encoding::Utf16LE, "UTF-16LE", "UTF-16LE", "Unicode", false},
        {Encoding::Utf16BE, "UTF-16BE", "UTF-16BE", "Unicode", false},
        {Encoding::Utf32LE, "UTF-32LE", "UTF-32LE", "", false},
        {Encoding::Utf32BE, "UTF-32BE", "UTF-32BE", "", false},
        {Encoding::Windows1252, "Windows-1252", "CP1252", "Western", true},
        {Encoding::Iso8859_1, "ISO-8859-1", "ISO-8859-1", "Western", true},
        {Encoding::Iso8859_15, "ISO-8859-15", "ISO-8859-15", "Western", true},
        {Encoding::Windows1250, "Windows-1250", "CP1250", "Central European", true},
        {Encoding::Iso8859_2, "ISO-8859-2", "ISO-8859-2", "Central European", true},
        {Encoding::Cp852, "CP852", "CP852", "Central European", true},
        {Encoding::Windows1251, "Windows-1251", "CP1251", "Cyrillic", true},
        {Encoding::Koi8R, "KOI8-R", "KOI8-R", "Cyrillic", true},
        {Encoding::Koi8U, "KOI8-U", "KOI8-U", "Cyrillic", true},
        {Encoding::Cp866, "CP866", "CP866", "Cyrillic", true},
        {Encoding::Iso8859_5, "ISO-8859-5", "ISO-8859-5", "Cyrillic", true},
        {Encoding::Windows1253, "Windows-1253", "CP1253", "Greek", true},
        {Encoding::Iso8859_7, "ISO-8859-7", "ISO-8859-7", "Greek", true},
        {Encoding::Windows1254, "Windows-1254", "CP1254", "Turkish", true},
        {Encoding::Iso8859_9, "ISO-8859-9", "ISO-8859-9", "Turkish", true},
        {Encoding::Windows1255, "Windows-1255", "CP1255", "Hebrew", true},
        {Encoding::Windows1256, "Windows-1256", "CP1256", "Arabic", true},
        {Encoding::Windows1257, "Windows-1257", "CP1257", "Baltic", true},
        {Encoding::Iso8859_13, "ISO-8859-13", "ISO-8859-13", "Baltic", true},
        {Encoding::Gb18030, "GB18030", "GB18030", "Chinese", false},
        {Encoding::Big5, "Big5", "BIG5", "Chinese", false},
        {Encoding::ShiftJis, "Shift_JIS", "CP932", "Japanese", false},
        {Encoding::EucJp, "EUC-JP", "EUC-JP", "Japanese", false},
        {Encoding::EucKr, "EUC-KR", "CP949", "Korean", false},
    };
    return list;
}

const EncodingInfo &info(Encoding encoding)
{
    // Uses the enumerator's number as the index, so this holds only while encodings() has exactly
    // one entry per enumerator, in declaration order.
    return encodings().at(qsizetype(encoding));
}

QString name(Encoding encoding)
{
    return QString::fromLatin1(info(encoding).name);
}

// Display names are tried before aliases, and case is ignored, so "utf-8" finds Utf8 and "sjis"
// finds ShiftJis. *encoding is written only when true is returned. ASCII maps to Windows-1252,
// whose lower half gives the same characters.
bool fromName(QStringView name, Encoding *encoding)
{
    // Other names the detector and the converter give the same encodings.
    static const std::pair<const char *, Encoding> aliases[] = {
        {"IBM866", Encoding::Cp866},       {"IBM852", Encoding::Cp852},
        {"UHC", Encoding::EucKr},          {"CP949", Encoding::EucKr},
        {"CP932", Encoding::ShiftJis},     {"SJIS", Encoding::ShiftJis},
        {"GB2312", Encoding::Gb18030},     {"GBK", Encoding::Gb18030},
        {"BIG-5", Encoding::Big5},         {"ASCII", Encoding::Windows1252},
        {"UTF8", Encoding::Utf8},          {"LATIN1", Encoding::Iso8859_1},
        {"CP1251", Encoding::Windows1251}, {"CP1252", Encoding::Windows1252},
        {"CP1250", Encoding::Windows1250},
    };
    for (const EncodingInfo &e : encodings()) {
        if (name.compare(QLatin1StringView(e.name), Qt::CaseInsensitive) == 0) {
            *encoding = e.encoding;
            return true;
        }
    }
    for (const auto &[alias, e] : aliases) {
        if (name.compare(QLatin1StringView(alias), Qt::CaseInsensitive) == 0) {
            *encoding = e;
            return true;
        }
    }
    return false;
}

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
            // memcpy reads the eight bytes with no alignment requirement. The mask tests the high
            // bit of each, so the first word holding a non-ASCII byte ends the fast skip, and that
            // byte is handled singly below.
            quint64 w;
            memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        // The fast skip can reach the end exactly, for example with 16 ASCII bytes, and then no
        // byte is left to look at.
        if (p >= end)
            break;
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        *ascii = false;
        unsigned cp;
        // A stray continuation byte, a lead byte C0, C1 or F5 and above, a cut-off sequence, an
        // overlong form or a surrogate each give 0. One such byte rejects the whole input.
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

// Valid UTF-8 that is all ASCII takes the byte-per-unit path, which gives the same text as Qt's
// decoder. Other valid UTF-8 goes to fromUtf8. Example: the bytes C3 A9 scan valid, but a lone E9
// fails the scan, falls through and becomes the single unit 0x00E9.
QString toText(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        bool ascii = true;
        if (scanUtf8(bytes, &ascii))
            return ascii ? fromWindows1252(bytes) : QString::fromUtf8(bytes);
    }
    if (encoding == Encoding::Utf8 || encoding == Encoding::Windows1252)
        return fromWindows1252(bytes);
    // Every other encoding goes to the system converter, where an undecodable byte becomes U+FFFD
    // rather than a Windows-1252 character.
    return TextConverter::decode(bytes, encoding);
}

QByteArray fromText(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    if (encoding != Encoding::Windows1252)
        return TextConverter::encode(text, encoding);
    // One byte is written per UTF-16 unit. A character outside the BMP, being a surrogate pair,
    // therefore becomes two "?" bytes.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *d = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        unsigned char b = '?';
        // The five holes are in Cp1252High as their own C1 codes, so U+0081 goes back to 0x81
        // through the search. A C1 code not in the table, such as U+0080, becomes "?".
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
