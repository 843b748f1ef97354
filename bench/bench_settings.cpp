// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long the settings file takes to read the nine keys a start reads and to write the
// nine keys a close writes, for a new file and for one that remembers many books.
//
// Usage: bench_settings [runs]
#include "BenchTable.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Section name shared by every read and write in this benchmark.
const QString Main = QStringLiteral("Main");

void readNine(const TIniFile &ini)
{
    ini.ReadNumber(Main, QStringLiteral("FontHeight"), 10);
    ini.ReadText(Main, QStringLiteral("FontName"), QStringLiteral("Courier"));
    ini.ReadNumber(Main, QStringLiteral("LeftPanelWidth"), 385);
    ini.ReadNumber(Main, QStringLiteral("Height"), 550);
    // The book path read here becomes the key of the last read, so that read finds the position
    // that writeNine stored under the same path.
    const QString book = ini.ReadText(Main, QStringLiteral("FileName"), QString());
    ini.ReadText(Main, QStringLiteral("Puppet"), QString());
    ini.ReadNumber(Main, QStringLiteral("Left"), 41);
    ini.ReadNumber(Main, QStringLiteral("Top"), 69);
    ini.ReadNumber(Main, QStringLiteral("Width"), 812);
    // This is the tenth read. It fetches the reading position, which is keyed by the book's path
    // rather than by a fixed name.
    ini.ReadNumber(Main, book, 1);
}

// Writes the position under the book path first, then the nine fixed keys. The path matches the
// FileName value, so readNine can look the position up.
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
    const int runs = Bench::runs(argc, argv, 25);
    QTemporaryDir dir;
    Bench::Table table(QStringLiteral("Settings file (median of %1 runs)").arg(runs));
    // Runs twice, with 0 and then 1000 extra books. Each pass uses its own file name, so the
    // second pass starts without the first pass's keys.
    for (int books : {0, 1000}) {
        TIniFile ini(dir.filePath(QStringLiteral("Lexora%1.ini").arg(books)));
        // Adds one position entry per extra book (book i at i × 17), so every key shares a much
        // larger Main section.
        for (int i = 0; i < books; ++i)
            ini.WriteNumber(Main, QStringLiteral("/home/reader/Books/book%1.txt").arg(i), i * 17);
        // Written once before timing, so the timed reads find real values and a stored position.
        writeNine(ini);
        // f[0] and f[1] are reported as the read and write figures, in the order the two lambdas
        // are given.
        const std::vector<Bench::Figures> f =
            Bench::inTurns(runs, {
                                     [&] { return Bench::timeMs([&] { readNine(ini); }); },
                                     [&] { return Bench::timeMs([&] { writeNine(ini); }); },
                                 });
        // With no extra books, the file holds only the one book that writeNine stored.
        table.section(books ? QStringLiteral("Settings file remembering %1 other books").arg(books)
                            : QStringLiteral("Settings file remembering one book"));
        table.row(QStringLiteral("start: nine keys and the position read"), f[0], QStringLiteral("ms"));
        table.row(QStringLiteral("close: position and nine keys written (atomic)"), f[1],
                  QStringLiteral("ms"));
    }
    return 0;
}
