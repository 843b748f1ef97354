// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TextConverter.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <iconv.h>

namespace TextConverter {

namespace {

using TextEncoding::Encoding;

constexpr char16_t Replacement = 0xFFFD;

// The converter's name for the machine's own UTF-16, which QString holds.
constexpr const char *HostUtf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor, closed when it goes.
class Iconv
{
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (isValid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool isValid() const { return m_cd != iconv_t(-1); }
    // Converts as much as it can; returns false at a sequence it cannot convert or that is cut
    // short, with the pointers left at it.
    bool convert(const char **in, size_t *inLeft, char **out, size_t *outLeft)
    {
        // iconv's input is not const in its C declaration, though it never writes through it.
        char **input = const_cast<char **>(in);
        return iconv(m_cd, input, inLeft, out, outLeft) != size_t(-1);
    }
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

bool isUtf16Or32(Encoding encoding)
{
    return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE || encoding == Encoding::Utf32LE ||
           encoding == Encoding::Utf32BE;
}

QStringConverter::Encoding qtEncoding(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case Encoding::Utf32LE:
        return QStringConverter::Utf32LE;
    default:
        return QStringConverter::Utf32BE;
    }
}

QString decodeUtf8(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(text.data());
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype out = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            d[out++] = char16_t(c);
            ++i;
            continue;
        }
        unsigned cp = 0;
        const int length = TextEncoding::utf8SequenceAt(s + i, n - i, &cp);
        if (length == 0) {
            d[out++] = Replacement;
            ++i;
        } else if (cp >= 0x10000) {
            d[out++] = QChar::highSurrogate(cp);
            d[out++] = QChar::lowSurrogate(cp);
            i += length;
        } else {
            d[out++] = char16_t(cp);
            i += length;
        }
    }
    text.truncate(out);
    return text;
}

} // namespace

ByteTable byteTable(Encoding encoding, bool *oneUnitEach)
{
    bool single = false;
    ByteTable table;
    table.fill(Replacement);
    for (unsigned b = 0; b < 0x80; ++b)
        table[b] = char16_t(b);
    if (encoding == Encoding::Windows1252) {
        for (unsigned b = 0x80; b < 0x100; ++b)
            table[b] = b < 0xA0 ? TextEncoding::Cp1252High[b - 0x80] : char16_t(b);
        single = true;
    } else if (TextEncoding::info(encoding).singleByte) {
        Iconv cd(HostUtf16, TextEncoding::info(encoding).converterName);
        single = cd.isValid();
        // Every one-byte encoding we list keeps ASCII; a byte of the upper half at a time.
        for (unsigned b = 0x80; cd.isValid() && b < 0x100; ++b) {
            const char byte = char(b);
            const char *in = &byte;
            size_t inLeft = 1;
            char16_t unit[3] = {Replacement, 0, 0};
            char *out = reinterpret_cast<char *>(unit);
            size_t outLeft = sizeof(unit);
            cd.reset();
            const bool converted = cd.convert(&in, &inLeft, &out, &outLeft);
            const size_t units = (sizeof(unit) - outLeft) / sizeof(char16_t);
            if (converted && units == 1)
                table[b] = unit[0];
            // A byte the encoding leaves undefined is refused, and reads as U+FFFD.
            single = single && units <= 1;
        }
    }
    if (oneUnitEach)
        *oneUnitEach = single;
    return table;
}

QString decode(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return decodeUtf8(bytes);
    if (isUtf16Or32(encoding)) {
        // The byte order mark stays: whether one is text is the caller's rule.
        QStringDecoder decoder(qtEncoding(encoding), QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    if (TextEncoding::info(encoding).singleByte) {
        const ByteTable table = byteTable(encoding);
        QString text(bytes.size(), Qt::Uninitialized);
        auto *d = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            d[i] = table[uchar(bytes[i])];
        return text;
    }
    // No encoding of several bytes a character gives more code units than it has bytes, and a
    // byte that does not decode gives one.
    QString text(bytes.size(), Qt::Uninitialized);
    Iconv cd(HostUtf16, TextEncoding::info(encoding).converterName);
    const char *in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    char *out = reinterpret_cast<char *>(text.data());
    size_t outLeft = size_t(text.size()) * sizeof(char16_t);
    while (inLeft > 0) {
        if (cd.isValid() && cd.convert(&in, &inLeft, &out, &outLeft))
            break;
        if (outLeft < sizeof(char16_t))
            break;
        // A byte that does not begin a character here, or the start of one cut short by the end.
        const char16_t replacement = Replacement;
        memcpy(out, &replacement, sizeof(replacement));
        out += sizeof(replacement);
        outLeft -= sizeof(replacement);
        ++in;
        --inLeft;
        if (cd.isValid())
            cd.reset();
    }
    text.truncate(qsizetype((out - reinterpret_cast<char *>(text.data())) / qsizetype(sizeof(char16_t))));
    return text;
}

QByteArray encode(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    if (isUtf16Or32(encoding)) {
        QStringEncoder encoder(qtEncoding(encoding));
        return encoder.encode(text);
    }
    Iconv cd(TextEncoding::info(encoding).converterName, HostUtf16);
    // Four bytes a code unit hold every encoding we list.
    QByteArray bytes(text.size() * 4, Qt::Uninitialized);
    const char *in = reinterpret_cast<const char *>(text.utf16());
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    char *out = bytes.data();
    size_t outLeft = size_t(bytes.size());
    while (inLeft > 0) {
        if (cd.isValid() && cd.convert(&in, &inLeft, &out, &outLeft))
            break;
        if (outLeft == 0)
            break;
        // A character the encoding has no bytes for: a surrogate pair is one character.
        const auto unit = qFromUnaligned<char16_t>(in);
        const size_t units = QChar::isHighSurrogate(unit) && inLeft >= 4 ? 2 : 1;
        *out++ = '?';
        --outLeft;
        in += units * sizeof(char16_t);
        inLeft -= units * sizeof(char16_t);
        if (cd.isValid())
            cd.reset();
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace TextConverter
