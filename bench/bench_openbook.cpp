// SPDX-License-Identifier: GPL-3.0-or-later
// Open Book against its floors: reading the bytes, decoding them, and QPlainTextEdit::setPlainText
// of the same text shown and painted, for lesmis.txt and books made by repeating it 4 and 10 times.
// Prints the median, minimum and maximum of several runs of each, measured side by side.
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
struct Figures
{
    double median, min, max;
};

Figures measure(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char *what, const Figures &f, double floor = 0)
{
    std::printf("  %-44s %9.1f ms  (min %7.1f, max %7.1f)", what, f.median, f.min, f.max);
    if (floor > 0)
        std::printf("  x%.2f", f.median / floor);
    std::printf("\n");
}

// Shows a widget and waits until it has been painted once.
void showAndPaint(QWidget &w)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    w.repaint();
    QCoreApplication::processEvents();
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString books = qEnvironmentVariable("LEXORA_BOOKS", QStringLiteral(LEXORA_BOOKS_DIR));
    QFile src(books + QStringLiteral("/lesmis.txt"));
    if (!src.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "lesmis.txt not found in %s\n", qPrintable(books));
        return 1;
    }
    const QByteArray one = src.readAll();
    QTemporaryDir dir;
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;

    std::printf("Open Book (median of %d runs, QPA %s)\n", runs, qPrintable(QGuiApplication::platformName()));
    double openOne = 0;
    for (int times : {1, 4, 10}) {
        QByteArray bytes = one;
        // Repeat the body only, so the header is cut once as in a real book.
        for (int i = 1; i < times; ++i)
            bytes += one;
        const QString path = dir.filePath(QStringLiteral("book%1.txt").arg(times));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        std::printf("%dx lesmis.txt (%.1f MB)\n", times, bytes.size() / 1e6);

        const Figures read = measure(runs, [&] {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            (void)in.readAll();
        });
        print("read the bytes", read);
        const Figures decode = measure(runs, [&] { (void)BookText::decode(bytes); });
        print("decode and line breaks", decode);
        QString text = BookText::decode(bytes);
        BookText::cutHeader(text);
        const Figures plain = measure(runs, [&] {
            QPlainTextEdit edit;
            edit.resize(450, 550);
            edit.setPlainText(text);
            showAndPaint(edit);
        });
        print("floor: setPlainText + first paint", plain);
        int chapters = 0;
        const Figures open = measure(runs, [&] {
            TLexoraMemo memo;
            TLexoraTreeView tree;
            memo.resize(450, 550);
            memo.ContentsTree = &tree;
            memo.FileName = path;
            memo.LoadBook();
            showAndPaint(memo);
            chapters = tree.nodeCount();
        });
        print("LoadBook (read, cut, scan, tree) + paint", open, plain.median);
        if (times == 1)
            openOne = open.median;
        else
            std::printf("  growth against 1x: x%.2f for x%d the size\n", open.median / openOne, times);
        std::printf("  chapters found: %d\n", chapters);
    }
    return 0;
}
