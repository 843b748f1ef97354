// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long a 10,000-node contents tree takes to write to and read from its bookmark file,
// through the format alone and through the tree widget, and what ChapterAt costs over it.
#include "contents/BookmarkFormat.h"
#include "contents/LexoraTreeView.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Median of several runs, in milliseconds.
double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.bmk"));
    const auto enc = BookText::Encoding::Utf8;
    const QVector<BookmarkFormat::Entry> tree = sampleTree();
    const QByteArray bytes = BookmarkFormat::write(tree, enc);
    std::printf("Bookmark file of %lld nodes, %lld bytes (median of 15 runs)\n", qlonglong(tree.size()),
                qlonglong(bytes.size()));

    std::printf("  format write (entries to bytes)     %7.2f ms\n",
                medianMs(15, [&] { (void)BookmarkFormat::write(tree, enc); }));
    std::printf("  format read (bytes to entries)      %7.2f ms\n",
                medianMs(15, [&] { (void)BookmarkFormat::read(bytes, enc); }));

    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    TLexoraTreeView view;
    view.resize(335, 552);
    view.show();
    std::printf("  LoadFromFile into the tree          %7.2f ms\n",
                medianMs(15, [&] { view.LoadFromFile(file, enc); }));
    std::printf("  SaveToStream into memory            %7.2f ms\n", medianMs(15, [&] {
                    QBuffer buffer;
                    buffer.open(QIODevice::WriteOnly);
                    view.SaveToStream(buffer, enc);
                }));
    // The file is replaced atomically and flushed to the disk before the rename.
    std::printf("  SaveToFile from the tree            %7.2f ms\n",
                medianMs(15, [&] { view.SaveToFile(file, enc); }));
    std::printf("  clearing the tree, then reading     %7.2f ms\n", medianMs(15, [&] {
                    view.clearNodes();
                    view.LoadFromFile(file, enc);
                }));

    const int probes = 10000;
    qint32 sink = 0;
    const double chapterAt = medianMs(15, [&] {
        for (int i = 0; i < probes; ++i)
            sink += view.ChapterAt(qint32(i) * 53)->place.Position;
    });
    std::printf("  ChapterAt, %d lookups               %7.2f ms (%.2f us each)\n", probes, chapterAt,
                chapterAt * 1000.0 / probes);
    // After a change of shape the first lookup rebuilds the pre-order list.
    const double afterChange = medianMs(15, [&] {
        view.DeleteNode(view.AddBookmark(nullptr, 1, QStringLiteral("x")));
        sink += view.ChapterAt(5000)->place.Position;
    });
    std::printf("  ChapterAt after a change of shape   %7.2f ms\n", afterChange);
    return sink == 42 ? 1 : 0;
}
