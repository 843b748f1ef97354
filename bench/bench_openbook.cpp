// SPDX-License-Identifier: GPL-3.0-or-later
// Open Book end to end against its floors, for lesmis.txt and for books made by repeating it 4 and
// 10 times (the last about 32 MB): reading the bytes and converting them to text, and
// QPlainTextEdit::setPlainText of the same text with the first show. Also the decoding with line
// breaks alone, and AddNodes (the chapter scan filling the tree). Each round measures every one of
// them in turn, so that the load of the shared machine falls on all alike.
//
// Usage: bench_openbook [runs]
#include "BenchTable.h"

#include "app/Lexora.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "common/ProcessMemory.h"
#include "contents/LexoraTreeView.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using Bench::Table;

namespace {

// The size the text view has in a new main window, for the bare editor to match.
QSize memoSizeInWindow()
{
    TMainForm form;
    Bench::showPainted(&form, form.LexoraMemo->viewport());
    return form.LexoraMemo->size();
}

} // namespace

int main(int argc, char **argv)
{
    // The main window reads and writes its settings: keep them away from the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The allocator set up as main() sets it up for the program.
    ProcessMemory::useOneArena();
    QApplication app(argc, argv);
    const int runs = Bench::runs(argc, argv, 5);

    const QByteArray one = Bench::lesmisBytes();
    if (one.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QSize memoSize = memoSizeInWindow();

    Table table(QStringLiteral("Open Book (median of %1 runs, QPA %2)")
                    .arg(runs)
                    .arg(QGuiApplication::platformName()));
    double openOne = 0;
    double floorOne = 0;
    for (int times : {1, 4, 10}) {
        const QByteArray bytes = one.repeated(times);
        const QString path = dir.filePath(QStringLiteral("book%1.txt").arg(times));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return 1;
        }
        const QString bookmarks = BookText::bookmarkFileName(path);
        // The text the view holds, for the bare editor to hold as well.
        QString text = BookText::readFile(path);
        BookText::cutHeader(text);
        // A view holding the book, for AddNodes.
        TLexoraMemo scanned;
        TLexoraTreeView scannedTree;
        scanned.setBookText(text);
        int chapters = 0;
        int treeNodes = 0;

        const std::vector<Bench::Figures> f =
            Bench::inTurns(runs, {
                                     [&] {
                                         return Bench::timeMs([&] {
                                             QFile in(path);
                                             if (in.open(QIODevice::ReadOnly))
                                                 (void)QString::fromUtf8(in.readAll());
                                         });
                                     },
                                     [&] { return Bench::timeMs([&] { (void)BookText::readFile(path); }); },
                                     [&] { return Bench::timeMs([&] { (void)BookText::decode(bytes); }); },
                                     [&] {
                                         QPlainTextEdit edit;
                                         edit.resize(memoSize);
                                         return Bench::timeMs([&] {
                                             edit.setPlainText(text);
                                             Bench::showPainted(&edit, edit.viewport());
                                         });
                                     },
                                     [&] {
                                         // A first open: no bookmark file yet, so the chapters are found in
                                         // the text.
                                         QFile::remove(bookmarks);
                                         TMainForm form;
                                         form.OpenDialog = [&] { return path; };
                                         const double ms = Bench::timeMs([&] {
                                             form.OpenBookMenuItemClick();
                                             Bench::showPainted(&form, form.LexoraMemo->viewport());
                                         });
                                         treeNodes = form.TreeView->nodeCount();
                                         return ms;
                                     },
                                     [&] {
                                         scannedTree.clearNodes();
                                         const double ms =
                                             Bench::timeMs([&] { scannedTree.AddNodes(&scanned); });
                                         chapters = scannedTree.nodeCount();
                                         return ms;
                                     },
                                 });
        const Bench::Figures &readConvert = f[0], &readDecode = f[1], &decode = f[2], &plain = f[3],
                             &open = f[4], &addNodes = f[5];

        table.section(QStringLiteral("Open Book: %1× lesmis.txt, %2 MB")
                          .arg(times)
                          .arg(double(bytes.size()) / 1e6, 0, 'f', 1));
        table.row(QStringLiteral("floor: read the bytes + QString::fromUtf8"), readConvert,
                  QStringLiteral("ms"));
        table.row(QStringLiteral("read + decode + line breaks (BookText::readFile)"), readDecode,
                  QStringLiteral("ms"),
                  Table::ratio(readDecode.median, readConvert.median, QStringLiteral("read + fromUtf8")));
        table.row(QStringLiteral("decode + line breaks alone"), decode, QStringLiteral("ms"), QString(),
                  times == 1 ? Table::target(QStringLiteral("< 8 ms"), decode.median < 8) : QString());
        table.row(QStringLiteral("floor: QPlainTextEdit::setPlainText + first show"), plain,
                  QStringLiteral("ms"));
        table.row(QStringLiteral("Open Book to the first paint (%1 chapters)").arg(treeNodes), open,
                  QStringLiteral("ms"),
                  Table::ratio(open.median, plain.median, QStringLiteral("setPlainText")),
                  Table::target(QStringLiteral("≤ 1.5×"), open.median <= 1.5 * plain.median));
        table.row(QStringLiteral("AddNodes: chapter scan + tree filled (%1 nodes)").arg(chapters), addNodes,
                  QStringLiteral("ms"));
        if (times == 1) {
            openOne = open.median;
            floorOne = plain.median;
        } else {
            table.value(QStringLiteral("Open Book growth against 1×"), open.median / openOne,
                        QStringLiteral("×"), QStringLiteral("for %1× the size").arg(times));
            table.value(QStringLiteral("setPlainText + first show growth against 1×"),
                        plain.median / floorOne, QStringLiteral("×"),
                        QStringLiteral("for %1× the size").arg(times));
        }
    }
    return 0;
}
