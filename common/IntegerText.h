// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The integer texts the stored files hold: bookmark positions and settings numbers. Both follow the
// same old conversion rule, kept exactly because existing files were written and hand-edited
// against it; the settings file adds the "0x" spelling of hexadecimal.
namespace IntegerText {

// Any number of leading spaces (code 32 only), then either an optional "+" or "-" and one or more
// decimal digits within -2147483647..2147483647, or "$" and one or more hexadecimal digits of which
// at most eight are significant, taken as a 32-bit pattern ("$FFFFFFFF" is -1). Nothing may follow.
// Anything else, the empty text included, gives no value.
std::optional<qint32> parse(QStringView text);

// The settings file's rule: a text longer than two characters that begins with "0x" or "0X" reads
// as "$" and the rest; then as parse(). So "0x29" is 41, while " 0x29", "-0x29" and "0x" are not
// numbers.
std::optional<qint32> parseSetting(QStringView text);

// The text a stored file holds for value, one that parse() reads back as value: signed decimal,
// except the lowest 32-bit value, which the decimal rule refuses and "$80000000" spells instead.
QString format(qint32 value);

} // namespace IntegerText
