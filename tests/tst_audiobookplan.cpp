// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LexoraError.h"
#include "contents/BookmarkFormat.h"
#include "speech/export/AudiobookPlan.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using AudiobookPlan::Node;
using AudiobookPlan::Track;

// Lets a list of nodes stand in a QTest data column.
Q_DECLARE_METATYPE(QVector<Node>)

// What an audiobook of a book is made of: the tracks the contents tree gives, their file names and
// the playlist.
class TestAudiobookPlan : public QObject
{
    Q_OBJECT

private slots:
    void tracks_data();
    void tracks();
    void fileName_data();
    void fileName();
    void playlist();
    void treeNodes_data();
    void treeNodes();
};

void TestAudiobookPlan::tracks_data()
{
    QTest::addColumn<QVector<Node>>("nodes");
    QTest::addColumn<qint32>("length");
    QTest::addColumn<QStringList>("files");
    // The last track's end is -1 in every row, not the text's length.
    QTest::addColumn<QList<qint32>>("ranges"); // start, end of each track

    // Chapter 1 runs from 10 to 50, where chapter 2 starts; chapter 2 runs on to the end.
    QTest::newRow("each chapter runs to the next one's start, the last to the end")
        << QVector<Node>{{QStringLiteral("CHAPTER 1"), 10}, {QStringLiteral("CHAPTER 2"), 50}} << 90
        << QStringList{QStringLiteral("01 CHAPTER 1.opus"), QStringLiteral("02 CHAPTER 2.opus")}
        << QList<qint32>{10, 50, 50, -1};
    // With no nodes, the one track starts at 0 and takes its name from the book title passed to
    // tracks().
    QTest::newRow("a book without nodes is one track named after the book")
        << QVector<Node>{} << 90 << QStringList{QStringLiteral("01 alice.opus")} << QList<qint32>{0, -1};
    // Tracks are sorted by position, so Sooner becomes track 1 whatever the order the nodes come
    // in.
    QTest::newRow("nodes out of order are spoken in the order of the text")
        << QVector<Node>{{QStringLiteral("Later"), 60}, {QStringLiteral("Sooner"), 20}} << 90
        << QStringList{QStringLiteral("01 Sooner.opus"), QStringLiteral("02 Later.opus")}
        << QList<qint32>{20, 60, 60, -1};
    // A position of 900 past a length of 90 is moved to 90, so track 1 runs from 0 to 90.
    QTest::newRow("a node beyond the text stands at its end")
        << QVector<Node>{{QStringLiteral("A"), 0}, {QStringLiteral("Lost"), 900}} << 90
        << QStringList{QStringLiteral("01 A.opus"), QStringLiteral("02 Lost.opus")}
        << QList<qint32>{0, 90, 90, -1};
    // A blank caption changes only the name: the track still starts at 5, not at 0.
    QTest::newRow("a blank caption takes the book's title")
        << QVector<Node>{{QStringLiteral("  "), 5}} << 90 << QStringList{QStringLiteral("01 alice.opus")}
        << QList<qint32>{5, -1};
}

void TestAudiobookPlan::tracks()
{
    QFETCH(QVector<Node>, nodes);
    QFETCH(qint32, length);
    QFETCH(QStringList, files);
    QFETCH(QList<qint32>, ranges);

    // The third argument is the book's title, used where a track has no usable caption.
    const QVector<Track> tracks = AudiobookPlan::tracks(nodes, length, QStringLiteral("alice"));
    QStringList gotFiles;
    QList<qint32> gotRanges;
    for (int i = 0; i < tracks.size(); ++i) {
        // Track numbers count from 1 in text order.
        QCOMPARE(tracks[i].number, i + 1);
        gotFiles << tracks[i].fileName;
        gotRanges << tracks[i].start << tracks[i].end;
    }
    QCOMPARE(gotFiles, files);
    QCOMPARE(gotRanges, ranges);
}

void TestAudiobookPlan::fileName_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    // The digits follow the total count, never fewer than two, as the one-track row below also
    // shows.
    QTest::newRow("two digits for a book of a dozen chapters")
        << 1 << 12 << QStringLiteral("CHAPTER 1") << QStringLiteral("01 CHAPTER 1.opus");
    QTest::newRow("three digits when there are hundreds, so that names sort in order")
        << 7 << 365 << QStringLiteral("CHAPTER 7") << QStringLiteral("007 CHAPTER 7.opus");
    // Forward and backward slashes both become dashes.
    QTest::newRow("slashes would make folders: they become dashes")
        << 2 << 2 << QStringLiteral("Act I/Scene 2\\b") << QStringLiteral("02 Act I-Scene 2-b.opus");
    QTest::newRow("tabs, line breaks and runs of spaces become one space")
        << 3 << 3 << QStringLiteral(" A\t\tB\r\nC  ") << QStringLiteral("03 A B C.opus");
    // All leading dots are dropped, not only the first.
    QTest::newRow("a leading dot would hide the file")
        << 4 << 4 << QStringLiteral("..hidden") << QStringLiteral("04 hidden.opus");
    QTest::newRow("letters of any script are kept")
        << 5 << 5 << QStringLiteral("ГЛАВА 5") << QStringLiteral("05 ГЛАВА 5.opus");
    // When nothing of the title is left, no space comes before the extension.
    QTest::newRow("a title of nothing usable leaves the number")
        << 6 << 6 << QStringLiteral(". \t") << QStringLiteral("06.opus");
    // A 300-character caption keeps its first 80 characters.
    QTest::newRow("a very long caption is cut")
        << 1 << 1 << QString(300, QLatin1Char('x'))
        << QStringLiteral("01 ") + QString(80, QLatin1Char('x')) + QStringLiteral(".opus");
}

void TestAudiobookPlan::fileName()
{
    QFETCH(int, number);
    QFETCH(int, total);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(AudiobookPlan::fileName(number, total, title), expected);
}

void TestAudiobookPlan::playlist()
{
    const QVector<Track> tracks = AudiobookPlan::tracks(
        {{QStringLiteral("CHAPTER 1"), 0}, {QStringLiteral("ГЛАВА 2"), 9}}, 20, QStringLiteral("book"));
    // Durations are given in seconds per track: 61.6 is rounded to 62, and -1 is kept, which
    // extended M3U reads as an unknown length; each entry carries the caption and then the file
    // name, and the whole list is UTF-8.
    QCOMPARE(AudiobookPlan::playlist(tracks, {61.6, -1}),
             QByteArray("#EXTM3U\n#EXTINF:62,CHAPTER 1\n01 CHAPTER 1.opus\n#EXTINF:-1,") +
                 QStringLiteral("ГЛАВА 2\n02 ГЛАВА 2.opus\n").toUtf8());
    QCOMPARE(AudiobookPlan::playlistName(QStringLiteral("alice")), QStringLiteral("alice.m3u"));
}

void TestAudiobookPlan::treeNodes_data()
{
    QTest::addColumn<QString>("text");
    // Only a null array means that no bookmark file is written.
    QTest::addColumn<QByteArray>("bookmarkFile"); // none when null
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<qint32>>("positions");

    const QString text = QStringLiteral("Title\r\rCHAPTER I\r\rOne.\r\rCHAPTER II\r\rTwo.");
    // Roman chapter numbers appear in the captions as digits.
    QTest::newRow("without a bookmark file: the chapter headings")
        << text << QByteArray() << QStringList{QStringLiteral("CHAPTER 1"), QStringLiteral("CHAPTER 2")}
        << QList<qint32>{7, 24};
    // The first field of each written entry is its depth: the depth-1 mark at 20 gives no node,
    // and the depth-0 entries give the two nodes.
    QTest::newRow("with one: its top-level nodes, bookmarks under them left in their chapter")
        << text
        << BookmarkFormat::write({{0, QStringLiteral("Opening"), 7},
                                  {1, QStringLiteral("mark"), 20},
                                  {0, QStringLiteral("Second"), 24}},
                                 TextEncoding::Encoding::Utf8)
        << QStringList{QStringLiteral("Opening"), QStringLiteral("Second")} << QList<qint32>{7, 24};
    // Neither headings nor a file means an empty list, not one node for the whole text.
    QTest::newRow("a text without headings and no file: no nodes")
        << QStringLiteral("Just prose.") << QByteArray() << QStringList{} << QList<qint32>{};
}

void TestAudiobookPlan::treeNodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bookmarkFile);
    QFETCH(QStringList, captions);
    QFETCH(QList<qint32>, positions);

    // The folder and everything written to it go away when dir is destroyed at the end of each
    // row.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // book.txt itself is never written; its path only tells where book.bmk is, next to it, and the
    // text comes from the argument.
    const QString book = dir.filePath(QStringLiteral("book.txt"));
    if (!bookmarkFile.isNull()) {
        QFile file(dir.filePath(QStringLiteral("book.bmk")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bookmarkFile);
    }
    QStringList gotCaptions;
    QList<qint32> gotPositions;
    for (const Node &node : AudiobookPlan::treeNodes(text, book, TextEncoding::Encoding::Utf8)) {
        gotCaptions << node.caption;
        gotPositions << node.position;
    }
    QCOMPARE(gotCaptions, captions);
    QCOMPARE(gotPositions, positions);
}

QTEST_GUILESS_MAIN(TestAudiobookPlan)
#include "tst_audiobookplan.moc"
