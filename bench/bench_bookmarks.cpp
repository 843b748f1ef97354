// SPDX-License-Identifier: GPL-3.0-or-later
// The contents tree at 10,000 nodes: its bookmark file written and read by the format alone and
// through the tree (SaveToFile, LoadFromFile), ChapterAt over it, and AddNodes filling it from a
// text with 10,000 chapter headings. Then a bookmark file with one caption of a megabyte among a
// few short ones: read into a shown tree, and a click on that node.
//
// Usage: bench_bookmarks [runs]
#include "BenchTable.h"

#include "book/LexoraMemo.h"
#include "contents/BookmarkFormat.h"
#include "contents/LexoraTreeView.h"
#include "tests/support/BookFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Bench::Table;

namespace {

// 500 chapters, each with bookmarks nested up to three deep: 10,000 nodes.
QVector<BookmarkFormat::Entry> sampleTree()
{
    QVector<BookmarkFormat::Entry> tree;
    qint32 pos = 100;
    for (int c = 1; c <= 500; ++c) {
        tree.append({0, QStringLiteral("CHAPTER %1").arg(c), pos});
        for (int b = 0; b < 19; ++b) {
            pos += 37;
            tree.append({1 + (b % 3), QStringLiteral("Bookmark %1.%2 — a note").arg(c).arg(b), pos});
        }
        pos += 900;
    }
    return tree;
}

// A text of 10,000 short chapters.
QString chaptersText()
{
    QString text = QStringLiteral("Title\r");
    for (int c = 1; c <= 10000; ++c)
        text += QStringLiteral("CHAPTER %1\r\rIt was a day like any other, and then it was not.\r\r").arg(c);
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = Bench::runs(argc, argv, 15);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.bmk"));
    const auto enc = TextEncoding::Encoding::Utf8;
    const QVector<BookmarkFormat::Entry> tree = sampleTree();
    const QByteArray bytes = BookmarkFormat::write(tree, enc);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    TLexoraTreeView view;
    view.resize(335, 552);
    view.show();
    view.LoadFromFile(file, enc);

    TLexoraMemo memo;
    BookFixture::showText(&memo, chaptersText());
    TLexoraTreeView scanned;
    int scannedNodes = 0;

    constexpr int probes = 10000;
    qint32 sink = 0;
    const std::vector<Bench::Figures> f = Bench::inTurns(
        runs, {
                  [&] { return Bench::timeMs([&] { (void)BookmarkFormat::write(tree, enc); }); },
                  [&] { return Bench::timeMs([&] { (void)BookmarkFormat::read(bytes, enc); }); },
                  [&] { return Bench::timeMs([&] { view.LoadFromFile(file, enc); }); },
                  [&] {
                      return Bench::timeMs([&] {
                          QBuffer buffer;
                          buffer.open(QIODevice::WriteOnly);
                          view.SaveToStream(buffer, enc);
                      });
                  },
                  // A caption edited, so that there is something to write: the file on the disk is
                  // read and compared (another reader may have written it), then replaced
                  // atomically and flushed to the disk before the rename.
                  [&] {
                      QTreeWidgetItem *first = view.nodeAt(0);
                      first->setText(0, first->text(0) == QStringLiteral("Edited")
                                            ? QStringLiteral("Edited again")
                                            : QStringLiteral("Edited"));
                      return Bench::timeMs([&] { view.SaveToFile(file, enc); });
                  },
                  [&] {
                      return Bench::timeMs([&] {
                                 for (int i = 0; i < probes; ++i)
                                     sink += view.ChapterAt(qint32(i) * 53)->place.Position;
                             }) *
                             1000.0 / probes;
                  },
                  // After a change of shape the first lookup rebuilds the pre-order list.
                  [&] {
                      view.DeleteNode(view.AddBookmark(nullptr, 1, QStringLiteral("x")));
                      return Bench::timeMs([&] { sink += view.ChapterAt(5000)->place.Position; });
                  },
                  // Closing or switching books with the contents as they were saved: nothing to write.
                  [&] { return Bench::timeMs([&] { view.SaveToFile(file, enc); }); },
                  [&] {
                      scanned.clearNodes();
                      const double ms = Bench::timeMs([&] { BookFixture::addChapterNodes(&scanned, &memo); });
                      scannedNodes = scanned.nodeCount();
                      return ms;
                  },
              });

    Table table(QStringLiteral("Contents tree and bookmark file of %1 nodes, %2 bytes (median of %3 runs)")
                    .arg(tree.size())
                    .arg(bytes.size())
                    .arg(runs));
    const QString fiftyMs = QStringLiteral("< 50 ms");
    table.section(QStringLiteral("Contents tree: bookmark file of %1 nodes (%2 kB)")
                      .arg(tree.size())
                      .arg(bytes.size() / 1024));
    table.row(QStringLiteral("format write (entries to bytes)"), f[0], QStringLiteral("ms"));
    table.row(QStringLiteral("format read (bytes to entries)"), f[1], QStringLiteral("ms"));
    table.row(QStringLiteral("LoadFromFile into the tree"), f[2], QStringLiteral("ms"), QString(),
              Table::target(fiftyMs, f[2].median < 50));
    table.row(QStringLiteral("SaveToStream into memory"), f[3], QStringLiteral("ms"));
    table.row(QStringLiteral("SaveToFile of a changed tree (atomic, flushed to the disk)"), f[4],
              QStringLiteral("ms"), QString(), Table::target(fiftyMs, f[4].median < 50));
    table.row(QStringLiteral("SaveToFile of an unchanged tree (nothing written)"), f[7], QStringLiteral("ms"),
              QString(), Table::target(fiftyMs, f[7].median < 50));
    table.row(QStringLiteral("ChapterAt, one lookup (batches of %1)").arg(probes), f[5], QStringLiteral("us"),
              QString(), Table::target(QStringLiteral("< 1 ms"), f[5].median < 1000));
    table.row(QStringLiteral("ChapterAt after a change of shape (list rebuilt)"), f[6], QStringLiteral("ms"),
              QString(), Table::target(QStringLiteral("< 1 ms"), f[6].median < 1));
    table.row(QStringLiteral("AddNodes from a text of %1 chapter headings").arg(scannedNodes), f[8],
              QStringLiteral("ms"));

    // A caption of a megabyte, as a damaged or foreign file may hold one.
    QByteArray huge = "CHAPTER 1\r\n10\r\n\t";
    huge += QByteArray(qsizetype(1024) * 1024, 'x');
    huge += "\r\n20\r\nCHAPTER 2\r\n30\r\n";
    const QString hugeFile = dir.filePath(QStringLiteral("huge.bmk"));
    {
        QFile f(hugeFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(huge) != huge.size())
            return 1;
    }
    TLexoraTreeView hugeView;
    hugeView.resize(335, 552);
    hugeView.show();
    const std::vector<Bench::Figures> h = Bench::inTurns(
        qMin(runs, 5), {
                           [&] {
                               return Bench::timeMs([&] {
                                   hugeView.LoadFromFile(hugeFile, enc);
                                   hugeView.expandAll();
                                   QCoreApplication::processEvents();
                               });
                           },
                           [&] {
                               hugeView.setSelectedNode(nullptr);
                               QCoreApplication::processEvents();
                               const QRect r = hugeView.visualItemRect(hugeView.nodeAt(1));
                               return Bench::timeMs([&] {
                                   QTest::mouseClick(hugeView.viewport(), Qt::LeftButton, {}, r.center());
                                   QCoreApplication::processEvents();
                               });
                           },
                       });
    table.section(QStringLiteral("Contents tree: a caption of 1 MB in the bookmark file"));
    table.row(QStringLiteral("LoadFromFile into a shown tree, expanded"), h[0], QStringLiteral("ms"),
              QString(), Table::target(fiftyMs, h[0].median < 50));
    table.row(QStringLiteral("a click on that node"), h[1], QStringLiteral("ms"), QString(),
              Table::target(fiftyMs, h[1].median < 50));
    if (hugeView.nodeAt(1)->text(0).size() != BookmarkFormat::MaxCaptionChars + 1)
        std::fprintf(stderr, "the long caption was not cut\n");
    return sink == 42 ? 1 : 0;
}
