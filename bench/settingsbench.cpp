// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long the settings file takes to read the nine keys a start reads and to write the
// nine keys a close writes, for a new file and for one that remembers many books.
#include "common/IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Times each run of work and returns the middle value after sorting; with 25 runs that is the 13th
// fastest, so one slow outlier does not move it.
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

const QString Main = QStringLiteral("Main");

// Reads nine named keys and then the position remembered for the book: ten reads in all, each with
// its default.
void readNine(const TIniFile &ini)
{
    ini.ReadNumber(Main, QStringLiteral("FontHeight"), 10);
    ini.ReadText(Main, QStringLiteral("FontName"), QStringLiteral("Courier"));
    ini.ReadNumber(Main, QStringLiteral("LeftPanelWidth"), 385);
    ini.ReadNumber(Main, QStringLiteral("Height"), 550);
    const QString book = ini.ReadText(Main, QStringLiteral("FileName"), QString());
    ini.ReadText(Main, QStringLiteral("Puppet"), QString());
    ini.ReadNumber(Main, QStringLiteral("Left"), 41);
    ini.ReadNumber(Main, QStringLiteral("Top"), 69);
    ini.ReadNumber(Main, QStringLiteral("Width"), 812);
    // The position is keyed by the book's path, so this read depends on the FileName value read
    // above.
    ini.ReadNumber(Main, book, 1);
}

// Writes the book's position under its path key first, then the same nine named keys that readNine
// reads.
void writeNine(TIniFile &ini)
{
    const QString book = QStringLiteral("/home/reader/Books/tale.txt");
    ini.WriteNumber(Main, book, 10234);
    ini.WriteNumber(Main, QStringLiteral("FontHeight"), -13);
    ini.WriteText(Main, QStringLiteral("FontName"), QStringLiteral("Courier New"));
    ini.WriteNumber(Main, QStringLiteral("LeftPanelWidth"), 385);
    ini.WriteText(Main, QStringLiteral("FileName"), book);
    ini.WriteNumber(Main, QStringLiteral("Height"), 550);
    ini.WriteText(Main, QStringLiteral("Puppet"), QString());
    ini.WriteNumber(Main, QStringLiteral("Left"), 41);
    ini.WriteNumber(Main, QStringLiteral("Width"), 812);
    ini.WriteNumber(Main, QStringLiteral("Top"), 69);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Two passes: a section holding only the keys written here, and one that also holds a thousand
    // other book paths.
    for (int books : {0, 1000}) {
        // A separate file for each pass, so the larger section never carries into the smaller
        // pass.
        TIniFile ini(dir.filePath(QStringLiteral("Lexora%1.ini").arg(books)));
        for (int i = 0; i < books; ++i)
            ini.WriteNumber(Main, QStringLiteral("/home/reader/Books/book%1.txt").arg(i), i * 17);
        // Written once before timing, so every read below finds its key present rather than
        // falling back to its default.
        writeNine(ini);
        std::printf("Settings file remembering %d other books (median of 25 runs)\n", books);
        std::printf("  start: nine keys and the position read   %7.3f ms\n",
                    medianMs(25, [&] { readNine(ini); }));
        std::printf("  close: position and nine keys written    %7.3f ms\n",
                    medianMs(25, [&] { writeNine(ini); }));
    }
    return 0;
}
