// SPDX-License-Identifier: GPL-3.0-or-later
// The contents of books that never say "CHAPTER": heading lines in other languages, their captions,
// and books that do say it keeping exactly their chapter headings.
#include "tests/support/EveryForm.h"

#include "contents/BookmarkFormat.h"
#include "contents/ChapterScan.h"
#include "contents/HeadingLines.h"
#include "tests/support/BookTextReference.h"

#include <QDir>
#include <QTest>

using Positions = QVector<qint32>;

namespace {
// Rows write each line break as |; this turns them into carriage returns, each counting as one
// character in the expected positions.
QString cr(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(13));
}
} // namespace

class TestHeadingLines : public QObject
{
    Q_OBJECT

private slots:
    void contents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Positions>("positions");
        QTest::addColumn<QStringList>("captions");
        // Positions are UTF-16 offsets of the heading word: the second heading starts at 25, after
        // 12 + 1 + 10 + 1 + 1 characters. Captions replace the written number with the heading's
        // count.
        QTest::newRow("Russian headings with number words")
            << cr(QStringLiteral("ГЛАВА ПЕРВАЯ|Было утро.||ГЛАВА ВТОРАЯ|Вечер.")) << Positions{0, 25}
            << QStringList{QStringLiteral("ГЛАВА 1"), QStringLiteral("ГЛАВА 2")};
        // The full stop after the second heading's number does not stop it being found.
        QTest::newRow("capitalised word, arabic numbers, the caption keeps the word as written")
            << cr(QStringLiteral("Глава 1|Текст.|Глава 2.|Ещё.")) << Positions{0, 15}
            << QStringList{QStringLiteral("Глава 1"), QStringLiteral("Глава 2")};
        // Position 12 is past Vorwort, its line break and four spaces of indent. Vorwort has no
        // number and is not a heading.
        QTest::newRow("indented German headings, the position at the word")
            << cr(QStringLiteral("Vorwort|    Kapitel 1|Text.|\tKapitel 2|Mehr.")) << Positions{12, 29}
            << QStringList{QStringLiteral("Kapitel 1"), QStringLiteral("Kapitel 2")};
        // Captions count in order, so IV and V become 1 and 2 whatever the numerals say.
        QTest::newRow(
            "French roman numerals, a title after a dash or a full stop, both cases counted together")
            << cr(QStringLiteral("x|Chapitre IV \u2014 Le retour|y|CHAPITRE V. La fin")) << Positions{2, 28}
            << QStringList{QStringLiteral("Chapitre 1"), QStringLiteral("CHAPITRE 2")};
        // Each different word keeps its own count, so all three are captioned 1, even the one
        // written as 2.
        QTest::newRow("Spanish, Italian and Dutch headings one after another")
            << cr(QStringLiteral("x|Cap\u00edtulo 2|CAPITOLO I|Hoofdstuk twee")) << Positions{2, 13, 24}
            << QStringList{QStringLiteral("Cap\u00edtulo 1"), QStringLiteral("CAPITOLO 1"),
                           QStringLiteral("Hoofdstuk 1")};
        QTest::newRow("Polish, Czech and Finnish headings")
            << cr(QStringLiteral("x|Rozdzia\u0142 5|Kapitola prvn\u00ed|LUKU 3")) << Positions{2, 13, 28}
            << QStringList{QStringLiteral("Rozdzia\u0142 1"), QStringLiteral("Kapitola 1"),
                           QStringLiteral("LUKU 1")};
        // A short title in capitals after the number still leaves the line a heading.
        QTest::newRow("a short title in capitals after the number")
            << cr(QStringLiteral("x|Kapitel 3 Die Reise|y")) << Positions{2}
            << QStringList{QStringLiteral("Kapitel 1")};
        QTest::newRow("running text that starts with a chapter word is no heading")
            << cr(QStringLiteral("x|Kapitel 3 beschreibt die Reise.|Glava|Глава, в которой")) << Positions{}
            << QStringList{};
        QTest::newRow("a chapter word without a number is no heading")
            << cr(QStringLiteral("x|Kapitel|Kapitel eines Buches|Kapitel:")) << Positions{} << QStringList{};
        QTest::newRow("a chapter word inside a line is no heading")
            << cr(QStringLiteral("Sie las Kapitel 3.|und Kapitel 4")) << Positions{} << QStringList{};
        QTest::newRow("a long line going on with a capital is running text")
            << cr(QStringLiteral(
                   "x|Kapitel 3 Der Mann, der im Wald wohnte und jeden Morgen zum See ging, sah "
                   "das Boot.|"))
            << Positions{} << QStringList{};
        QTest::newRow("a chapter word glued to more letters is no heading")
            << cr(QStringLiteral("x|Kapitels 3|Kapitel3|Part-time 2")) << Positions{} << QStringList{};
        QTest::newRow("BOOK and PART in an English book without chapters, counted each on its own")
            << cr(QStringLiteral("x|BOOK I|a.|PART ONE|b.|Part Two.|c.|BOOK THE SECOND|d."))
            << Positions{2, 12, 24, 37}
            << QStringList{QStringLiteral("BOOK 1"), QStringLiteral("PART 1"), QStringLiteral("Part 2"),
                           QStringLiteral("BOOK 2")};
        QTest::newRow("Book and Part in running text are no headings")
            << cr(QStringLiteral("x|Book I had read twice.|Part of the day|Part one of them")) << Positions{}
            << QStringList{};
        QTest::newRow("parts are not listed when the book has chapter headings")
            << cr(QStringLiteral("ЧАСТЬ ПЕРВАЯ|ГЛАВА I|a.|ЧАСТЬ ВТОРАЯ|ГЛАВА II")) << Positions{13, 37}
            << QStringList{QStringLiteral("ГЛАВА 1"), QStringLiteral("ГЛАВА 2")};
        QTest::newRow("Russian parts when there are no chapter headings")
            << cr(QStringLiteral("x|Часть первая|a.|ЧАСТЬ ВТОРАЯ")) << Positions{2, 18}
            << QStringList{QStringLiteral("Часть 1"), QStringLiteral("ЧАСТЬ 2")};
        QTest::newRow("a book that says CHAPTER keeps only those headings, captioned as always")
            << cr(QStringLiteral("x|CHAPTER I|Kapitel 2|ГЛАВА 3")) << Positions{2} << QStringList{};
        QTest::newRow("a book that says Chapter in running text keeps that too")
            << cr(QStringLiteral("x|see Chapter 3|BOOK II")) << Positions{6} << QStringList{};
        QTest::newRow("a heading on the last line, without a line break")
            << cr(QStringLiteral("x|Kapitel 12")) << Positions{2} << QStringList{QStringLiteral("Kapitel 1")};
        QTest::newRow("empty text") << QString() << Positions{} << QStringList{};
    }
    void contents()
    {
        QFETCH(QString, text);
        QFETCH(Positions, positions);
        QFETCH(QStringList, captions);
        // The checks run once for each BookChars that EveryForm::check hands over for this text,
        // so every form must give the same positions and captions.
        EveryForm::check(text, [&](BookChars chars) {
            const Positions found = ChapterScan::contentsHeadings(chars);
            QCOMPARE(found, positions);
            QCOMPARE(ChapterScan::captions(chars, found), captions);
        });
    }

    // A bookmark file of a tree built from heading lines reads back as a tree of chapters, so that
    // bookmarks are still filed under their chapter.
    void headingCaptionsCountAsChapters_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("hasChapters");
        QTest::newRow("heading-line captions")
            << QByteArray("\xd0\x93\xd0\x9b\xd0\x90\xd0\x92\xd0\x90 1\r\n5\r\n") << true;
        QTest::newRow("BOOK and PART captions") << QByteArray("PART 1\r\n5\r\nBOOK 2\r\n9\r\n") << true;
        // A caption with no number does not count as a heading, so the file has no chapters.
        QTest::newRow("a chapter word without a number") << QByteArray("Kapitel\r\n5\r\n") << false;
        QTest::newRow("a bookmark under a node named like a heading")
            << QByteArray("note\r\n1\r\n\tKapitel 2\r\n5\r\n") << false;
        QTest::newRow("CHAPTER captions as always") << QByteArray("CHAPTER 1\r\n5\r\n") << true;
    }
    void headingCaptionsCountAsChapters()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, hasChapters);
        QCOMPARE(BookmarkFormat::read(file, TextEncoding::Encoding::Utf8).hasChapters, hasChapters);
    }

    // A real book's chapter headings written in other languages are found where they stand, as
    // many as the book has chapters.
    void realBookInOtherWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Russian") << QStringLiteral("ГЛАВА") << QStringLiteral("ГЛАВА 12");
        QTest::newRow("German") << QStringLiteral("Kapitel") << QStringLiteral("Kapitel 12");
        QTest::newRow("English book without chapters") << QStringLiteral("BOOK") << QStringLiteral("BOOK 12");
    }
    void realBookInOtherWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, caption);
        // The books directory comes from LEXORA_BOOKS. Without it, or without the file, the test
        // is skipped rather than failed.
        const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
        if (dir.isEmpty() || !QDir(dir).exists(QStringLiteral("alice.txt")))
            QSKIP("the shared books are not here");
        QString text = BookTextReference::readFile(QDir(dir).filePath(QStringLiteral("alice.txt")));
        // cutHeader must succeed, so the text before the book proper is left out of the scan.
        QVERIFY(BookTextReference::cutHeader(text));
        // While the book still says CHAPTER, 12 headings are found; the captions below must count
        // up to that.
        QCOMPARE(ChapterScan::headings(text).size(), 12);
        text.replace(QStringLiteral("CHAPTER"), word);
        Positions expected;
        // After the swap, every occurrence of the word is expected as a heading.
        for (qsizetype p = text.indexOf(word); p >= 0; p = text.indexOf(word, p + 1))
            expected.append(qint32(p));
        EveryForm::check(text, [&](BookChars chars) {
            const Positions found = ChapterScan::contentsHeadings(chars);
            QCOMPARE(found, expected);
            // Only the last caption is checked, and it must have counted to 12.
            QCOMPARE(ChapterScan::captions(chars, found).constLast(), caption);
        });
    }
};

QTEST_GUILESS_MAIN(TestHeadingLines)
#include "tst_headinglines.moc"
