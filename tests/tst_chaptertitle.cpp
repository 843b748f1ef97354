// SPDX-License-Identifier: GPL-3.0-or-later
// What the contents tree shows beside a chapter node: the book's own heading and title line.
#include "contents/ChapterTitle.h"

#include <QTest>

// Tests ChapterTitle::of, which builds a chapter's label from the text and the heading's position.
// Each case is also run through the Latin-1 view of the same text.
class TestChapterTitle : public QObject
{
    Q_OBJECT

private slots:
    void of_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("title");
        // The rows write '|' for a CR (character 13), so "||" is one blank line between two lines.
        const auto cr = [](QString s) { return s.replace(QLatin1Char('|'), QChar(13)); };
        // Position 2 is where "CHAPTER" starts after "x" and a CR. The heading and title are
        // joined by a middle dot between spaces.
        QTest::newRow("heading, blank line, title line")
            << cr(QStringLiteral("x|CHAPTER I||M. MYRIEL||In 1815")) << 2
            << QStringLiteral("CHAPTER I \u00b7 M. MYRIEL");
        QTest::newRow("an indented heading and title are trimmed")
            << cr(QStringLiteral("      CHAPTER I||    Down the Rabbit-Hole||Alice")) << 6
            << QStringLiteral("CHAPTER I \u00b7 Down the Rabbit-Hole");
        QTest::newRow("line feeds and CR LF break lines as CR does")
            << QStringLiteral("CHAPTER II\r\n\r\nThe Pool of Tears\nx") << 0
            << QStringLiteral("CHAPTER II \u00b7 The Pool of Tears");
        // The heading line already runs past its number, so the next line is not taken as its
        // title.
        QTest::newRow("a heading that names its chapter takes no title")
            << cr(QStringLiteral("CHAPTER I. Down the Rabbit-Hole|CHAPTER II. The Pool")) << 0
            << QStringLiteral("CHAPTER I. Down the Rabbit-Hole");
        QTest::newRow("a long line of prose after the heading is no title")
            << cr(QStringLiteral(
                   "Chapter 2|||We were brought up together; there was not quite a year difference"))
            << 0 << QStringLiteral("Chapter 2");
        QTest::newRow("another heading after the heading is no title")
            << cr(QStringLiteral("CHAPTER I|CHAPTER II")) << 0 << QStringLiteral("CHAPTER I");
        // One blank line is allowed before a title, as the first row shows; three are too many, so
        // only the heading is returned.
        QTest::newRow("three blank lines: no title")
            << cr(QStringLiteral("CHAPTER 2||||Title")) << 0 << QStringLiteral("CHAPTER 2");
        QTest::newRow("a heading at the end of the text")
            << QStringLiteral("end CHAPTER IX") << 4 << QStringLiteral("CHAPTER IX");
        // Worked size: 8 characters of "CHAPTER ", MaxLineChars - 9 x's and one ellipsis make
        // exactly MaxLineChars characters.
        QTest::newRow("a long heading line is cut with an ellipsis")
            << QStringLiteral("CHAPTER ") + QString(100, QLatin1Char('x')) << 0
            << QStringLiteral("CHAPTER ") + QString(ChapterTitle::MaxLineChars - 9, QLatin1Char('x')) +
                   QChar(0x2026);
        // Position 40 is past the 9-character text, so the result is a null QString, not a partial
        // label.
        QTest::newRow("a position outside the text: nothing")
            << QStringLiteral("CHAPTER I") << 40 << QString();
        QTest::newRow("a blank line at the position: nothing")
            << cr(QStringLiteral("||CHAPTER I")) << 0 << QString();
    }
    void of()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(QString, title);
        QCOMPARE(ChapterTitle::of(text, position), title);
        // The compact form of a Latin-1 book gives the same.
        const QByteArray latin1 = text.toLatin1();
        // The Latin-1 form is only compared when the text survives a round trip to Latin-1
        // unchanged; for other text, toLatin1 would have lost characters.
        if (QString::fromLatin1(latin1) == text)
            QCOMPARE(ChapterTitle::of(QLatin1StringView(latin1), position), title);
    }
};

QTEST_GUILESS_MAIN(TestChapterTitle)
#include "tst_chaptertitle.moc"
