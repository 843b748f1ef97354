// SPDX-License-Identifier: GPL-3.0-or-later
// Chapter heading detection and the lookup of the node that precedes a text position.
#include "tests/support/EveryForm.h"

#include "book/BookText.h"
#include "book/TextStore.h"
#include "common/LexoraError.h"
#include "contents/ChapterScan.h"
#include "tests/support/BookTextReference.h"

#include <QDir>
#include <QTest>

#include <algorithm>

using Positions = QVector<qint32>;

// Data-driven tests of ChapterScan. They cover where headings are found, the caption and stored
// number for a chapter count, and how the node before a position is picked. Real books are checked
// when LEXORA_BOOKS names a folder that holds them.
class TestChapterScan : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a text and the exact heading positions expected. Only the spellings "CHAPTER"
    // and "Chapter" count, wherever they stand, even inside a longer word. A match at index 0 is
    // never reported.
    void headings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Positions>("positions");
        QTest::newRow("empty text") << QString() << Positions{};
        QTest::newRow("no heading at all") << QStringLiteral("A tale without parts.") << Positions{};
        // "CHAPTER I\r" is 10 characters (7 letters, a space, "I", a CR), so the second heading
        // starts at 10. The first one, at 0, is left out.
        QTest::newRow("heading at position 0 is not found")
            << QStringLiteral("CHAPTER I\rCHAPTER II") << Positions{10};
        QTest::newRow("both accepted spellings")
            << QStringLiteral(" CHAPTER I Chapter II") << Positions{1, 11};
        QTest::newRow("other letter cases skipped")
            << QStringLiteral(" chapter CHAPter ChApTeR") << Positions{};
        // Traced: "Chapters" starts at 1. "SUBCHAPTER" starts at 11, so its inner "CHAPTER" is at
        // 14. After ", see " the last "Chapter" lands at 27.
        QTest::newRow("plural, inner and running-text words count")
            << QStringLiteral(" Chapters, SUBCHAPTER, see Chapter 3") << Positions{1, 14, 27};
        QTest::newRow("a heading need not start a line") << QStringLiteral("xCHAPTERy") << Positions{1};
        QTest::newRow("headings back to back")
            << QStringLiteral("xCHAPTERChapterCHAPTER") << Positions{1, 8, 15};
        // "CHAPTEr" takes indexes 1 to 7 and fails on its last letter. The scan still finds the
        // heading that starts at 8.
        QTest::newRow("a rejected spelling just before a heading")
            << QStringLiteral("xCHAPTErCHAPTER") << Positions{8};
        QTest::newRow("a spelling cut short by the end is no heading")
            << QStringLiteral("x CHAPTE") << Positions{};
        QTest::newRow("a heading that ends the text") << QStringLiteral("x Chapter") << Positions{2};
        QTest::newRow("one character") << QStringLiteral("C") << Positions{};
        // "Çhapter" at 10 does not count because its first letter is not C. The accented letters
        // next to the other two headings do not stop them from matching at 1 and 18.
        QTest::newRow("accented letters around headings")
            << QStringLiteral("\u00e9CHAPTER\u00e9 \u00c7hapter Chapter\u00ff") << Positions{1, 18};
        // The curly quotes push the text past Latin-1. The positions stay plain character indexes:
        // 1 after the opening quote, and 10 after the closing quote and a space.
        QTest::newRow("headings in a text beyond Latin-1")
            << QStringLiteral("\u201cCHAPTER\u201d Chapter") << Positions{1, 10};
    }
    void headings()
    {
        QFETCH(QString, text);
        QFETCH(Positions, positions);
        // Whatever BookChars EveryForm::check hands the lambda, the scan must return the same
        // expected positions.
        EveryForm::check(text, [&](BookChars chars) { QCOMPARE(ChapterScan::headings(chars), positions); });
    }

    // The caption counts on where the stored 16-bit number stops; the stored number never turns
    // negative, which would make a chapter look like a bookmark.
    void captionNumbers_data()
    {
        // The caption is expected to print n in full, while the stored 16-bit value is held at
        // 32767 once n passes it. A plain 16-bit cast of 32768, 40000 and 65537 would give -32768,
        // -25537 and 1.
        QTest::addColumn<qsizetype>("n");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<qint16>("stored");
        QTest::newRow("the first chapter") << qsizetype(1) << QStringLiteral("CHAPTER 1") << qint16(1);
        QTest::newRow("the largest 16-bit number")
            << qsizetype(32767) << QStringLiteral("CHAPTER 32767") << qint16(32767);
        QTest::newRow("one past it: the caption goes on, the stored number stays")
            << qsizetype(32768) << QStringLiteral("CHAPTER 32768") << qint16(32767);
        QTest::newRow("the number that wrapped to -25537")
            << qsizetype(40000) << QStringLiteral("CHAPTER 40000") << qint16(32767);
        QTest::newRow("past 65535, where a wrapped number starts again at 0")
            << qsizetype(65537) << QStringLiteral("CHAPTER 65537") << qint16(32767);
    }
    void captionNumbers()
    {
        QFETCH(qsizetype, n);
        QFETCH(QString, caption);
        QFETCH(qint16, stored);
        QCOMPARE(ChapterScan::caption(n), caption);
        QCOMPARE(ChapterScan::storedChapter(n), stored);
    }

    // The expected index is the last node whose position is strictly below pos, or 0 when no node
    // is. This is why pos 20 in {10, 20, 30} gives 0 and pos 25 gives 1.
    void precedingIndex_data()
    {
        QTest::addColumn<Positions>("positions");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("index");
        const Positions three{10, 20, 30};
        QTest::newRow("before the first node gives the first") << three << 5 << 0;
        QTest::newRow("at the first node gives the first") << three << 10 << 0;
        QTest::newRow("inside a chapter gives that chapter") << three << 25 << 1;
        QTest::newRow("at a later chapter gives the node before it") << three << 20 << 0;
        QTest::newRow("beyond every node gives the last") << three << 1000 << 2;
        QTest::newRow("one node, any position") << Positions{50} << 1 << 0;
        QTest::newRow("bookmark under a chapter precedes the next") << Positions{10, 15, 20} << 18 << 1;
        // In {10, 10, 10, 40} with pos 30, the last position below 30 is the third 10, at index 2.
        QTest::newRow("equal positions: the search stops before the run")
            << Positions{10, 10, 10, 40} << 30 << 2;
        QTest::newRow("negative position gives the first") << three << -1 << 0;
    }
    void precedingIndex()
    {
        QFETCH(Positions, positions);
        QFETCH(int, pos);
        QFETCH(int, index);
        // Positions reach precedingIndex only through a count and a callback by index, so it never
        // sees the vector itself.
        QCOMPARE(ChapterScan::precedingIndex(
                     int(positions.size()), [&](int i) { return positions.at(i); }, pos),
                 index);
    }

    // With zero nodes there is nothing to return. The call must throw ETreeViewError with "Invalid
    // index", and reaching QFAIL means it returned instead.
    void precedingIndexWithoutNodes()
    {
        try {
            ChapterScan::precedingIndex(
                0, [](int) { return 0; }, 5);
            QFAIL("no failure raised");
        } catch (const ETreeViewError &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid index"));
        }
    }

    // Every real book opens and yields the chapters the rule finds; the figures come from the
    // books' own headings (see the books' notes), not from this code.
    void realBooks_data()
    {
        // "chapters" is the expected heading count. "firstLine", when not empty, is a line that
        // the header cut must already have removed from the start of the text.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("chapters");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("alice: CRLF, indented headings, Ctrl-Z at the end") << "alice.txt" << 12 << "";
        QTest::newRow("aesop: no chapters") << "aesop.txt" << 0 << "";
        QTest::newRow("goldenroad: no blank line after the marker")
            << "goldenroad.txt" << 33 << "THE GOLDEN ROAD";
        QTest::newRow("lesmis: large, bare CHAPTER lines and one Chapter") << "lesmis.txt" << 369 << "";
    }
    void realBooks()
    {
        QFETCH(QString, file);
        QFETCH(int, chapters);
        QFETCH(QString, firstLine);
        // The books are not part of the test tree. Without the folder, or without this file in it,
        // the row is skipped rather than failed.
        const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
        if (dir.isEmpty() || !QDir(dir).exists(file))
            QSKIP("the shared books are not here");
        // The reference reader gives a QString. The header cut must succeed, and the text left
        // must hold no "*END*" marker.
        QString text = BookTextReference::readFile(QDir(dir).filePath(file));
        QVERIFY(BookTextReference::cutHeader(text));
        QVERIFY(!text.contains(QStringLiteral("*END*")));
        QCOMPARE(ChapterScan::headings(text).size(), chapters);
        // goldenroad has no blank line after its marker, so the cut takes the title line.
        if (!firstLine.isEmpty())
            QVERIFY(!text.startsWith(firstLine));
        // The book as a store holds it finds the same chapters.
        TextStore store = BookText::readStore(QDir(dir).filePath(file));
        // The store read by BookText must give the very same positions as the reference text, not
        // just the same count.
        QVERIFY(BookText::cutHeader(store));
        QCOMPARE(ChapterScan::headings(store.chars()), ChapterScan::headings(text));
    }

    // Runs over every book in the folder, not only the listed ones. Each found position must begin
    // one of the two accepted spellings, and no text may keep a line feed.
    void everyBookLoads()
    {
        const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
        if (dir.isEmpty() || !QDir(dir).exists())
            QSKIP("the shared books are not here");
        // Only plain files ending in .txt are taken. An empty list fails, so a wrong folder cannot
        // pass with nothing checked.
        const QStringList books = QDir(dir).entryList({QStringLiteral("*.txt")}, QDir::Files);
        QVERIFY(!books.isEmpty());
        for (const QString &b : books) {
            QString text = BookTextReference::readFile(QDir(dir).filePath(b));
            // The cut's result is ignored here, unlike in realBooks, so a book without a header is
            // still scanned.
            BookTextReference::cutHeader(text);
            const Positions found = ChapterScan::headings(text);
            for (qint32 p : found) {
                // Both accepted spellings are 7 characters long, so the 7 characters from p must
                // equal one of them exactly.
                const QString word = text.mid(p, 7);
                QVERIFY2(word == QLatin1String("CHAPTER") || word == QLatin1String("Chapter"), qPrintable(b));
            }
            QVERIFY2(!text.contains(QChar(10)), qPrintable(b + QStringLiteral(" holds a line feed")));
        }
    }
};

QTEST_GUILESS_MAIN(TestChapterScan)
#include "tst_chapterscan.moc"
