// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechPiece.h"

#include <QTest>

// How a selected piece becomes the speech text: heading detection and rewrite, lower-casing, line
// breaks and the speed tag.
class TestSpeechPiece : public QObject
{
    Q_OBJECT

private slots:
    void speechText_data();
    void speechText();
    void pieceEnd_data();
    void pieceEnd();
};

void TestSpeechPiece::speechText_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint32>("speed");
    QTest::addColumn<bool>("heading");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ASCII capitals lowered, accented capitals kept")
        << QStringLiteral("ÉTÉ AND ÀB Ü") << 140 << false << QStringLiteral("\\spd=140\\ÉtÉ and Àb Ü");
    QTest::newRow("every CR a space, line feeds kept, nothing merged or trimmed")
        << QStringLiteral("\r\ra\r\nb \r") << 140 << false << QStringLiteral("\\spd=140\\  a \nb  ");
    QTest::newRow("empty piece gives the bare speed tag")
        << QString() << 140 << false << QStringLiteral("\\spd=140\\");
    QTest::newRow("speed 250 in the tag")
        << QStringLiteral("Hi") << 250 << false << QStringLiteral("\\spd=250\\hi");
    QTest::newRow("lower-case chapter is no heading")
        << QStringLiteral("chapter iv") << 140 << false << QStringLiteral("\\spd=140\\chapter iv");
    QTest::newRow("CHAPTER heading spoken with its number")
        << QStringLiteral("CHAPTER XIV") << 140 << true << QStringLiteral("\\spd=140\\Chapter 14");
    QTest::newRow("Chapter heading spoken with its number")
        << QStringLiteral("Chapter XLIX") << 140 << true << QStringLiteral("\\spd=140\\Chapter 49");
    QTest::newRow("heading with a CR in front loses its R to the numeral, which ignores it")
        << QStringLiteral("\rCHAPTER XIV") << 140 << true << QStringLiteral("\\spd=140\\Chapter 14");
    QTest::newRow("word alone gives Chapter 0")
        << QStringLiteral("CHAPTER") << 140 << true << QStringLiteral("\\spd=140\\Chapter 0");
    QTest::newRow("letters of another script handed on as they are")
        << QStringLiteral(
               "\u0413\u041b\u0410\u0412\u0410 \u043f\u0435\u0440\u0432\u0430\u044f\r\u03a9 \u4e00")
        << 140 << false
        << QStringLiteral("\\spd=140\\\u0413\u041b\u0410\u0412\u0410 \u043f\u0435\u0440\u0432\u0430\u044f "
                          "\u03a9 \u4e00");
    QTest::newRow("mixed-case CHAPter is no heading")
        << QStringLiteral("CHAPter I") << 140 << false << QStringLiteral("\\spd=140\\chapter i");
}

void TestSpeechPiece::speechText()
{
    QFETCH(QString, piece);
    QFETCH(qint32, speed);
    QFETCH(bool, heading);
    QFETCH(QString, expected);

    QCOMPARE(SpeechPiece::isChapterHeading(piece), heading);
    const QString text = heading ? SpeechPiece::headingText(piece) : SpeechPiece::lowerAscii(piece);
    QCOMPARE(SpeechPiece::speechText(speed, text), expected);
}

void TestSpeechPiece::pieceEnd_data()
{
    QTest::addColumn<qint32>("period");
    QTest::addColumn<qint32>("blankLine");
    QTest::addColumn<qint32>("end");
    QTest::newRow("period before the blank line ends the piece") << 10 << 30 << 10;
    QTest::newRow("blank line before the period ends the piece") << 30 << 10 << 10;
    QTest::newRow("no blank line: the period, not the rest of the text") << 10 << -1 << 10;
    QTest::newRow("no period: the blank line, not the rest of the text") << -1 << 10 << 10;
    QTest::newRow("neither: the rest of the text") << -1 << -1 << -1;
}

void TestSpeechPiece::pieceEnd()
{
    QFETCH(qint32, period);
    QFETCH(qint32, blankLine);
    QFETCH(qint32, end);
    QCOMPARE(SpeechPiece::pieceEnd(period, blankLine), end);
}

QTEST_GUILESS_MAIN(TestSpeechPiece)
#include "tst_speechpiece.moc"
