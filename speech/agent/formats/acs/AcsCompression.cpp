// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/acs/AcsCompression.h"

#include <QtEndian>

namespace {

// Bits are consumed from the least significant end of each byte.
class BitStream
{
public:
    // m_end counts bits rather than bytes, so n bytes give n * 8 readable bits; qint64 keeps that
    // product from overflowing.
    explicit BitStream(QByteArrayView data) : m_data(data), m_end(qint64(data.size()) * 8) {}

    // False once the data has run out; value is then left unchanged.
    bool bit(bool &value)
    {
        if (m_next >= m_end)
            return false;
        // m_next >> 3 picks the byte and m_next & 7 the bit within it; for example, bit 11 of the
        // stream is bit 3 of byte 1.
        value = (uchar(m_data[m_next >> 3]) >> (m_next & 7)) & 1;
        ++m_next;
        return true;
    }

    // count is at most 20, so the bits lie within the four bytes from the one holding the first.
    bool bits(int count, quint32 &value)
    {
        // The whole count is checked against the end first, so a request that cannot be met
        // consumes nothing.
        if (m_next + count > m_end)
            return false;
        const qint64 byte = m_next >> 3;
        // The fast path loads four bytes little-endian in one read; a shift of at most 7 plus at
        // most 20 bits fits in the 32-bit window. For example, m_next 13 and count 6 give byte 1,
        // shift 5 and mask 0x3F.
        if (byte + 4 <= m_data.size()) {
            const quint32 window = qFromLittleEndian<quint32>(m_data.data() + byte);
            value = (window >> (m_next & 7)) & ((1u << count) - 1);
            m_next += count;
            return true;
        }
        // Near the end, fewer than four bytes remain, so bits are taken one at a time, lowest
        // first; the check above ensures each bit() call succeeds.
        value = 0;
        for (int i = 0; i < count; ++i) {
            bool b = false;
            bit(b);
            value |= quint32(b) << i;
        }
        return true;
    }

private:
    QByteArrayView m_data;
    qint64 m_end;
    qint64 m_next = 0;
};

struct OffsetClass {
    int bits;
    quint32 base;
};
// Each base is the previous base plus the previous class's range, so the classes never overlap: 1
// + 2^6 = 65, 65 + 2^9 = 577, 577 + 2^12 = 4673.
constexpr OffsetClass offsetClasses[] = {{6, 1}, {9, 65}, {12, 577}, {20, 4673}};
constexpr quint32 endMarker = 0xFFFFF;
constexpr int maxLengthBits = 11;

} // namespace

AcsExpanded AcsCompression::expand(QByteArrayView data, qsizetype size)
{
    AcsExpanded result;
    // A negative size gives an empty buffer, and the loop below then never runs.
    result.bytes = QByteArray(qMax<qsizetype>(size, 0), '\0');
    char *out = result.bytes.data();
    qsizetype written = 0;
    // Returns the buffer decoded so far, with zeros after the produced bytes, and records why
    // decoding stopped.
    const auto fail = [&](const QString &problem) {
        result.produced = written;
        result.problem = problem;
        return result;
    };

    if (data.isEmpty() || data[0] != '\0')
        return fail(QStringLiteral("the compressed data does not start with its 0x00 byte"));
    BitStream in(data.sliced(1));
    const QString truncated = QStringLiteral("the compressed data ends before its end marker");

    // Each pass writes at least one byte or leaves the function, so the loop runs at most size
    // times.
    while (written < size) {
        bool isCopy = false;
        if (!in.bit(isCopy))
            return fail(truncated);
        if (!isCopy) {
            quint32 literal = 0;
            if (!in.bits(8, literal))
                return fail(truncated);
            out[written++] = char(literal);
            continue;
        }

        // Up to three leading ones choose the offset class: 0 gives 6 bits, 10 gives 9, 110 gives
        // 12, and 111 gives 20, with no zero after the third one.
        int ones = 0;
        bool b = true;
        while (ones < 3) {
            if (!in.bit(b))
                return fail(truncated);
            if (!b)
                break;
            ++ones;
        }
        const OffsetClass &oc = offsetClasses[ones];
        quint32 raw = 0;
        if (!in.bits(oc.bits, raw))
            return fail(truncated);
        qsizetype length = 2;
        // Only the 20-bit class can hold the end marker, and its copies start at three bytes
        // rather than two.
        if (oc.bits == 20) {
            if (raw == endMarker)
                break;
            length = 3;
        }
        const qsizetype offset = qsizetype(raw) + oc.base;

        int lengthBits = 0;
        for (;;) {
            if (!in.bit(b))
                return fail(truncated);
            if (!b)
                break;
            // The cap keeps lengthBits within the 20-bit limit of bits() and keeps the shift below
            // small.
            if (++lengthBits > maxLengthBits)
                return fail(QStringLiteral("a copy length in the compressed data has more than %1 bits")
                                .arg(maxLengthBits));
        }
        quint32 extra = 0;
        if (!in.bits(lengthBits, extra))
            return fail(truncated);
        // For example, two one bits and an extra value of 3 after a 6-bit offset give 2 + (4 - 1)
        // + 3 = 8 bytes.
        length += ((qsizetype(1) << lengthBits) - 1) + qsizetype(extra);

        // Every base is at least 1, so a copy never reads the byte it is writing; an offset beyond
        // written would reach before the buffer.
        if (offset > written)
            return fail(QStringLiteral("a copy in the compressed data reaches %1 bytes back from byte %2")
                            .arg(offset)
                            .arg(written));
        const qsizetype room = size - written;
        const qsizetype n = qMin(length, room);
        // Byte by byte on purpose: a copy may overlap the bytes it is producing.
        for (qsizetype i = 0; i < n; ++i, ++written)
            out[written] = out[written - offset];
        // The bytes that fit within size are kept before the overrun is reported.
        if (length > room)
            return fail(
                QStringLiteral("the compressed data holds more than the %1 bytes announced").arg(size));
    }

    // This is reached at the end marker or once size bytes are out; an early end marker leaves
    // zeros and a problem.
    result.produced = written;
    if (written < size)
        result.problem = QStringLiteral("the compressed data holds %1 bytes where %2 were announced")
                             .arg(written)
                             .arg(size);
    return result;
}
