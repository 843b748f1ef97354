// SPDX-License-Identifier: GPL-3.0-or-later
// Reading through a large book: the 32 MB book (lesmis.txt ten times over) opened in a text view of
// 800 × 600, then read from the first page to the last with Page Down, each frame being the key's
// handling and the repaint it asks for; the same with flowing paragraphs; then jumps to positions
// spread over the whole book (GoToPosition, as a click in the contents tree does) and drags of the
// scroll bar to them, each with its repaint. Every frame is a sample: the table gives the median, the
// 99th percentile and the longest, against the 16 ms of one frame at 60 Hz.
//
// Usage: bench_scroll
#include "BenchTable.h"

#include "book/LexoraMemo.h"
#include "common/ProcessMemory.h"
#include "tests/support/BookFixture.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>

using Bench::Table;

namespace {

struct Frames {
    std::vector<double> ms;

    double at(double fraction) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
    }
    qsizetype over(double limit) const
    {
        return std::count_if(ms.begin(), ms.end(), [&](double v) { return v > limit; });
    }
};

void report(const Table &table, const QString &what, const Frames &f)
{
    const Bench::Figures median{f.at(0.5), f.at(0.0), f.at(1.0)};
    table.row(QStringLiteral("%1: median frame of %2").arg(what).arg(f.ms.size()), median,
              QStringLiteral("ms"));
    table.value(QStringLiteral("  99th percentile"), f.at(0.99), QStringLiteral("ms"));
    table.value(QStringLiteral("  longest frame (%1 over 16 ms)").arg(f.over(16)), f.at(1.0),
                QStringLiteral("ms"), QString(), Table::target(QStringLiteral("< 16 ms"), f.at(1.0) < 16));
}

Frames pageThrough(TLexoraMemo *view)
{
    Frames frames;
    view->setSelStart(0);
    view->verticalScrollBar()->setValue(0);
    view->viewport()->repaint();
    const int end = view->textLength();
    while (view->selStart() < end) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        const double ms = Bench::timeMs([&] {
            QCoreApplication::sendEvent(view, &press);
            view->viewport()->repaint();
        });
        frames.ms.push_back(ms);
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProcessMemory::useOneArena();
    QApplication app(argc, argv);

    const QByteArray lesmis = Bench::lesmisBytes();
    QTemporaryDir dir;
    if (lesmis.isEmpty() || !dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("lesmis10.txt"));
    QFile big(path);
    if (!big.open(QIODevice::WriteOnly) || big.write(lesmis.repeated(10)) < 0)
        return 1;
    big.close();

    TLexoraMemo view;
    view.resize(800, 600);
    view.FileName = path;
    if (!BookFixture::loadBook(view)) {
        std::fprintf(stderr, "%s\n", qPrintable(view.lastLoadError()));
        return 1;
    }
    Bench::showPainted(&view, view.viewport());
    view.setFocus();

    const Table table(QStringLiteral("Scrolling the 32 MB book in a view of 800 × 600"));
    table.section(
        QStringLiteral("Page Down from the first page to the last, %1 lines").arg(view.store().lineCount()));
    report(table, QStringLiteral("page by page"), pageThrough(&view));
    view.setFlowingParagraphs(true);
    report(table, QStringLiteral("page by page, flowing paragraphs"), pageThrough(&view));
    view.setFlowingParagraphs(false);

    table.section(QStringLiteral("Jumps to 2,000 places spread over the book"));
    QRandomGenerator random(16);
    Frames jumps;
    Frames drags;
    for (int i = 0; i < 2000; ++i) {
        const int to = int(random.bounded(view.textLength()));
        jumps.ms.push_back(Bench::timeMs([&] {
            view.GoToPosition(to);
            view.viewport()->repaint();
        }));
        QScrollBar *bar = view.verticalScrollBar();
        const int value = int(random.bounded(bar->maximum() + 1));
        drags.ms.push_back(Bench::timeMs([&] {
            bar->setValue(value);
            view.viewport()->repaint();
        }));
    }
    report(table, QStringLiteral("GoToPosition"), jumps);
    report(table, QStringLiteral("scroll bar moved"), drags);
    return 0;
}
