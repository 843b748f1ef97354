// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IntegerText.h"

#include <QString>
#include <limits>

namespace IntegerText {

namespace {
// Gives the value 0 to 15 of an ASCII hexadecimal digit in either case, and -1 for any other
// character.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

std::optional<qint32> parse(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i < n && text[i] == QLatin1Char('$')) {
        ++i;
        if (i == n)
            return std::nullopt;
        quint32 value = 0;
        // Counts digits from the first non-zero one on, so leading zeros are free: "$000000001"
        // gives 1, while nine significant digits would shift bits out of 32 and are refused.
        int significant = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            if (significant > 0 || d != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = (value << 4) | quint32(d);
        }
        return qint32(value);
    }
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Spaces alone, or a lone sign, give no value.
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        value = value * 10 + (u - '0');
        // The check after each digit keeps value within 10 * 2147483647 + 9, well inside qint64;
        // it runs before the sign is applied, so "-2147483648" is refused.
        if (value > 2147483647)
            return std::nullopt;
    }
    return qint32(negative ? -value : value);
}

std::optional<qint32> parseSetting(QStringView text)
{
    if (text.size() > 2 && text[0] == QLatin1Char('0') &&
        (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
        return parse(text.mid(2).toString().prepend(QLatin1Char('$')));
    return parse(text);
}

QString format(qint32 value)
{
    if (value == std::numeric_limits<qint32>::min())
        return QStringLiteral("$80000000");
    return QString::number(value);
}

} // namespace IntegerText
