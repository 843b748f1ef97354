// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookText.h"

#include "common/LexoraError.h"
#include "common/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__linux__) && defined(__x86_64__)
#include <sys/mman.h>
#endif

namespace BookText {

namespace {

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

// The whole of an open file, as readAll() gives it, in a buffer advised as above.
QByteArray readWhole(QFile &file)
{
    const qint64 expected = file.size();
    if (expected <= 0)
        return file.readAll();
    QByteArray bytes(expected, Qt::Uninitialized);
    preferHugePages(bytes.data(), bytes.size());
    qint64 got = 0;
    while (got < expected) {
        const qint64 n = file.read(bytes.data() + got, expected - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    // A file that grew while it was read is read to its new end, as readAll() would.
    if (got == expected && file.error() == QFileDevice::NoError)
        bytes += file.readAll();
    return bytes;
}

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

QString readFile(const QString &path, TextEncoding::Encoding *encoding)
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
    const QByteArray bytes = readWhole(file);
    if (file.error() != QFileDevice::NoError)
        throw LexoraError(
            QCoreApplication::translate("BookText", "Cannot read file %1: %2").arg(path, file.errorString()));
    return decode(bytes, encoding);
}

bool hasUnbreakableRun(QStringView text, qsizetype limit)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        // Most characters are letters; the cheap test settles them before the Unicode one.
        if (c.unicode() > 32 && (c.unicode() < 0x80 || !c.isSpace())) {
            if (++run > limit)
                return true;
        } else {
            run = 0;
        }
    }
    return false;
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
