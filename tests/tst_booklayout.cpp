// SPDX-License-Identifier: GPL-3.0-or-later
// The book's on-screen layout: blocks, flowing paragraphs and the bounded cache of laid-out blocks.
#include "book/BookLayout.h"

#include <QFontMetricsF>
#include <QTest>
#include <QTextLayout>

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

    void theTextColumnStandsWithinThePage_data()
    {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("maxLineChars");
        QTest::addColumn<bool>("limited"); // the longest line sets the width
        QTest::newRow("a narrow page gives the text all but its margins") << 400 << 20 << 72 << false;
        QTest::newRow("a wide page centres a column of the longest line") << 3000 << 20 << 72 << true;
        QTest::newRow("no limit fills a wide page within its margins") << 3000 << 20 << 0 << false;
        QTest::newRow("no margins and no limit fill the page") << 500 << 0 << 0 << false;
        QTest::newRow("margins wider than the page leave the text some words")
            << 300 << BookLayout::PageStyle::MaxMargin << 0 << false;
    }
    void theTextColumnStandsWithinThePage()
    {
        QFETCH(int, pageWidth);
        QFETCH(int, margin);
        QFETCH(int, maxLineChars);
        QFETCH(bool, limited);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(16);
        const qreal edge = 6;
        const BookLayout::Column c = BookLayout::column(pageWidth, edge, {margin, 1.0, maxLineChars}, font);
        const qreal longest = maxLineChars * QFontMetricsF(font).averageCharWidth();
        QVERIFY(c.width >= 1);
        QVERIFY2(c.left >= edge && c.left + c.width <= pageWidth - edge + 0.01,
                 qPrintable(QStringLiteral("%1 + %2").arg(c.left).arg(c.width)));
        // Centred on the page.
        QVERIFY(qAbs(c.left - (pageWidth - c.width - c.left)) < 0.01);
        if (limited) {
            QCOMPARE(c.width, longest);
        } else if (2 * (edge + margin) + 12 * QFontMetricsF(font).averageCharWidth() < pageWidth) {
            QCOMPARE(c.width, pageWidth - 2 * (edge + margin));
        } else {
            QVERIFY(c.width >=
                    qMin<qreal>(pageWidth - 2 * edge, 12 * QFontMetricsF(font).averageCharWidth()) - 0.01);
        }
    }

    void aPageStyleIsBroughtWithinItsRanges_data()
    {
        QTest::addColumn<int>("margin");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("boundedMargin");
        QTest::addColumn<qreal>("boundedSpacing");
        QTest::addColumn<int>("boundedLength");
        QTest::newRow("a style in range stays") << 24 << 1.3 << 72 << 24 << 1.3 << 72;
        QTest::newRow("a negative margin is none") << -5 << 1.0 << 0 << 0 << 1.0 << 0;
        QTest::newRow("a huge margin is the largest")
            << 100000 << 1.0 << 0 << BookLayout::PageStyle::MaxMargin << 1.0 << 0;
        QTest::newRow("spacing below single is single") << 0 << 0.5 << 0 << 0 << 1.0 << 0;
        QTest::newRow("spacing above double is double") << 0 << 9.0 << 0 << 0 << 2.0 << 0;
        QTest::newRow("spacing that is no number is single") << 0 << qQNaN() << 0 << 0 << 1.0 << 0;
        QTest::newRow("a line too short to read is no limit") << 0 << 1.0 << 5 << 0 << 1.0 << 0;
        QTest::newRow("a very long line is the longest")
            << 0 << 1.0 << 99999 << 0 << 1.0 << BookLayout::PageStyle::MaxLineChars;
    }
    void aPageStyleIsBroughtWithinItsRanges()
    {
        QFETCH(int, margin);
        QFETCH(qreal, spacing);
        QFETCH(int, length);
        const BookLayout::PageStyle b = BookLayout::PageStyle{margin, spacing, length}.bounded();
        QTEST(b.margin, "boundedMargin");
        QTEST(b.lineSpacing, "boundedSpacing");
        QTEST(b.maxLineChars, "boundedLength");
    }

    void lineSpacingSpreadsTheLinesEvenly_data()
    {
        QTest::addColumn<qreal>("spacing");
        QTest::newRow("single") << 1.0;
        QTest::newRow("one and a half") << 1.5;
        QTest::newRow("double") << 2.0;
    }
    void lineSpacingSpreadsTheLinesEvenly()
    {
        QFETCH(qreal, spacing);
        const TextStore store = TextStore::fromText(prose(6));
        BookLayout layout;
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(16);
        layout.setFont(font);
        layout.setStore(&store);
        layout.setPageStyle({0, spacing, 0});
        layout.setWidth(200);
        const qreal step = layout.lineHeight();
        // A line is as high as the layout makes the font's lines, the spacing times that apart.
        QVERIFY(qAbs(step - QFontMetricsF(font).height() * spacing) <= spacing);
        const QTextLayout *block = layout.layout(0);
        QVERIFY(block->lineCount() > 1);
        for (int n = 0; n < block->lineCount(); ++n) {
            // Each line's glyphs stand at the foot of its slot, the room the spacing adds above them.
            const QTextLine line = block->lineAt(n);
            QVERIFY2(qAbs(line.y() + line.height() - (n + 1) * step) < 0.05,
                     qPrintable(QStringLiteral("line %1 ends at %2").arg(n).arg(line.y() + line.height())));
        }
    }

    void justifiedLinesHaveNoGapingHoles_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("a proportional face") << QStringLiteral("DejaVu Serif");
        QTest::newRow("a fixed face") << QStringLiteral("DejaVu Sans Mono");
    }
    void justifiedLinesHaveNoGapingHoles()
    {
        QFETCH(QString, family);
        // Short words, then a word too long to follow them on the line: justified, the first line's
        // few spaces would each have to grow by many spaces.
        QString text = prose(10);
        text.replace(0, 0,
                     QStringLiteral("It was the best of times, ") + QString(20, QLatin1Char('w')) + u' ');
        const TextStore store = TextStore::fromText(text);
        QFont font(family);
        font.setPixelSize(16);
        BookLayout layout;
        layout.setFont(font);
        layout.setFlowing(true);
        layout.setStore(&store);
        layout.setWidth(45 * QFontMetricsF(font).averageCharWidth());
        QCOMPARE(layout.blockCount(), 1);
        const QTextLayout *block = layout.layout(0);
        QString shown = block->text();
        // The lines break where a left-aligned paragraph of the same text breaks.
        QTextLayout plain(shown, font);
        QTextOption wrap;
        wrap.setWrapMode(layout.wrapMode());
        plain.setTextOption(wrap);
        plain.beginLayout();
        for (QTextLine l = plain.createLine(); l.isValid(); l = plain.createLine())
            l.setLineWidth(layout.width());
        plain.endLayout();
        QCOMPARE(block->lineCount(), plain.lineCount());
        const qreal space = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
        int ragged = 0;
        for (int n = 0; n + 1 < block->lineCount(); ++n) {
            const QTextLine line = block->lineAt(n);
            QCOMPARE(line.textStart(), plain.lineAt(n).textStart());
            const QString words = shown.mid(line.textStart(), line.textLength()).trimmed();
            const auto gaps = words.count(QLatin1Char(' '));
            // Justified lines stretch no gap by more than the bound; the others are set as they are.
            if (line.width() < layout.width())
                ++ragged;
            else
                QVERIFY2(layout.width() - line.naturalTextWidth() <=
                             BookLayout::MaxJustifyGrowth * space * gaps,
                         qPrintable(words));
        }
        QVERIFY(ragged >= 1);
        QVERIFY(ragged < block->lineCount() - 1); // the ordinary lines are still justified
    }
};

QTEST_MAIN(TestBookLayout)
#include "tst_booklayout.moc"
