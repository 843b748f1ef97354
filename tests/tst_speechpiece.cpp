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
    void cut_data();
    void cut();
};

// Each row sends one piece along the caller's path: heading detection, then either the heading
// rewrite or ASCII lowering, then the speed tag. The heading column is compared with
// isChapterHeading before the rewrite is chosen, so a wrong flag fails at the first compare.
void TestSpeechPiece::speechText_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<qint32>("speed");
    QTest::addColumn<bool>("heading");
    QTest::addColumn<QString>("expected");

    // Only A to Z are lowered. T, A, N, D and B turn lower-case, while É, À and Ü are kept, giving
    // "ÉtÉ and Àb Ü" after the tag.
    QTest::newRow("ASCII capitals lowered, accented capitals kept")
        << QStringLiteral("ÉTÉ AND ÀB Ü") << 140 << false << QStringLiteral("\\spd=140\\ÉtÉ and Àb Ü");
    // The 8 input characters map one to one. Each of the four CRs becomes a space and the single
    // LF stays, so "\r\ra\r\nb \r" gives "  a \nb  ".
    QTest::newRow("every CR a space, line feeds kept, nothing merged or trimmed")
        << QStringLiteral("\r\ra\r\nb \r") << 140 << false << QStringLiteral("\\spd=140\\  a \nb  ");
    // A null QString stands for the empty piece, and nothing follows the tag's closing backslash.
    QTest::newRow("empty piece gives the bare speed tag")
        << QString() << 140 << false << QStringLiteral("\\spd=140\\");
    QTest::newRow("speed 250 in the tag")
        << QStringLiteral("Hi") << 250 << false << QStringLiteral("\\spd=250\\hi");
    QTest::newRow("lower-case chapter is no heading")
        << QStringLiteral("chapter iv") << 140 << false << QStringLiteral("\\spd=140\\chapter iv");
    // The numeral after the word is spoken in decimal, so XIV, which is 10 + 4, becomes 14. The
    // word always comes out as "Chapter".
    QTest::newRow("CHAPTER heading spoken with its number")
        << QStringLiteral("CHAPTER XIV") << 140 << true << QStringLiteral("\\spd=140\\Chapter 14");
    // XLIX is 40 + 9, giving 49, and the capitalised form "Chapter" is detected as well as all
    // capitals.
    QTest::newRow("Chapter heading spoken with its number")
        << QStringLiteral("Chapter XLIX") << 140 << true << QStringLiteral("\\spd=140\\Chapter 49");
    QTest::newRow("heading with a CR in front loses its R to the numeral, which ignores it")
        << QStringLiteral("\rCHAPTER XIV") << 140 << true << QStringLiteral("\\spd=140\\Chapter 14");
    // With no numeral after the word, the number comes out as 0.
    QTest::newRow("word alone gives Chapter 0")
        << QStringLiteral("CHAPTER") << 140 << true << QStringLiteral("\\spd=140\\Chapter 0");
    // Cyrillic, Greek and CJK letters pass through unchanged, upper-case Cyrillic included,
    // because only ASCII is lowered. The CR between them still becomes a space.
    QTest::newRow("letters of another script handed on as they are")
        << QStringLiteral(
               "\u0413\u041b\u0410\u0412\u0410 \u043f\u0435\u0440\u0432\u0430\u044f\r\u03a9 \u4e00")
        << 140 << false
        << QStringLiteral("\\spd=140\\\u0413\u041b\u0410\u0412\u0410 \u043f\u0435\u0440\u0432\u0430\u044f "
                          "\u03a9 \u4e00");
    // A word mixing cases is not detected, so it is lowered like ordinary text and gives "chapter
    // i".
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
    // Heading text skips lowerAscii, which is why "Chapter 14" keeps its capital C.
    const QString text = heading ? SpeechPiece::headingText(piece) : SpeechPiece::lowerAscii(piece);
    QCOMPARE(SpeechPiece::speechText(speed, text), expected);
}

// A position of -1 means "not found". The piece ends at whichever position is found first, so -1
// comes back only when both are missing.
void TestSpeechPiece::pieceEnd_data()
{
    QTest::addColumn<qint32>("period");
    QTest::addColumn<qint32>("blankLine");
    QTest::addColumn<qint32>("end");
    QTest::newRow("period before the blank line ends the piece") << 10 << 30 << 10;
    QTest::newRow("blank line before the period ends the piece") << 30 << 10 << 10;
    // The -1 must not win as the smaller number; the found period at 10 ends the piece.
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

// text is a whole document with CR line breaks, and caret is where the cut starts. piece is the
// spoken form, lowered or heading-rewritten, and shown is the same span as written, with CRs as
// spaces. next is the offset where the following cut begins.
void TestSpeechPiece::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("caret");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint32>("next");

    const QString cr = QStringLiteral("\r");
    // "It was Mr. Smith who came" is 25 characters, so the ending period sits at offset 25 and
    // next is 26, just past it. The period after Mr does not end the piece, and the ending period
    // is dropped from both strings.
    QTest::newRow("a sentence ends before its period, Mr. passed over")
        << QStringLiteral("It was Mr. Smith who came.\r\rThen") << 0
        << QStringLiteral("it was mr. smith who came") << QStringLiteral("It was Mr. Smith who came") << 26;
    // "Ask Dr" is 6 characters, so its period is at offset 6 and next is 7.
    QTest::newRow("Dr. ends a piece")
        << QStringLiteral("Ask Dr. Who.") << 0 << QStringLiteral("ask dr") << QStringLiteral("Ask Dr") << 7;
    // The 14-character sentence is followed by the blank line at offset 14, and next is 15: one
    // past the first CR.
    QTest::newRow("a paragraph without a period ends at the blank line")
        << QStringLiteral("No period here\r\rNext.") << 0 << QStringLiteral("no period here")
        << QStringLiteral("No period here") << 15;
    // A heading ends at its single line break. That CR is at offset 11, so next is 12. piece holds
    // the rewrite, while shown keeps the raw "CHAPTER XIV".
    QTest::newRow("a heading at the caret is its number, up to its line break")
        << QStringLiteral("CHAPTER XIV\rDown the hole.") << 0 << QStringLiteral("Chapter 14")
        << QStringLiteral("CHAPTER XIV") << 12;
    // "\r\rCHAPTER" is 9 characters and next is 10. The two leading CRs show as spaces.
    QTest::newRow("two CRs before a heading give Chapter 0 and stop after the word")
        << QStringLiteral("\r\rCHAPTER XIV\rText.") << 0 << QStringLiteral("Chapter 0")
        << QStringLiteral("  CHAPTER") << 10;
    // Caret 4 is the space after "one.". No period or blank line follows it, so the piece runs to
    // the end and next wraps to 0.
    QTest::newRow("no end after the caret: the rest of the text, then the start again")
        << QStringLiteral("one. two and three") << 4 << QStringLiteral(" two and three")
        << QStringLiteral(" two and three") << 0;
    // A caret equal to the text length gives empty strings and wraps next to 0.
    QTest::newRow("caret at the end: an empty piece")
        << QStringLiteral("Done.") << 5 << QString() << QString() << 0;
    // In "a.\r\r\r\rb." from caret 2, the piece is a single CR, shown as a space. next is 4, so
    // this cut moves two characters through the run of CRs.
    QTest::newRow("blank lines make pieces of CRs, spoken as spaces")
        << (QStringLiteral("a.") + cr + cr + cr + cr + QStringLiteral("b.")) << 2 << QStringLiteral("\r")
        << QStringLiteral(" ") << 4;
}

void TestSpeechPiece::cut()
{
    QFETCH(QString, text);
    QFETCH(qint32, caret);
    QFETCH(QString, piece);
    QFETCH(QString, shown);
    QFETCH(qint32, next);

    // The single CR is passed as the line break that ends a heading, and the doubled CR as the
    // blank line that ends a paragraph.
    const SpeechPiece::Cut cut = SpeechPiece::cut(text, caret, QStringLiteral("\r"), QStringLiteral("\r\r"));
    QCOMPARE(cut.piece, piece);
    QCOMPARE(cut.shown, shown);
    QCOMPARE(cut.next(), next);
}

QTEST_GUILESS_MAIN(TestSpeechPiece)
#include "tst_speechpiece.moc"
