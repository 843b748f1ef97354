// SPDX-License-Identifier: GPL-3.0-or-later
// The book's on-screen layout: blocks, flowing paragraphs and the bounded cache of laid-out blocks.
#include "book/BookLayout.h"

#include <QTest>

namespace {
QString cr(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(13));
}
// A hard-wrapped paragraph of the kind old e-texts have: lines of about seventy characters.
QString prose(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("It was the best of times, it was the worst of times, it was the age %1")
                   .arg(i % 10);
    return out.join(QChar(13));
}
} // namespace

class TestBookLayout : public QObject
{
    Q_OBJECT

private slots:
    void blocksAreLinesUnlessParagraphsFlow()
    {
        const TextStore store = TextStore::fromText(cr(QStringLiteral("ab|cde||f")));
        BookLayout layout;
        layout.setStore(&store);
        QCOMPARE(layout.blockCount(), 4);
        QCOMPARE(layout.blockStart(1), qsizetype(3));
        QCOMPARE(layout.blockEnd(1), qsizetype(6));
        QCOMPARE(layout.blockAt(6), 1);
        QCOMPARE(layout.blockAt(7), 2);
        QCOMPARE(layout.blockAt(9), 3);
        QCOMPARE(layout.layout(2)->lineCount(), 1); // an empty line still has its screen line
    }

    void flowingJoinsOnlyTheLinesOfAParagraph_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("firstLines");
        const QString p = prose(3);
        QTest::newRow("a hard-wrapped paragraph is one block") << p << QList<int>{0};
        QTest::newRow("a blank line parts paragraphs")
            << p + cr(QStringLiteral("||")) + p << QList<int>{0, 3, 4};
        QTest::newRow("an indented line starts a block")
            << p + cr(QStringLiteral("|    indented quotation line")) << QList<int>{0, 3};
        QTest::newRow("verse and headings keep their breaks")
            << cr(QStringLiteral("CHAPTER I|The owl and the pussy-cat|went to sea|")) + p
            << QList<int>{0, 1, 2, 3};
        QTest::newRow("the short last line of a paragraph ends it")
            << p + cr(QStringLiteral("|the end.|Next paragraph")) << QList<int>{0, 4};
    }
    void flowingJoinsOnlyTheLinesOfAParagraph()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, firstLines);
        const TextStore store = TextStore::fromText(text);
        BookLayout layout;
        layout.setFlowing(true);
        layout.setStore(&store);
        QList<int> starts;
        for (int b = 0; b < layout.blockCount(); ++b)
            starts << int(store.lineAt(layout.blockStart(b)));
        QCOMPARE(starts, firstLines);
    }

    void aFlowingBlockShowsItsBreaksAsSpacesAndKeepsPositions()
    {
        const QString text = prose(4) + cr(QStringLiteral("||")) + prose(2);
        const TextStore store = TextStore::fromText(text);
        BookLayout layout;
        layout.setStore(&store);
        layout.setWidth(2000);
        layout.setFlowing(true);
        QCOMPARE(layout.blockCount(), 3);
        for (int b = 0; b < layout.blockCount(); ++b) {
            const QString shown = layout.layout(b)->text();
            const QString held = store.mid(layout.blockStart(b), layout.blockEnd(b) - layout.blockStart(b));
            QCOMPARE(shown.size(), held.size());
            QCOMPARE(shown, QString(held).replace(QChar(13), QLatin1Char(' ')));
        }
        QCOMPARE(layout.blockAt(store.lineStart(3)), 0);
        QCOMPARE(layout.blockAt(store.lineStart(5)), 2);
        // Wide enough for the whole paragraph: the joined lines are one screen line, justified.
        QVERIFY(layout.layout(0)->lineCount() < 4);
        QCOMPARE(layout.layout(0)->textOption().alignment(), Qt::AlignJustify);
    }

    void theCacheKeepsWhatIsOnScreenNotTheBook()
    {
        const TextStore store = TextStore::fromText(prose(20000));
        BookLayout layout;
        layout.setStore(&store);
        layout.setWidth(300);
        int lines = 0;
        for (int b = 0; b < layout.blockCount(); ++b)
            lines += layout.layout(b)->lineCount();
        QVERIFY(lines > 20000); // every line wraps at this width
        QVERIFY(layout.cachedChars() <= BookLayout::CacheChars);
        QVERIFY(layout.cachedBlocks() < 20000 / 5);
        // The last blocks asked for are the ones kept.
        const QTextLayout *last = layout.layout(layout.blockCount() - 1);
        QCOMPARE(layout.layout(layout.blockCount() - 1), last);
        // A change of width lays out afresh.
        layout.setWidth(600);
        QCOMPARE(layout.cachedBlocks(), 0);
    }

    void aVeryLongLineIsLaidOutInPieces()
    {
        const qsizetype max = BookLayout::MaxBlockChars;
        const QString line(max * 2 + 100, QLatin1Char('a'));
        const TextStore store = TextStore::fromText(line + QChar(13) + QStringLiteral("short"));
        BookLayout layout;
        layout.setStore(&store);
        layout.setWidth(400);
        layout.setWrapMode(QTextOption::WrapAnywhere);
        QCOMPARE(layout.blockCount(), 4);
        QCOMPARE(layout.blockEnd(0), max);
        QCOMPARE(layout.blockStart(1), max);
        QCOMPARE(layout.blockEnd(2), line.size()); // the line's own break ends its last piece
        QCOMPARE(layout.blockStart(3), line.size() + 1);
        QCOMPARE(layout.blockAt(max), 1);
        QCOMPARE(layout.blockAt(line.size()), 2);
        QVERIFY(layout.layout(0)->lineCount() > 10);
        QCOMPARE(layout.layout(0)->text().size(), max);
        QCOMPARE(layout.layout(3)->text(), QStringLiteral("short"));
        // Flowing paragraphs break such a line the same way; the short line flows on after it.
        layout.setFlowing(true);
        QCOMPARE(layout.blockCount(), 3);
        QCOMPARE(layout.blockEnd(2), store.size());
    }

    // The index keeps only the joins and the pieces; every block must still be found both ways:
    // blockAt of every position gives the block whose range holds it, the blocks follow one
    // another without gap or overlap, none holds more than MaxBlockChars, and each starts a line
    // or a piece a whole number of MaxBlockChars into its paragraph.
    void theIndexFindsEveryBlockBothWays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("flowing");
        QTest::addColumn<int>("blocks");
        const qsizetype max = BookLayout::MaxBlockChars;
        const QString longLine(max * 2 + 10, QLatin1Char('x'));
        // A paragraph of about 3.4 blocks' worth of hard-wrapped lines (784 of them).
        const QString longParagraph = prose(int(max * 34 / 10 / 71));
        QTest::newRow("lines, none long") << cr(QStringLiteral("ab|cde||f")) << false << 4;
        QTest::newRow("lines, none long, flowing") << cr(QStringLiteral("ab|cde||f")) << true << 4;
        QTest::newRow("a long line among short ones")
            << cr(QStringLiteral("a|b|")) + longLine + cr(QStringLiteral("|c")) << false << 6;
        QTest::newRow("a long paragraph of joined lines, flowing, in pieces")
            << cr(QStringLiteral("Title||")) + longParagraph + cr(QStringLiteral("||")) + longParagraph +
                   cr(QStringLiteral("||end"))
            << true << 1 + 1 + 4 + 1 + 4 + 1 + 1;
        QTest::newRow("the same paragraphs as lines")
            << cr(QStringLiteral("Title||")) + longParagraph + cr(QStringLiteral("||")) + longParagraph
            << false << 2 + 784 + 1 + 784;
        // One line in six being that long, the book's full line counts as 255 characters: the prose
        // lines are short ones that keep their breaks, and the long line is a paragraph of its own.
        QTest::newRow("a long line among few short ones, flowing")
            << prose(3) + QChar(13) + longLine + cr(QStringLiteral("||")) + prose(2) << true << 3 + 3 + 1 + 2;
        QTest::newRow("only line breaks, flowing") << QString(500, QChar(13)) << true << 501;
        QTest::newRow("empty text, flowing") << QString() << true << 1;
    }
    void theIndexFindsEveryBlockBothWays()
    {
        QFETCH(QString, text);
        QFETCH(bool, flowing);
        QFETCH(int, blocks);
        const TextStore store = TextStore::fromText(text);
        BookLayout layout;
        layout.setFlowing(flowing);
        layout.setStore(&store);
        QCOMPARE(layout.blockCount(), blocks);
        QCOMPARE(layout.blockStart(0), qsizetype(0));
        for (int b = 0; b < layout.blockCount(); ++b) {
            const qsizetype start = layout.blockStart(b);
            const qsizetype end = layout.blockEnd(b);
            QVERIFY2(end - start <= BookLayout::MaxBlockChars, qPrintable(QString::number(b)));
            if (b + 1 < layout.blockCount()) {
                const qsizetype next = layout.blockStart(b + 1);
                QVERIFY(next == end || (next == end + 1 && text.at(end) == QChar(13)));
            } else {
                QCOMPARE(end, store.size());
            }
            // A block starts a line, or is the next piece of a paragraph too long for one.
            QVERIFY(start == 0 || text.at(start - 1) == QChar(13) ||
                    start - layout.blockStart(b - 1) == BookLayout::MaxBlockChars);
            for (qsizetype p = start; p < end; p += qMax<qsizetype>(1, (end - start) / 7))
                QCOMPARE(layout.blockAt(p), b);
            // The break that ends a block, or the text's end, belongs to it; a piece's end is the
            // next piece's start.
            if (b + 1 == layout.blockCount() || layout.blockStart(b + 1) > end)
                QCOMPARE(layout.blockAt(end), b);
        }
    }

    // A book of nothing but line breaks (tens of megabytes of them, as a damaged or generated file
    // may be) has no joins and no pieces: with flowing paragraphs its index holds nothing.
    void aBookOfLineBreaksFlowsWithoutAList()
    {
        const TextStore store = TextStore::fromText(QString(200000, QChar(13)));
        const BookLayout::BlockIndex index = BookLayout::BlockIndex::build(store, true);
        QCOMPARE(index.blockCount(store), 200001);
        QCOMPARE(index.blockStart(store, 123456), qsizetype(123456));
        QCOMPARE(index.blockAt(store, 123456), 123456);
        QCOMPARE(index.heldNumbers(), qsizetype(0));
    }
};

QTEST_MAIN(TestBookLayout)
#include "tst_booklayout.moc"
