// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The result of expanding compressed character data. bytes always has the size that was asked
// for: when the stream is damaged, what could be decoded comes first and zeros fill the rest, so a
// caller can still show a damaged image; problem then says what went wrong.
struct AcsExpanded {
    QByteArray bytes;
    qsizetype produced = 0;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// The LZ-style compression of the platform's character files (images, region data). After one
// 0x00 byte comes a stream of bits, taken from the least significant bit of each byte up:
//   0 then 8 bits                 one literal byte;
//   1 then an offset and a length a copy of earlier output: the offset is 6 bits (+1) after a 0,
//                                 9 bits (+65) after 10, 12 bits (+577) after 110 and 20 bits
//                                 (+4673) after 111; the length is n one bits (n <= 11), a zero
//                                 and n more bits v, giving 2 + (2^n - 1) + v bytes (one more for
//                                 a 20-bit offset); copies may overlap what they produce;
//   a 20-bit offset of all ones   the end of the data.
namespace AcsCompression {

// Expands data into exactly size bytes. Never reads outside data, never writes outside the result,
// and stops within size decoded bytes whatever the input, so garbage cannot make it hang.
// Decoding ends at the end marker or as soon as size bytes are out.
AcsExpanded expand(QByteArrayView data, qsizetype size);

// The most bytes compressed data of this size can expand to (a copy of 4,096 bytes costs at least
// 31 bits): a bound for refusing sizes that no stream could reach before allocating for them.
constexpr qint64 mostExpanded(qint64 compressedSize)
{
    return (compressedSize * 8 / 31 + 1) * 4097;
}

} // namespace AcsCompression
