// SPDX-License-Identifier: GPL-3.0-or-later
// The integer rules of the stored files: bookmark positions and settings numbers.
#include "common/IntegerText.h"

#include <QTest>

// Table-driven checks of IntegerText::parse, the bookmark position rule, and
// IntegerText::parseSetting, the settings number rule. Each row gives the expected 32-bit result,
// or None where no number may be read.
class TestIntegerText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseSetting_data();
    void parseSetting();
};

namespace {
// Marks "not a number" in the tables; no 32-bit value can equal it.
constexpr qint64 None = qint64(1) << 40;
} // namespace

// Decimal text with an optional sign, or hexadecimal after '$'. Only leading spaces are skipped,
// and every value must fit in 32 bits.
void TestIntegerText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("plain decimal") << "152" << qint64(152);
    QTest::newRow("zero") << "0" << qint64(0);
    // Leading zeros do not switch to octal: "007" reads as seven.
    QTest::newRow("leading zeros are digits") << "007" << qint64(7);
    QTest::newRow("plus sign") << "+12" << qint64(12);
    QTest::newRow("minus sign") << "-12" << qint64(-12);
    QTest::newRow("leading spaces skipped") << "   240" << qint64(240);
    QTest::newRow("highest value") << "2147483647" << qint64(2147483647);
    // The decimal range is symmetric, ±2147483647, so the lowest 32-bit value cannot be written in
    // decimal; the next row is rejected.
    QTest::newRow("lowest value is -2147483647") << "-2147483647" << qint64(-2147483647);
    QTest::newRow("-2147483648 is out of range") << "-2147483648" << None;
    QTest::newRow("2147483648 is out of range") << "2147483648" << None;
    // Far too many digits give None, with no wrap-around into some other value.
    QTest::newRow("very long digits do not overflow") << "99999999999999999999999" << None;
    // $29 is 2 × 16 + 9 = 41.
    QTest::newRow("dollar hex") << "$29" << qint64(41);
    QTest::newRow("dollar hex either case") << "$aBc" << qint64(0xabc);
    // Hexadecimal text is the 32-bit pattern itself: all bits set reads as -1, and $80000000 below
    // gives -2147483648, which decimal cannot reach.
    QTest::newRow("eight F digits are -1") << "$FFFFFFFF" << qint64(-1);
    QTest::newRow("top bit pattern is the lowest int") << "$80000000" << qint64(-2147483647 - 1);
    // Only significant digits count toward the limit of eight, so any number of leading zeros is
    // allowed.
    QTest::newRow("leading zeros not significant in hex") << "$000000000029" << qint64(41);
    QTest::newRow("nine significant hex digits") << "$100000000" << None;
    QTest::newRow("spaces before dollar") << "  $10" << qint64(16);
    QTest::newRow("dollar alone") << "$" << None;
    // A sign is allowed only on decimal numbers; it cannot come before '$'.
    QTest::newRow("sign before dollar") << "-$10" << None;
    QTest::newRow("sign alone") << "-" << None;
    QTest::newRow("empty text") << "" << None;
    QTest::newRow("only spaces") << "   " << None;
    // Nothing may follow the digits, not even a space.
    QTest::newRow("trailing space") << "12 " << None;
    // Only plain spaces are skipped before the number; a tab makes the text no number.
    QTest::newRow("leading tab") << "\t12" << None;
    QTest::newRow("blank inside") << "4 1" << None;
    QTest::newRow("space after sign") << "- 1" << None;
    QTest::newRow("0x is not the bookmark rule") << "0x29" << None;
    QTest::newRow("letters") << "abc" << None;
    // Only the ASCII digits 0 to 9 count; another script's digit is rejected.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661") << None;
}

void TestIntegerText::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const std::optional<qint32> v = IntegerText::parse(text);
    // An empty optional becomes None, so a missing value and a read value compare in the same
    // column.
    QCOMPARE(v.has_value() ? qint64(*v) : None, expected);
}

// Settings numbers also accept a 0x or 0X prefix, but only at the very start of the text and with
// no sign.
void TestIntegerText::parseSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("0x29 is 41") << "0x29" << qint64(41);
    QTest::newRow("0X29 is 41") << "0X29" << qint64(41);
    QTest::newRow("$29 is 41") << "$29" << qint64(41);
    // As with '$', eight hex digits after 0x give the 32-bit pattern, so 0xFFFFFFFF is -1.
    QTest::newRow("0x with eight F digits is -1") << "0xFFFFFFFF" << qint64(-1);
    QTest::newRow("-0x29 is no number") << "-0x29" << None;
    QTest::newRow("0x alone is no number") << "0x" << None;
    // Unlike '$' in the bookmark rule, 0x allows no leading spaces.
    QTest::newRow("space before 0x is no number") << " 0x29" << None;
    QTest::newRow("0x then space is no number") << "0x 29" << None;
    QTest::newRow("0x then dollar is no number") << "0x$29" << None;
    QTest::newRow("decimal still reads") << "385" << qint64(385);
    QTest::newRow("negative font height") << "-13" << qint64(-13);
    QTest::newRow("nothing is no number") << "" << None;
    QTest::newRow("blank inside is no number") << "4 1" << None;
    // The decimal range stays ±2147483647, as in parse.
    QTest::newRow("2147483648 is no number") << "2147483648" << None;
    QTest::newRow("-2147483648 is no number") << "-2147483648" << None;
}

void TestIntegerText::parseSetting()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    const std::optional<qint32> v = IntegerText::parseSetting(text);
    QCOMPARE(v.has_value() ? qint64(*v) : None, expected);
}

QTEST_GUILESS_MAIN(TestIntegerText)
#include "tst_integertext.moc"
