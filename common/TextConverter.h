// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/TextEncoding.h"

#include <QByteArray>
#include <QString>

#include <array>

// Bytes to text and back in any encoding of TextEncoding::encodings(), through the system's
// converter (glibc iconv; Qt's own for UTF-16 and UTF-32), so that no table is written by hand.
// Conversions never fail: a byte that does not decode is one U+FFFD, which keeps every later
// character where the bytes say; a character that cannot be encoded is one "?".
namespace TextConverter {

// The character of every byte of a one-byte encoding; U+FFFD for a byte the encoding leaves
// undefined. Windows-1252 is the program's own table (its five holes keep their C1 codes, as the
// old books have always been read). Empty-handed (all U+FFFD) for an encoding of several bytes.
// *oneUnitEach, when given, tells whether the converter read every byte as one code unit or as
// none (undefined): false when some byte gave more, or the encoding is not one byte a character or
// unknown to the converter.
using ByteTable = std::array<char16_t, 256>;
ByteTable byteTable(TextEncoding::Encoding encoding, bool *oneUnitEach = nullptr);

// The text of bytes in the encoding, without a byte order mark's removal or any line-break folding.
// UTF-8 here is strict: every byte that does not begin a valid sequence is one U+FFFD.
QString decode(QByteArrayView bytes, TextEncoding::Encoding encoding);

// The bytes of text in the encoding.
QByteArray encode(QStringView text, TextEncoding::Encoding encoding);

} // namespace TextConverter
