// SPDX-License-Identifier: GPL-3.0-or-later
// Telling which encoding a book file is in, and decoding it in any encoding but the two the old
// books come in (book/BookDecode.cpp decodes those, and both reach it unchanged).
#include "book/BookText.h"

#include "common/CodePage.h"
#include "common/TextConverter.h"

#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace BookText {

using TextEncoding::Encoding;

namespace {

// How much of the file's start the UTF-16 test weighs, and how much text the detector is given.
constexpr qsizetype Utf16Window = qsizetype(64) * 1024;
constexpr qsizetype DetectorSample = qsizetype(16) * 1024;

// How many bytes beyond ASCII the detector must have seen before its answer outweighs the old rule
// (Windows-1252). With a handful of such bytes it guesses: the four accented letters of an old
// e-text made it answer a DOS code page.
constexpr int DetectorEvidence = 16;

// A UTF-8 book may have this many valid sequences beyond ASCII for each stray byte and still read
// as UTF-8: a download cut short, an editor's slip. A Windows-1252 book has
// almost none (its letters beyond ASCII are single bytes, which are never valid UTF-8).
constexpr qsizetype ValidPerStrayByte = 32;

const unsigned char *bytesOf(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.data());
}

// The first byte at or after i that is above ASCII, or n.
qsizetype skipAscii(const unsigned char *s, qsizetype i, qsizetype n)
{
#ifdef __SSE2__
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        if (const unsigned high = unsigned(_mm_movemask_epi8(v)))
            return i + qsizetype(qCountTrailingZeroBits(high));
    }
#endif
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

// What reading the bytes as UTF-8 finds beyond ASCII.
struct Utf8Tally {
    qsizetype valid = 0;   // valid sequences of two to four bytes
    qsizetype stray = 0;   // bytes that begin no valid sequence, not counting those at the very end
    bool cutShort = false; // the last bytes begin a sequence the end of the file cuts short
    bool isValid() const { return stray == 0 && !cutShort; }
    bool mostlyValid() const { return valid > 0 && stray * ValidPerStrayByte <= valid; }
};

// Whether bytes from p on (available of them) are the start of a valid sequence that ends too soon.
bool cutShortAtEnd(const unsigned char *p, qsizetype available)
{
    const unsigned c = p[0];
    const int need = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (need == 0 || available > need)
        return false;
    for (qsizetype k = 1; k < available; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return false;
    }
    return true;
}

Utf8Tally tallyUtf8(QByteArrayView bytes)
{
    const unsigned char *s = bytesOf(bytes);
    const qsizetype n = bytes.size();
    Utf8Tally tally;
    for (qsizetype i = skipAscii(s, 0, n); i < n; i = skipAscii(s, i, n)) {
        unsigned cp = 0;
        const int length = TextEncoding::utf8SequenceAt(s + i, n - i, &cp);
        if (length > 0) {
            ++tally.valid;
            i += length;
            continue;
        }
        if (cutShortAtEnd(s + i, n - i)) {
            tally.cutShort = true;
            break;
        }
        ++tally.stray;
        ++i;
        // Stray bytes that are many, and too many for the valid sequences so far, say the book is in
        // another encoding; a Cyrillic book in Windows-1251 stops here within its first lines.
        if (tally.stray >= 64 && tally.stray * ValidPerStrayByte > tally.valid)
            break;
    }
    return tally;
}

// The byte order mark at the start of bytes, if any: *length receives its size.
bool byteOrderMark(QByteArrayView bytes, Encoding *encoding, int *length)
{
    struct Mark {
        QByteArrayView bytes;
        Encoding encoding;
    };
    // UTF-32LE's mark begins as UTF-16LE's does, so it is looked for first.
    static const Mark marks[] = {
        {QByteArrayView("\xff\xfe\0\0", 4), Encoding::Utf32LE},
        {QByteArrayView("\0\0\xfe\xff", 4), Encoding::Utf32BE},
        {QByteArrayView("\xef\xbb\xbf", 3), Encoding::Utf8},
        {QByteArrayView("\xff\xfe", 2), Encoding::Utf16LE},
        {QByteArrayView("\xfe\xff", 2), Encoding::Utf16BE},
    };
    for (const Mark &m : marks) {
        if (bytes.startsWith(m.bytes)) {
            *encoding = m.encoding;
            *length = int(m.bytes.size());
            return true;
        }
    }
    return false;
}

// Whether a UTF-16 code unit (or the pair starting at it) could be a character of a text: no
// control but the white-space ones, no noncharacter, no surrogate without its partner and nothing
// Unicode has not assigned. Bytes of another kind read as UTF-16 fail this within a few lines.
bool plausibleUnit(const char16_t *u, qsizetype available, int *units)
{
    *units = 1;
    const char16_t c = u[0];
    if (c < 0x20)
        return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 0x1A;
    if (QChar::isHighSurrogate(c)) {
        if (available < 2)
            return true; // cut by the end of what is looked at
        if (!QChar::isLowSurrogate(u[1]))
            return false;
        *units = 2;
        return QChar::category(QChar::surrogateToUcs4(c, u[1])) != QChar::Other_NotAssigned;
    }
    if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
        return false;
    return QChar::category(char32_t(c)) != QChar::Other_NotAssigned;
}

// Whether bytes read in the byte order are characters of a text (plausibleUnit), with line breaks
// or ASCII enough among them to leave no doubt: a run of letters with a NUL or two in it may read as
// a string of assigned characters.
bool readsAsText(QByteArrayView bytes, Encoding order, qsizetype nuls)
{
    const QString text = TextConverter::decode(bytes, order);
    const auto *u = reinterpret_cast<const char16_t *>(text.utf16());
    bool lineBreak = false;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        if (!plausibleUnit(u + i, text.size() - i, &units))
            return false;
        lineBreak = lineBreak || u[i] == 10 || u[i] == 13;
        i += units;
    }
    return lineBreak || nuls * 8 >= text.size();
}

} // namespace

bool looksLikeUtf16(QByteArrayView bytes, Encoding *byteOrder)
{
    const qsizetype n = qMin(bytes.size(), Utf16Window) & ~qsizetype(1);
    const unsigned char *s = bytesOf(bytes);
    qsizetype nulEven = 0;
    qsizetype nulOdd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        nulEven += s[i] == 0;
        nulOdd += s[i + 1] == 0;
    }
    // The NULs of UTF-16 text are mostly the zero halves of ASCII characters, on one side of each
    // pair; a few are halves of other characters (U+4E00, a common Chinese one, is 4E 00). The side
    // with more is tried first; the bytes must read as text.
    if (nulEven + nulOdd == 0)
        return false;
    const Encoding first = nulOdd >= nulEven ? Encoding::Utf16LE : Encoding::Utf16BE;
    const Encoding second = first == Encoding::Utf16LE ? Encoding::Utf16BE : Encoding::Utf16LE;
    for (const Encoding order : {first, second}) {
        if (readsAsText(bytes.first(n), order, nulEven + nulOdd)) {
            *byteOrder = order;
            return true;
        }
    }
    return false;
}

namespace {

// What the detector makes of the lines that hold bytes beyond ASCII (the rest tells it nothing),
// up to DetectorSample of them; *evidence receives how many such bytes it saw.
QByteArray detectorAnswer(QByteArrayView bytes, int *evidence)
{
    const unsigned char *s = bytesOf(bytes);
    const qsizetype n = bytes.size();
    QByteArray sample;
    int high = 0;
    // Lines are cut at LF, which no encoding the detector knows uses within a character.
    for (qsizetype i = skipAscii(s, 0, n); i < n && sample.size() < DetectorSample;) {
        const void *before = i > 0 ? memrchr(s, '\n', size_t(i)) : nullptr;
        const qsizetype start = before ? static_cast<const unsigned char *>(before) - s + 1 : 0;
        const void *after = memchr(s + i, '\n', size_t(n - i));
        const qsizetype end = after ? static_cast<const unsigned char *>(after) - s + 1 : n;
        const qsizetype take = qMin(end - start, DetectorSample - sample.size());
        sample.append(bytes.sliced(start, take));
        for (qsizetype k = i; k < start + take; ++k)
            high += s[k] >= 0x80;
        i = skipAscii(s, end, n);
    }
    *evidence = high;
    std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), &uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), sample.constData(), size_t(sample.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

// The encoding of bytes that are neither marked, nor UTF-16, nor (mostly) UTF-8.
Encoding detectLegacy(QByteArrayView bytes)
{
    int evidence = 0;
    const QByteArray answer = detectorAnswer(bytes, &evidence);
    Encoding found = Encoding::Windows1252;
    if (evidence < DetectorEvidence || !TextEncoding::fromName(QString::fromLatin1(answer), &found))
        return Encoding::Windows1252;
    // The old rule already reads a Western book right; the Unicode forms were ruled out before.
    switch (found) {
    case Encoding::Iso8859_1:
    case Encoding::Utf8:
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
    case Encoding::Utf32LE:
    case Encoding::Utf32BE:
        return Encoding::Windows1252;
    default:
        return found;
    }
}

// Folds the line breaks of decoded text in place as decode() does (CR LF, LF, CR and the paragraph
// separator each one CR; NUL and the view's frame markers U+FFFD) and drops a byte order mark that
// opens it.
void foldBreaks(QString &text)
{
    auto *d = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype i = n > 0 && d[0] == 0xFEFF ? 1 : 0;
    qsizetype out = 0;
    for (; i < n; ++i) {
        const char16_t c = d[i];
        if (c == 13) {
            if (i + 1 < n && d[i + 1] == 10)
                ++i;
            d[out++] = 13;
        } else if (c == 10 || c == 0x2029) {
            d[out++] = 13;
        } else if (c == 0 || c == 0xFDD0 || c == 0xFDD1) {
            d[out++] = 0xFFFD;
        } else {
            d[out++] = c;
        }
    }
    text.truncate(out);
}

// A store of folded text: one byte a character when every character fits.
TextStore storeOf(QString text)
{
    const auto *u = text.utf16();
    const bool fits = std::all_of(u, u + text.size(), [](char16_t c) { return c < 0x100; });
    if (!fits)
        return TextStore::fromUtf16(std::move(text));
    QByteArray latin1 = text.toLatin1();
    text = QString();
    return TextStore::fromLatin1(std::move(latin1));
}

// The held text of bytes of a one-byte encoding through its table: one pass that converts and
// folds line breaks; *beyondLatin1 receives whether a character of it is beyond Latin-1.
QString heldByTable(QByteArrayView bytes, Encoding encoding, bool *beyondLatin1)
{
    TextConverter::ByteTable held = TextConverter::byteTable(encoding);
    held[10] = 13;
    held[0] = 0xFFFD;
    // Whether a byte takes the text beyond Latin-1.
    std::array<unsigned char, 256> wide{};
    for (unsigned b = 0; b < 256; ++b)
        wide[b] = held[b] >= 0x100;
    const unsigned char *s = bytesOf(bytes);
    const qsizetype n = bytes.size();
    QString text(n, Qt::Uninitialized);
    preferHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    auto *d = reinterpret_cast<char16_t *>(text.data());
    qsizetype out = 0;
    unsigned beyond = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        d[out++] = held[b];
        beyond |= wide[b];
        if (b == 13 && i + 1 < n && s[i + 1] == 10)
            ++i;
    }
    text.truncate(out);
    *beyondLatin1 = beyond != 0;
    return text;
}

// A one-byte encoding through its table, into UTF-16 or, when every character fits, Latin-1.
TextStore decodeByTable(QByteArray bytes, Encoding encoding)
{
    bool beyond = false;
    QString text = heldByTable(bytes, encoding, &beyond);
    bytes = QByteArray();
    if (beyond)
        return TextStore::fromUtf16(std::move(text));
    return storeOf(std::move(text));
}

// The first byte at or after i that is a CR, an LF or a NUL, or n.
qsizetype nextBreakOrNul(const unsigned char *s, qsizetype i, qsizetype n)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i lf = _mm_set1_epi8(10);
    const __m128i cr = _mm_set1_epi8(13);
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i special =
            _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (const unsigned bits = unsigned(_mm_movemask_epi8(special)))
            return i + qsizetype(qCountTrailingZeroBits(bits));
    }
#endif
    while (i < n && s[i] != 0 && s[i] != 10 && s[i] != 13)
        ++i;
    return i;
}

// Folds the line breaks of a code page's bytes where they lie (CR LF, LF and CR each one CR) and
// writes nul for every NUL, the page's byte of U+FFFD; returns the length of what is kept. With no
// such byte (nul negative) it stops at the first NUL: *stop receives where, else n. The bytes from
// *stop on are untouched, as no byte gives more than one.
qsizetype foldBytesInPlace(QByteArray &bytes, int nul, qsizetype *stop)
{
    auto *s = reinterpret_cast<unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype out = 0;
    while (i < n) {
        const qsizetype j = nextBreakOrNul(s, i, n);
        // A book with LF breaks keeps its bytes in place; with CR LF, each line moves up by one
        // more byte than the line before.
        if (out != i)
            std::memmove(s + out, s + i, size_t(j - i));
        out += j - i;
        i = j;
        if (i >= n)
            break;
        if (s[i] == 0) {
            if (nul < 0) {
                *stop = i;
                return out;
            }
            s[out++] = static_cast<unsigned char>(nul);
        } else {
            if (s[i] == 13 && i + 1 < n && s[i + 1] == 10)
                ++i;
            s[out++] = 13;
        }
        ++i;
    }
    *stop = n;
    return out;
}

// A one-byte encoding with a code page: the bytes are the store, their line breaks folded where
// they lie, so a Russian book takes its file's size as a Latin-1 one does. A NUL with no byte of
// U+FFFD in the page to stand for it makes the book UTF-16 from there on, as the table would.
TextStore decodeByPage(QByteArray bytes, Encoding encoding, std::shared_ptr<const CodePage> page)
{
    qsizetype stop = 0;
    const qsizetype kept = foldBytesInPlace(bytes, page->byteOf(0xFFFD), &stop);
    if (stop == bytes.size()) {
        bytes.truncate(kept);
        return TextStore::fromBytes(std::move(bytes), std::move(page));
    }
    bool beyond = false;
    QString text = page->toString(bytes.constData(), kept) +
                   heldByTable(QByteArrayView(bytes).sliced(stop), encoding, &beyond);
    bytes = QByteArray();
    return TextStore::fromUtf16(std::move(text));
}

} // namespace

namespace {

// Where detection stands before the bytes are weighed as UTF-8: a byte order mark or UTF-16 decide.
bool markedOrUtf16(QByteArrayView bytes, Encoding *found)
{
    int markLength = 0;
    if (byteOrderMark(bytes, found, &markLength))
        return true;
    return bytes.first(qMin(bytes.size(), Utf16Window)).contains('\0') && looksLikeUtf16(bytes, found);
}

// The rest of detection, for bytes that are not valid UTF-8.
Encoding detectNotUtf8(QByteArrayView bytes)
{
    return tallyUtf8(bytes).mostlyValid() ? Encoding::Utf8 : detectLegacy(bytes);
}

} // namespace

Encoding detectEncoding(QByteArrayView bytes)
{
    Encoding found = Encoding::Utf8;
    if (markedOrUtf16(bytes, &found))
        return found;
    return tallyUtf8(bytes).isValid() ? Encoding::Utf8 : detectNotUtf8(bytes);
}

TextStore decodeBook(QByteArray bytes, Encoding *encoding, std::optional<Encoding> forced)
{
    Encoding chosen = Encoding::Utf8;
    TextStore store;
    if (forced) {
        chosen = *forced;
    } else if (!markedOrUtf16(bytes, &chosen)) {
        // Valid UTF-8 (ASCII too) reads exactly as it always has, with no pass over it but the old.
        if (decodeStoreIfUtf8(bytes, &store)) {
            if (encoding)
                *encoding = Encoding::Utf8;
            return store;
        }
        chosen = detectNotUtf8(bytes);
    }
    if (encoding)
        *encoding = chosen;
    // Valid UTF-8, and Windows-1252 that is not valid UTF-8, read exactly as they always have.
    if (chosen == Encoding::Utf8 && decodeStoreIfUtf8(bytes, &store))
        return store;
    if (chosen == Encoding::Windows1252 && !tallyUtf8(bytes).isValid())
        return decodeStore(std::move(bytes));
    if (TextEncoding::info(chosen).singleByte) {
        if (std::shared_ptr<const CodePage> page = CodePage::of(chosen))
            return decodeByPage(std::move(bytes), chosen, std::move(page));
        return decodeByTable(std::move(bytes), chosen);
    }
    QString text = TextConverter::decode(bytes, chosen);
    bytes = QByteArray();
    foldBreaks(text);
    return storeOf(std::move(text));
}

} // namespace BookText
