// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/StringFns.h"

#include <QTest>

// The roman numeral counting rule and the character count it rests on.
class TestStringFns : public QObject
{
    Q_OBJECT

private slots:
    // Each test slot has a _data slot; QTest runs the slot once for every row that slot adds.
    void romanToArabic_data();
    void romanToArabic();
    void countChar_data();
    void countChar();
};

// The rows pin down a counting rule: I, X, C and M add their value each time they occur, V and D
// add once however often they occur, and letters that are no numeral, lower-case ones included,
// add nothing.
void TestStringFns::romanToArabic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // 10 + 1 + 5 = 16, and the IV pair takes off 2, giving 14.
    QTest::newRow("XIV: ten, one, five, less the IV pair") << "XIV"
                                                           << "14";
    QTest::newRow("a space before the numeral is ignored") << " XIV"
                                                           << "14";
    QTest::newRow("a full stop after the numeral is ignored") << "XII."
                                                              << "12";
    QTest::newRow("IV") << "IV"
                        << "4";
    QTest::newRow("IX: the X counts ten") << "IX"
                                          << "9";
    QTest::newRow("XL") << "XL"
                        << "40";
    QTest::newRow("XC: the C counts a hundred") << "XC"
                                                << "90";
    // X + L + I + X = 71; XL takes off 20 and IX takes off 2, giving 49.
    QTest::newRow("XLIX: both small pairs") << "XLIX"
                                            << "49";
    QTest::newRow("CD") << "CD"
                        << "400";
    QTest::newRow("CM") << "CM"
                        << "900";
    // M + C + M + X + C + I + X = 2221, less 200 for CM, 20 for XC and 2 for IX, giving 1999.
    QTest::newRow("MCMXCIX") << "MCMXCIX"
                             << "1999";
    QTest::newRow("MDCLXVI: every letter once") << "MDCLXVI"
                                                << "1666";
    QTest::newRow("MMMCMXCIX: the largest numeral") << "MMMCMXCIX"
                                                    << "3999";
    QTest::newRow("C: hundreds alone") << "C"
                                       << "100";
    QTest::newRow("a single space gives 0") << " "
                                            << "0";
    QTest::newRow("only spaces give 0") << "   "
                                        << "0";
    QTest::newRow("empty text gives 0") << ""
                                        << "0";
    QTest::newRow("IIII: repeats add") << "IIII"
                                       << "4";
    QTest::newRow("IIX: not a numeral, counted all the same") << "IIX"
                                                              << "10";
    // A second V adds nothing, while each further M adds another 1000.
    QTest::newRow("VV: V counts once") << "VV"
                                       << "5";
    QTest::newRow("DD: D counts once") << "DD"
                                       << "500";
    QTest::newRow("MM: M counts every time") << "MM"
                                             << "2000";
    // C + D + C + M = 1700; the two C pairs take off 200 between them, not 400.
    QTest::newRow("CD and CM together take 200 once") << "CDCM"
                                                      << "1500";
    QTest::newRow("IV and IX together take 4") << "IVIX"
                                               << "13";
    QTest::newRow("lower-case letters do not count") << "xiv"
                                                     << "0";
    QTest::newRow("ABC: only the C counts") << "ABC"
                                            << "100";
    // X, I, V and D count, and E, H, N, T and the spaces do not: 10 + 1 + 5 + 500 = 516, less 2
    // for IV.
    QTest::newRow("XIV THE END: the D of END adds 500") << "XIV THE END"
                                                        << "514";
    // Far beyond any heading, but the sum must not wrap to a negative number.
    QTest::newRow("three million M give three thousand million")
        << QString(3'000'000, QLatin1Char('M')) << "3000000000";
}

void TestStringFns::romanToArabic()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // RomanToArabic gives text, so results are compared as strings; an empty or letterless input
    // is expected as "0", not as an empty string.
    QCOMPARE(RomanToArabic(text), expected);
}

// The rows pin down that CountChar compares characters exactly, with no case folding and no
// matching of an accented letter to its base letter.
void TestStringFns::countChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("ch");
    QTest::addColumn<int>("expected");

    QTest::newRow("empty text gives 0") << "" << QChar(u'M') << 0;
    // Of m, M, m, M, M only the three capitals count.
    QTest::newRow("exact case only") << "mMmMM" << QChar(u'M') << 3;
    // É is a character of its own, so only the two plain E count.
    QTest::newRow("accented letter is not its base letter") << QStringLiteral("EÉE") << QChar(u'E') << 2;
}

void TestStringFns::countChar()
{
    QFETCH(QString, text);
    QFETCH(QChar, ch);
    QFETCH(int, expected);
    QCOMPARE(CountChar(text, ch), expected);
}

// Builds a main that runs every private slot of TestStringFns without creating a GUI application.
QTEST_GUILESS_MAIN(TestStringFns)
#include "tst_stringfns.moc"
