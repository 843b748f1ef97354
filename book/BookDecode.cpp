// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a book file and decoding its bytes into the compact store.
#include "book/BookText.h"

#include "common/LexoraError.h"
#include "common/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__linux__) && defined(__x86_64__)
#include <sys/mman.h>
#endif

namespace BookText {

// Filling a fresh buffer of megabytes costs mostly its page faults, one per 4 kB page (several
// microseconds each on a virtual machine), more than the decoding itself. Where the system hands
// out transparent huge pages on request, ask for them for the part of the buffer that covers whole
// 2 MB pages, before it is written. Only advice: where there are none, nothing changes.
void preferHugePages(void *data, qsizetype size)
{
#if defined(__linux__) && defined(__x86_64__) && defined(MADV_HUGEPAGE)
    constexpr quintptr hugePage = quintptr(2) * 1024 * 1024;
    const quintptr begin = (quintptr(data) + hugePage - 1) & ~(hugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

namespace {

// What a decoded code unit becomes in the held text: the paragraph separator is a line break, and
// NUL and the document's frame markers (which it would take as block breaks) stay visible as
// U+FFFD. CR and LF are folded by the caller, which sees the bytes around them.
inline char16_t heldUnit(char16_t c)
{
    if (c == 0x2029)
        return 13;
    if (c == 0 || c == 0xFDD0 || c == 0xFDD1)
        return 0xFFFD;
    return c;
}

// The decoder behind decode(): one pass over the bytes that converts and folds line breaks at once.
// The encoding is known only at the end (one invalid sequence anywhere makes the whole book
// Windows-1252), so from the first byte above ASCII on it decodes UTF-8 optimistically and, at the
// first invalid sequence, goes back to that byte and goes on as Windows-1252.
class Decoder
{
public:
    Decoder(QByteArrayView bytes, char16_t *out)
        : m_s(reinterpret_cast<const unsigned char *>(bytes.data())), m_n(bytes.size()), m_d(out)
    {
    }

    // Decodes everything; returns the number of code units written.
    qsizetype run()
    {
        while (m_i < m_n) {
            asciiRun();
            if (m_i >= m_n)
                break;
            const unsigned c = m_s[m_i];
            if (c < 0x80) {
                controlByte(c);
            } else if (m_mode == Mode::Windows1252) {
                m_d[m_out++] = c < 0xA0 ? TextEncoding::Cp1252High[c - 0x80] : char16_t(c);
                ++m_i;
            } else {
                if (m_mode == Mode::Ascii) {
                    m_mode = Mode::Utf8;
                    m_firstHigh = m_i;
                    m_firstHighOut = m_out;
                }
                if (!utf8Sequence()) {
                    m_mode = Mode::Windows1252;
                    m_i = m_firstHigh;
                    m_out = m_firstHighOut;
                }
            }
        }
        return m_out;
    }

    // ASCII and valid UTF-8 alike are UTF-8.
    TextEncoding::Encoding encoding() const
    {
        return m_mode == Mode::Windows1252 ? TextEncoding::Encoding::Windows1252
                                           : TextEncoding::Encoding::Utf8;
    }

private:
    enum class Mode { Ascii, Utf8, Windows1252 };

    // Copies plain ASCII, LF folded to CR, up to the next byte that needs a look of its own: a CR
    // (it may start CR LF), a NUL, a byte above ASCII, or the end.
    void asciiRun()
    {
#ifdef __SSE2__
        // Books are almost all ASCII: sixteen bytes at a time, widened to code units in registers.
        const __m128i zero = _mm_setzero_si128();
        const __m128i lf = _mm_set1_epi8(10);
        const __m128i cr = _mm_set1_epi8(13);
        const __m128i lfToCr = _mm_set1_epi8(13 - 10);
        while (m_n - m_i >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_s + m_i));
            const unsigned special = unsigned(_mm_movemask_epi8(
                _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, cr)))));
            v = _mm_add_epi8(v, _mm_and_si128(_mm_cmpeq_epi8(v, lf), lfToCr));
            // All sixteen are stored; only those before the first special byte count. The output
            // never runs ahead of the input, so the store stays inside the buffer.
            auto *d = reinterpret_cast<__m128i *>(m_d + m_out);
            _mm_storeu_si128(d, _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(d + 1, _mm_unpackhi_epi8(v, zero));
            const int plain = special ? int(qCountTrailingZeroBits(special)) : 16;
            m_i += plain;
            m_out += plain;
            if (special)
                return;
        }
#endif
        while (m_i < m_n) {
            const unsigned c = m_s[m_i];
            if (c >= 0x80 || c == 0 || c == 13)
                return;
            m_d[m_out++] = c == 10 ? char16_t(13) : char16_t(c);
            ++m_i;
        }
    }

    // CR (alone or with the LF after it) and NUL.
    void controlByte(unsigned c)
    {
        if (c == 13) {
            if (m_i + 1 < m_n && m_s[m_i + 1] == 10)
                ++m_i;
            m_d[m_out++] = 13;
        } else {
            m_d[m_out++] = c == 10 ? char16_t(13) : heldUnit(char16_t(c));
        }
        ++m_i;
    }

    // Decodes the multi-byte sequence at m_i; false, with nothing consumed, when it is not valid.
    bool utf8Sequence()
    {
        unsigned cp;
        const int length = TextEncoding::utf8SequenceAt(m_s + m_i, m_n - m_i, &cp);
        if (length == 0)
            return false;
        m_i += length;
        // A byte order mark opening the file is not text (QString::fromUtf8 drops it too).
        if (cp == 0xFEFF && m_i == 3)
            return true;
        if (cp >= 0x10000) {
            m_d[m_out++] = QChar::highSurrogate(cp);
            m_d[m_out++] = QChar::lowSurrogate(cp);
        } else {
            m_d[m_out++] = heldUnit(char16_t(cp));
        }
        return true;
    }

    const unsigned char *m_s;
    const qsizetype m_n;
    char16_t *m_d;
    qsizetype m_i = 0;
    qsizetype m_out = 0;
    Mode m_mode = Mode::Ascii;
    qsizetype m_firstHigh = 0;    // the first byte above ASCII
    qsizetype m_firstHighOut = 0; // where its text starts in the output
};

// Whether a Windows-1252 byte stays within Latin-1: all but 0x80..0x9F, and the holes there.
inline bool cp1252FitsLatin1(unsigned c)
{
    return c < 0x80 || c >= 0xA0 || TextEncoding::Cp1252High[c - 0x80] < 0x100;
}

// The first byte at or after i that is above ASCII or a NUL (a control byte of its own in every
// encoding), or n.
qsizetype skipPlainAscii(const unsigned char *s, qsizetype i, qsizetype n)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const unsigned special = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))));
        if (special)
            return i + qsizetype(qCountTrailingZeroBits(special));
    }
#endif
    while (i < n && s[i] != 0 && s[i] < 0x80)
        ++i;
    return i;
}

// What reading the bytes once, writing nothing, tells about the text decode() makes of them.
struct Survey {
    bool utf8 = true;        // the bytes are valid UTF-8 (the encoding decode() picks)
    bool fitsLatin1 = false; // every character of that text is at most U+00FF
};

// Without utf8Only, utf8 is known only where the text fits Latin-1: a survey stops where it learns
// that neither encoding's text would fit, and decode() tells the encoding then. With utf8Only it
// reads on to tell whether the bytes are valid UTF-8, and gives up as soon as they are not
// (fitsLatin1 is then not known).
Survey survey(QByteArrayView bytes, bool utf8Only = false)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    Survey found;
    // Which encoding holds is known only at the end, so both outcomes are followed at once.
    bool utf8Fits = true;
    bool cp1252Fits = true;
    for (qsizetype i = skipPlainAscii(s, 0, n); i < n; i = skipPlainAscii(s, i, n)) {
        const unsigned c = s[i];
        // A NUL becomes U+FFFD in either encoding.
        if (c == 0) {
            if (!utf8Only)
                return found;
            utf8Fits = cp1252Fits = false;
            ++i;
            continue;
        }
        if (!found.utf8) {
            if (!cp1252FitsLatin1(c))
                return found;
            ++i;
            continue;
        }
        // Most characters beyond ASCII in a book that fits Latin-1 are two bytes; they fit.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            cp1252Fits = cp1252Fits && cp1252FitsLatin1(s[i + 1]);
            i += 2;
            continue;
        }
        unsigned cp;
        const int length = TextEncoding::utf8SequenceAt(s + i, n - i, &cp);
        if (length == 0) {
            // Windows-1252 from the first byte on; the bytes before this one were weighed for it.
            found.utf8 = false;
            if (!cp1252Fits || utf8Only)
                return found;
            continue;
        }
        for (int k = 0; k < length; ++k)
            cp1252Fits = cp1252Fits && cp1252FitsLatin1(s[i + k]);
        // The paragraph separator becomes a CR and an opening byte order mark is dropped.
        if (cp > 0xFF && cp != 0x2029 && !(cp == 0xFEFF && i == 0))
            utf8Fits = false;
        if (!utf8Fits && !cp1252Fits && !utf8Only)
            return found;
        i += length;
    }
    found.fitsLatin1 = found.utf8 ? utf8Fits : cp1252Fits;
    return found;
}

#ifdef __SSE2__
// Sixteen lanes set then sixteen clear: from FirstLanes + 16 - k, a mask of the first k lanes.
alignas(16) constexpr signed char FirstLanes[32] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1};
#endif

// decode() for bytes whose text survey() found to fit Latin-1, written over the bytes themselves as
// one byte a character; returns the number of characters. No byte yields more than one character,
// so the output never overtakes the input and every byte is read before its place is written.
qsizetype decodeLatin1InPlace(char *data, qsizetype n, bool utf8)
{
    auto *s = reinterpret_cast<unsigned char *>(data);
    qsizetype i = 0;
    qsizetype out = 0;
    while (i < n) {
#ifdef __SSE2__
        const __m128i lf = _mm_set1_epi8(10);
        const __m128i cr = _mm_set1_epi8(13);
        const __m128i lfToCr = _mm_set1_epi8(13 - 10);
        while (n - i >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            const unsigned special = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr))));
            const qsizetype plain = special ? qsizetype(qCountTrailingZeroBits(special)) : 16;
            // Only the plain bytes count, but all sixteen are stored, as in the decoder above.
            // Here the store must not change the input from the first special byte on, which is
            // still to be read: it may go where the output lags far enough behind (as it soon
            // does in a book with CR LF breaks or UTF-8 beyond ASCII), or where the output is in
            // the input's place and the bytes from there on are written back as they are.
            const __m128i isLf =
                _mm_and_si128(_mm_cmpeq_epi8(v, lf),
                              _mm_loadu_si128(reinterpret_cast<const __m128i *>(FirstLanes + 16 - plain)));
            if (out == i) {
                if (_mm_movemask_epi8(isLf))
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(s + out),
                                     _mm_add_epi8(v, _mm_and_si128(isLf, lfToCr)));
            } else if (out + 16 <= i + plain) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(s + out),
                                 _mm_add_epi8(v, _mm_and_si128(isLf, lfToCr)));
            } else {
                break;
            }
            i += plain;
            out += plain;
            if (special)
                break;
        }
#endif
        // Plain bytes one at a time up to the next one that needs a look of its own.
        while (i < n && s[i] < 0x80 && s[i] != 13) {
            s[out++] = s[i] == 10 ? 13 : s[i];
            ++i;
        }
        if (i >= n)
            break;
        const unsigned c = s[i];
        if (c == 13) {
            if (i + 1 < n && s[i + 1] == 10)
                ++i;
            s[out++] = 13;
            ++i;
        } else if (!utf8) {
            s[out++] = c < 0xA0 ? static_cast<unsigned char>(TextEncoding::Cp1252High[c - 0x80])
                                : static_cast<unsigned char>(c);
            ++i;
        } else if (c <= 0xC3) {
            // survey() found every sequence valid and every character within Latin-1, so this
            // is one of two bytes.
            s[out++] = static_cast<unsigned char>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            // The paragraph separator or the opening byte order mark.
            unsigned cp = 0;
            const int length = TextEncoding::utf8SequenceAt(s + i, n - i, &cp);
            const bool openingMark = cp == 0xFEFF && i == 0;
            i += length;
            if (!openingMark)
                s[out++] = cp == 0x2029 ? 13 : static_cast<unsigned char>(cp);
        }
    }
    return out;
}

} // namespace

QString decode(const QByteArray &bytes, TextEncoding::Encoding *encoding)
{
    // No encoding gives more than one code unit a byte, so the text fits in as many units.
    QString text(bytes.size(), Qt::Uninitialized);
    preferHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    Decoder decoder(bytes, reinterpret_cast<char16_t *>(text.data()));
    text.truncate(decoder.run());
    if (encoding)
        *encoding = decoder.encoding();
    return text;
}

namespace {

// The whole of a book file, or the failure readStore() describes.
QByteArray readBookBytes(const QString &path)
{
    if (path.isEmpty())
        throw LexoraError(QCoreApplication::translate("BookText", "No book file is named"));
    if (QFileInfo(path).isDir())
        throw LexoraError(
            QCoreApplication::translate("BookText", "%1 is a folder, not a book file").arg(path));
    QFile file;
    QString reason;
    if (!SafeFile::openForReading(file, path, MaxBookBytes, &reason))
        throw LexoraError(
            QCoreApplication::translate("BookText", "Cannot open file %1: %2").arg(path, reason));
    // Read to its end but no further than the limit: a file that grew since it was opened, or one
    // that claims a size it does not hold, is refused rather than read without end.
    QByteArray bytes;
    if (!SafeFile::readBounded(file, MaxBookBytes, &bytes, &reason, &preferHugePages))
        throw LexoraError(
            QCoreApplication::translate("BookText", "Cannot read file %1: %2").arg(path, reason));
    return bytes;
}

// The bytes of a book file, refused when they are not a text: shown, a program or an image is a
// screen of garbage, and its empty contents tree would be written beside it as a bookmark file.
QByteArray readTextBytes(const QString &path)
{
    QByteArray bytes = readBookBytes(path);
    TextEncoding::Encoding utf16;
    if (!looksLikeText(bytes) && !looksLikeUtf16(bytes, &utf16))
        throw LexoraError(
            QCoreApplication::translate("BookText", "%1 does not look like a text book").arg(path));
    return bytes;
}

} // namespace

bool looksLikeText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    return !bytes.first(qMin(bytes.size(), LooksLikeTextBytes)).contains('\0');
}

namespace {

TextStore decodeSurveyed(QByteArray bytes, const Survey &found, TextEncoding::Encoding *encoding)
{
    if (!found.fitsLatin1) {
        TextEncoding::Encoding decoded;
        QString text = decode(bytes, &decoded);
        if (encoding)
            *encoding = decoded;
        // The bytes are no longer needed while the line index is made.
        bytes = QByteArray();
        return TextStore::fromUtf16(std::move(text));
    }
    if (encoding)
        *encoding = found.utf8 ? TextEncoding::Encoding::Utf8 : TextEncoding::Encoding::Windows1252;
    if (!bytes.isEmpty())
        bytes.truncate(decodeLatin1InPlace(bytes.data(), bytes.size(), found.utf8));
    return TextStore::fromLatin1(std::move(bytes));
}

} // namespace

TextStore decodeStore(QByteArray bytes, TextEncoding::Encoding *encoding)
{
    const Survey found = survey(bytes);
    return decodeSurveyed(std::move(bytes), found, encoding);
}

bool decodeStoreIfUtf8(QByteArray &bytes, TextStore *store)
{
    const Survey found = survey(bytes, true);
    if (!found.utf8)
        return false;
    *store = decodeSurveyed(std::move(bytes), found, nullptr);
    bytes = QByteArray();
    return true;
}

TextStore readStore(const QString &path, TextEncoding::Encoding *encoding,
                    std::optional<TextEncoding::Encoding> forced)
{
    return decodeBook(readTextBytes(path), encoding, forced);
}

} // namespace BookText
