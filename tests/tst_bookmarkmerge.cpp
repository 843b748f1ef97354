// SPDX-License-Identifier: GPL-3.0-or-later
// Two readers on one book: what the other added to the bookmark file comes into our contents,
// where it stood in theirs, and nothing of ours changes.
#include "contents/BookmarkMerge.h"

#include <QTest>

namespace {

// "0:CHAPTER 1:152|1:Duel:231" <-> entries: level, caption and position of each, in pre-order.
QVector<BookmarkFormat::Entry> parse(const QString &text)
{
    // Builds entries from the row notation by splitting the string twice, so captions in the rows
    // must hold neither '|' nor ':'.
    QVector<BookmarkFormat::Entry> out;
    // SkipEmptyParts turns an empty or null string into an empty list, which is how the rows give
    // an empty tree or no file at all.
    for (const QString &part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        // Each part must have three fields in the order level, caption, position; toInt() gives 0
        // for a field that is not a number.
        out.append({f[0].toInt(), f[1], f[2].toInt()});
    }
    return out;
}

// Writes entries back in the notation parse() reads, putting "+" before each entry whose flag in
// added is set; a flag missing from a short added vector counts as unset, so merge() checks the
// sizes apart.
QString describe(const QVector<BookmarkFormat::Entry> &entries, const QVector<bool> &added = {})
{
    QStringList parts;
    for (int i = 0; i < entries.size(); ++i) {
        const BookmarkFormat::Entry &e = entries[i];
        // An entry {1, "theirs", 70} flagged as added comes out as "+1:theirs:70"; an unflagged
        // one has no sign.
        parts << QStringLiteral("%1%2:%3:%4")
                     .arg(i < added.size() && added[i] ? QStringLiteral("+") : QString())
                     .arg(e.level)
                     .arg(e.caption)
                     .arg(e.position);
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

// One data-driven case: merge_data() gives the rows and merge() runs each of them.
class TestBookmarkMerge : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the file as read (base), our tree now (ours), the file on disk now (theirs)
    // and the expected result.
    void merge_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("merged"); // "+" marks what came from theirs
        // Three top-level chapters at positions 10, 50 and 90, shared by most rows.
        const QString chapters = QStringLiteral("0:CHAPTER 1:10|0:CHAPTER 2:50|0:CHAPTER 3:90");

        // Theirs equals base, so nothing is added, and our own new entry stays without a "+".
        QTest::newRow("nothing changed on disk") << chapters << chapters + "|1:mine:95" << chapters
                                                 << "0:CHAPTER 1:10|0:CHAPTER 2:50|0:CHAPTER 3:90|1:mine:95";
        // The result puts their entry directly under CHAPTER 2, ahead of ours, though its position
        // 70 is past our 60: placement follows the tree, not the positions.
        QTest::newRow("their bookmark goes under the same chapter as ours")
            << chapters << "0:CHAPTER 1:10|0:CHAPTER 2:50|1:mine:60|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|0:CHAPTER 2:50|1:theirs:70|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|0:CHAPTER 2:50|+1:theirs:70|1:mine:60|0:CHAPTER 3:90";
        // "old" is in all three trees and stands just before their entry, so their entry goes
        // right after it and before "mine".
        QTest::newRow("their bookmark after one of ours that they have too goes after it")
            << "0:CHAPTER 1:10|1:old:20|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:old:20|1:mine:30|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:old:20|1:theirs:25|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:old:20|+1:theirs:25|1:mine:30|0:CHAPTER 2:50";
        QTest::newRow("their bookmarks in a row keep their order")
            << "0:CHAPTER 1:10|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:mine:30|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:a:20|1:b:25|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|+1:a:20|+1:b:25|1:mine:30|0:CHAPTER 2:50";
        // We deleted "old", the entry theirs stood after, so it falls back to the end of CHAPTER
        // 1's children, after "mine".
        QTest::newRow("their bookmark after one we deleted goes last among its siblings")
            << "0:CHAPTER 1:10|1:old:20|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:mine:30|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:old:20|1:theirs:25|0:CHAPTER 2:50"
            << "0:CHAPTER 1:10|1:mine:30|+1:theirs:25|0:CHAPTER 2:50";
        QTest::newRow("their nested bookmarks keep their shape")
            << chapters << chapters << "0:CHAPTER 1:10|1:outer:20|2:inner:22|0:CHAPTER 2:50|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|+1:outer:20|+2:inner:22|0:CHAPTER 2:50|0:CHAPTER 3:90";
        QTest::newRow("what we deleted stays deleted")
            << chapters << "0:CHAPTER 1:10|0:CHAPTER 3:90" << chapters << "0:CHAPTER 1:10|0:CHAPTER 3:90";
        QTest::newRow("what we renamed is not brought back under its old name")
            << chapters << "0:Opening:10|0:CHAPTER 2:50|0:CHAPTER 3:90" << chapters
            << "0:Opening:10|0:CHAPTER 2:50|0:CHAPTER 3:90";
        // With CHAPTER 2 gone from ours, their entry moves to the end of the tree and its level
        // goes from 1 to 0.
        QTest::newRow("their bookmark under a chapter we deleted goes to the end")
            << chapters << "0:CHAPTER 1:10|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|0:CHAPTER 2:50|1:theirs:60|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|0:CHAPTER 3:90|+0:theirs:60";
        // Theirs holds "same" twice and ours once; the result holds it once and marks nothing as
        // added.
        QTest::newRow("a bookmark both added is there once")
            << chapters << "0:CHAPTER 1:10|1:same:20|0:CHAPTER 2:50|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|1:same:20|1:same:20|0:CHAPTER 2:50|0:CHAPTER 3:90"
            << "0:CHAPTER 1:10|1:same:20|0:CHAPTER 2:50|0:CHAPTER 3:90";
        // A null base parses to no entries; their three chapters match ours, so only "theirs:95"
        // is marked.
        QTest::newRow("no file when we read: their chapters are ours, only their bookmarks come")
            << QString() << chapters << "0:CHAPTER 1:10|0:CHAPTER 2:50|0:CHAPTER 3:90|1:theirs:95"
            << "0:CHAPTER 1:10|0:CHAPTER 2:50|0:CHAPTER 3:90|+1:theirs:95";
        QTest::newRow("their first top-level entry goes first")
            << chapters << chapters << "0:Preface:1|" + chapters << "+0:Preface:1|" + chapters;
        // Every entry of theirs is added, so addedCount must be 2.
        QTest::newRow("an empty tree of ours takes all of theirs") << QString() << QString() << "0:A:1|1:B:2"
                                                                   << "+0:A:1|+1:B:2";
    }
    void merge()
    {
        QFETCH(QString, base);
        QFETCH(QString, ours);
        QFETCH(QString, theirs);
        QFETCH(QString, merged);
        // merge() takes base, ours and theirs in that order.
        const BookmarkMerge::Result result = BookmarkMerge::merge(parse(base), parse(ours), parse(theirs));
        QCOMPARE(describe(result.entries, result.added), merged);
        // The added flags must run parallel to the entries, one flag for each.
        QCOMPARE(result.added.size(), result.entries.size());
        // Counting '+' in the expected string gives the added count, which holds because no
        // caption in the rows contains '+'.
        QCOMPARE(result.addedCount, int(merged.count(QLatin1Char('+'))));
        // The result is a tree the bookmark file can hold: each entry at most one level deeper than
        // the one before, the first at the top.
        for (int i = 0; i < result.entries.size(); ++i)
            QVERIFY(result.entries[i].level <= (i == 0 ? 0 : result.entries[i - 1].level + 1));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBookmarkMerge)
#include "tst_bookmarkmerge.moc"
