// SPDX-License-Identifier: GPL-3.0-or-later
// Open Book end to end against its floors, for lesmis.txt and for books made by repeating it 4 and
// 10 times (the last about 32 MB): reading the bytes and converting them to text, and
// QPlainTextEdit::setPlainText of the same text with the first show. Also the decoding with line
// breaks alone, and AddNodes (the chapter scan filling the tree); for the largest book also AddNodes
// of the same book with its chapter words written as "Kapitel", which only the heading lines find.
// Each round measures every one of them in turn, so that the load of the shared machine falls on
// all alike.
//
// Then books whose sizes once blew up, opened through the text view with its tree: 64 MB of line
// breaks with flowing paragraphs on (and flowing paragraphs turned on for it afterwards), and
// 400,000 lines of "Chapter". Beside the time, the longest the GUI thread went without serving its
// event loop (a timer ticks every few milliseconds throughout), and the memory the process held
// at its highest during the open and after it, above what it held before.
//
// Usage: bench_openbook [runs]
#include "BenchTable.h"

#include "app/Lexora.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "common/ProcessMemory.h"
#include "contents/LexoraTreeView.h"
#include "tests/support/BookFixture.h"
#include "tests/support/BookTextReference.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using Bench::Table;

namespace {

// The size the text view has in a new main window, for the bare editor to match.
QSize memoSizeInWindow()
{
    TMainForm form;
    Bench::showPainted(&form, form.lexoraMemo()->viewport());
    return form.lexoraMemo()->size();
}

// What one piece of work on the GUI thread cost: its time, the longest gap between two ticks of a
// timer that runs on this thread meanwhile, and the resident memory it added, at the highest and
// at the end, in MB.
struct Cost {
    double ms = 0;
    double longestStallMs = 0;
    double peakMb = 0;
    double heldMb = 0;
};

Cost measure(const std::function<void()> &work)
{
    Bench::coldHeap();
    const double before = double(Bench::statusKb("VmRSS"));
    double peak = before;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, Bench::elapsedMs(sinceTick));
        sinceTick.restart();
        peak = qMax(peak, double(Bench::statusKb("VmRSS")));
    });
    tick.start();
    sinceTick.start();
    Cost cost;
    cost.ms = Bench::timeMs(work);
    longest = qMax(longest, Bench::elapsedMs(sinceTick));
    tick.stop();
    const double after = double(Bench::statusKb("VmRSS"));
    cost.longestStallMs = longest;
    cost.peakMb = (qMax(peak, after) - before) / 1024;
    cost.heldMb = (after - before) / 1024;
    return cost;
}

// The contents of a book that never says CHAPTER, which AddNodes finds in its heading lines: the
// book with its chapter words written as "Kapitel", against the chapter scan of the book as it is.
void headingLines(const QString &text, int runs)
{
    QString kapitel = text;
    kapitel.replace(QStringLiteral("CHAPTER"), QStringLiteral("Kapitel"))
        .replace(QStringLiteral("Chapter"), QStringLiteral("Kapitel"));
    TLexoraMemo chapters;
    TLexoraMemo headings;
    TLexoraTreeView tree;
    BookFixture::showText(&chapters, text);
    BookFixture::showText(&headings, kapitel);
    int chapterNodes = 0;
    int headingNodes = 0;
    const auto scan = [&tree](TLexoraMemo *view, int *nodes) {
        tree.clearNodes();
        const double ms = Bench::timeMs([&] { BookFixture::addChapterNodes(&tree, view); });
        *nodes = tree.nodeCount();
        return ms;
    };
    const std::vector<Bench::Figures> f =
        Bench::inTurns(runs, {[&] { return scan(&chapters, &chapterNodes); },
                              [&] { return scan(&headings, &headingNodes); }});
    const Table table(QStringLiteral("AddNodes of heading lines (median of %1 runs)").arg(runs));
    table.row(QStringLiteral("AddNodes: chapter scan of the book as it is (%1 nodes)").arg(chapterNodes),
              f[0], QStringLiteral("ms"));
    table.row(QStringLiteral("AddNodes: no CHAPTER, %1 heading lines \"Kapitel ...\"").arg(headingNodes),
              f[1], QStringLiteral("ms"),
              Table::ratio(f[1].median, f[0].median, QStringLiteral("chapter scan")));
}

// Books that once took seconds and hundreds of megabytes on the GUI thread.
void booksThatBlewUp(QTemporaryDir &dir, int runs)
{
    struct Book {
        QString title;
        QString name;
        QByteArray bytes;
        bool flowing;
    };
    const Book books[] = {
        {QStringLiteral("64 MB of line breaks, flowing paragraphs on"), QStringLiteral("breaks.txt"),
         QByteArray(64000000, '\n'), true},
        {QStringLiteral("400,000 lines of \"Chapter\" (3.2 MB)"), QStringLiteral("chapters.txt"),
         QByteArray("Chapter\n").repeated(400000), false},
    };
    const Table table(QStringLiteral("Books that blew up (median of %1 runs)").arg(runs));
    const QString under = QStringLiteral("< 1000 ms");
    for (const Book &book : books) {
        const QString path = dir.filePath(book.name);
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(book.bytes) != book.bytes.size())
                return;
        }
        std::vector<double> ms, stall, peak, held, toggleMs, toggleStall, togglePeak;
        int nodes = 0;
        for (int r = 0; r < runs; ++r) {
            TLexoraMemo memo;
            TLexoraTreeView tree;
            const auto wired = BookFixture::wireTree(&memo, &tree);
            memo.setFlowingParagraphs(book.flowing);
            memo.FileName = path;
            QFile::remove(BookText::bookmarkFileName(path));
            const Cost open = measure([&] {
                if (!BookFixture::loadBook(memo))
                    std::fprintf(stderr, "%s: %s\n", qPrintable(book.name), qPrintable(memo.lastLoadError()));
            });
            ms.push_back(open.ms);
            stall.push_back(open.longestStallMs);
            peak.push_back(open.peakMb);
            held.push_back(open.heldMb);
            nodes = tree.nodeCount();
            if (book.flowing) {
                // Off and on again: the paragraphs are found once more, for the whole book.
                memo.setFlowingParagraphs(false);
                const Cost toggle = measure([&] { memo.setFlowingParagraphs(true); });
                toggleMs.push_back(toggle.ms);
                toggleStall.push_back(toggle.longestStallMs);
                togglePeak.push_back(toggle.peakMb);
            }
        }
        table.section(book.title);
        const Bench::Figures openMs = Bench::figures(ms);
        const Bench::Figures openStall = Bench::figures(stall);
        table.row(QStringLiteral("LoadBook with the tree (%1 nodes)").arg(nodes), openMs,
                  QStringLiteral("ms"), QString(), Table::target(under, openMs.median < 1000));
        table.row(QStringLiteral("  longest the GUI thread was held"), openStall, QStringLiteral("ms"),
                  QString(), Table::target(under, openStall.median < 1000));
        table.row(QStringLiteral("  memory at the highest, above before"), Bench::figures(peak),
                  QStringLiteral("MB"));
        table.row(QStringLiteral("  memory held after, above before"), Bench::figures(held),
                  QStringLiteral("MB"));
        if (book.flowing) {
            const Bench::Figures t = Bench::figures(toggleMs);
            const Bench::Figures ts = Bench::figures(toggleStall);
            table.row(QStringLiteral("flowing paragraphs turned on"), t, QStringLiteral("ms"), QString(),
                      Table::target(under, t.median < 1000));
            table.row(QStringLiteral("  longest the GUI thread was held"), ts, QStringLiteral("ms"),
                      QString(), Table::target(under, ts.median < 1000));
            table.row(QStringLiteral("  memory at the highest, above before"), Bench::figures(togglePeak),
                      QStringLiteral("MB"));
        }
        QFile::remove(path);
        QFile::remove(BookText::bookmarkFileName(path));
    }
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
        QString text = BookTextReference::readFile(path);
        BookTextReference::cutHeader(text);
        // A view holding the book, for AddNodes.
        TLexoraMemo scanned;
        TLexoraTreeView scannedTree;
        BookFixture::showText(&scanned, text);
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
                                     [&] { return Bench::timeMs([&] { (void)BookText::readStore(path); }); },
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
                                         form.setOpenDialog([&] { return path; });
                                         const double ms = Bench::timeMs([&] {
                                             form.OpenBookMenuItemClick();
                                             Bench::showPainted(&form, form.lexoraMemo()->viewport());
                                         });
                                         treeNodes = form.treeView()->nodeCount();
                                         return ms;
                                     },
                                     [&] {
                                         scannedTree.clearNodes();
                                         const double ms = Bench::timeMs(
                                             [&] { BookFixture::addChapterNodes(&scannedTree, &scanned); });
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
        table.row(QStringLiteral("read + decode + line breaks (BookText::readStore)"), readDecode,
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
        if (times == 10)
            headingLines(text, runs);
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
    booksThatBlewUp(dir, qMin(runs, 3));
    return 0;
}
