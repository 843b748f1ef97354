// SPDX-License-Identifier: GPL-3.0-or-later
// Lexora Reader beside the fastest plain-text reader on Linux (FBReader, when installed), each a
// real, uninstrumented process on the X server, started in turns: how long from its start until its
// window shows the book and the process has gone quiet, and how much more memory it needs for the
// book than for a one-line file; with the one-line file, when the window shows and the whole peak
// memory, the measure of the programs themselves. Lexora Reader remembers the book (as after an earlier run);
// FBReader is given the file, after one start of its own that has indexed it. Beside them, with the
// one-line file, the floor the toolkit sets: bare_window, a plain Qt 6 program showing a window like
// the reader's (menu bar, text editor, tree, status bar) and nothing more.
//
// Quiet: the process's CPU time (user and system, from /proc) has not moved for quietMs. Shown: a
// square where both programs put their text is no longer the black of the empty screen.
//
// Usage: bench_peer [runs]   (needs an X server: bench/run.sh starts one)
#include "BenchTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <map>

using Bench::Table;

namespace {

constexpr int quietMs = 300;

struct Sample {
    double shownMs = 0;
    double settledMs = 0;
    double peakMb = 0;
};

struct Subject {
    QString program;
    QStringList args;
    QProcessEnvironment env;
};

qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// Inside the text of a Lexora Reader window at its default place and of an FBReader window at its.
const QRect textArea(141, 219, 100, 100);

Sample watch(const Subject &s)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QProcess process;
    process.setProcessEnvironment(s.env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    process.start(s.program, s.args);
    process.waitForStarted();
    const qint64 pid = process.processId();
    bool shown = false;
    qint64 ticks = -1;
    double lastBusyMs = 0;
    Sample result;
    while (t.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        QThread::msleep(10);
        const qint64 now = cpuTicks(pid);
        if (now != ticks) {
            ticks = now;
            lastBusyMs = Bench::elapsedMs(t);
        }
        // Every pass until it shows, so that the time it shows is known to some 10 ms.
        if (!shown && Bench::screenShows(screen, textArea)) {
            shown = true;
            result.shownMs = Bench::elapsedMs(t);
        }
        if (shown && Bench::elapsedMs(t) - lastBusyMs >= quietMs) {
            result.settledMs = lastBusyMs;
            result.peakMb = double(Bench::peakRssKb(pid)) / 1024.0;
            break;
        }
    }
    process.kill();
    process.waitForFinished();
    QThread::msleep(100); // the screen is black again before the next start
    return result;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const Table skipped(QStringLiteral("Lexora Reader beside FBReader"));
        skipped.section(QStringLiteral("Lexora Reader beside FBReader: needs an X server, skipped"));
        return 0;
    }
    const int runs = Bench::runs(argc, argv, 5);
    QTemporaryDir dir;
    const QByteArray bytes = Bench::lesmisBytes();
    if (bytes.isEmpty())
        return 1;
    const QByteArray header = "A one-line book\n*END*THE SMALL PRINT*END*\n\n";
    struct Book {
        QString key;
        QString title;
        QString path;
    };
    const std::vector<Book> books = {
        {QStringLiteral("line"), QStringLiteral("a one-line file"), dir.filePath(QStringLiteral("line.txt"))},
        {QStringLiteral("lesmis"), QStringLiteral("lesmis.txt (3.3 MB)"),
         dir.filePath(QStringLiteral("lesmis.txt"))},
        {QStringLiteral("big"), QStringLiteral("the 32 MB book"),
         dir.filePath(QStringLiteral("lesmis10.txt"))}};
    if (!writeFile(books[0].path, header + "Once upon a time.\n") || !writeFile(books[1].path, bytes) ||
        !writeFile(books[2].path, bytes.repeated(10)))
        return 1;

    const QString reader = QCoreApplication::applicationDirPath() + QStringLiteral("/../LexoraReader");
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("FBReader"));
    std::map<QString, Subject> subjects;
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window");
    subjects[QStringLiteral("floor-line")] = {
        bare, {books[0].path}, QProcessEnvironment::systemEnvironment()};
    for (const Book &b : books) {
        // Lexora Reader remembering the book, at its start, with no character to load.
        const QString config = dir.filePath(QStringLiteral("config-") + b.key);
        QDir().mkpath(config);
        if (!writeFile(config + QStringLiteral("/Lexora.ini"),
                       "[Main]\nFileName=" + b.path.toUtf8() + "\nPuppet=\n"))
            return 1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        subjects[QStringLiteral("reader-") + b.key] = {reader, {}, env};
        if (!peer.isEmpty()) {
            // FBReader keeps its library and settings under HOME.
            QProcessEnvironment peerEnv = QProcessEnvironment::systemEnvironment();
            const QString home = dir.filePath(QStringLiteral("home-") + b.key);
            QDir().mkpath(home);
            peerEnv.insert(QStringLiteral("HOME"), home);
            subjects[QStringLiteral("peer-") + b.key] = {peer, {b.path}, peerEnv};
            watch(subjects[QStringLiteral("peer-") + b.key]); // its first start indexes the book
        }
    }

    std::map<QString, std::vector<double>> shownAt, settled, peak;
    for (int r = 0; r < runs; ++r) {
        for (const auto &[key, subject] : subjects) {
            const Sample s = watch(subject);
            shownAt[key].push_back(s.shownMs);
            settled[key].push_back(s.settledMs);
            peak[key].push_back(s.peakMb);
        }
    }

    const Table table(QStringLiteral("Lexora Reader beside FBReader (median of %1 runs)").arg(runs));
    const QString ms = QStringLiteral("ms");
    const QString mb = QStringLiteral("MB");
    table.section(peer.isEmpty() ? QStringLiteral("Start to a shown book and a quiet process; memory above a "
                                                  "one-line file (FBReader is not installed: no peer)")
                                 : QStringLiteral("Start to a shown book and a quiet process; memory above a "
                                                  "one-line file"));
    // The large book is to settle in under 0.3 s whatever the peer does; every book no slower than
    // the peer.
    const auto settledTarget = [&](const Book &b, double reader, double peerMs) {
        if (b.key == QLatin1String("big"))
            return Table::target(QStringLiteral("< 300 ms"),
                                 reader < 300 && (peerMs <= 0 || reader <= peerMs));
        if (peerMs <= 0)
            return QString();
        return Table::target(QStringLiteral("≤ FBReader"), reader <= peerMs);
    };
    // The programs themselves, with a one-line file: when the window shows the book, and the whole
    // peak memory once settled. Neither is to be behind the peer's.
    if (!peer.isEmpty()) {
        const auto sideBySide = [&table](const QString &measure, std::map<QString, std::vector<double>> &runs,
                                         const QString &unit) {
            const Bench::Figures p = Bench::figures(runs[QStringLiteral("peer-line")]);
            const Bench::Figures f = Bench::figures(runs[QStringLiteral("floor-line")]);
            const Bench::Figures r = Bench::figures(runs[QStringLiteral("reader-line")]);
            table.row(QStringLiteral("FBReader, a one-line file: ") + measure, p, unit);
            table.row(QStringLiteral("floor: a bare Qt 6 window, a one-line file: ") + measure, f, unit,
                      Table::ratio(f.median, p.median, QStringLiteral("FBReader")));
            table.row(QStringLiteral("Lexora Reader, a one-line file: ") + measure, r, unit,
                      Table::ratio(r.median, p.median, QStringLiteral("FBReader")) + QStringLiteral(", ") +
                          Table::ratio(r.median, f.median, QStringLiteral("floor")),
                      Table::target(QStringLiteral("≤ FBReader"), r.median <= p.median));
        };
        sideBySide(QStringLiteral("window shown"), shownAt, ms);
        sideBySide(QStringLiteral("peak memory"), peak, mb);
    }
    for (const Book &b : books) {
        const Bench::Figures r = Bench::figures(settled[QStringLiteral("reader-") + b.key]);
        if (peer.isEmpty()) {
            table.row(QStringLiteral("Lexora Reader, %1: settled").arg(b.title), r, ms, QString(),
                      settledTarget(b, r.median, 0));
        } else {
            const Bench::Figures p = Bench::figures(settled[QStringLiteral("peer-") + b.key]);
            table.row(QStringLiteral("FBReader, %1: settled").arg(b.title), p, ms);
            table.row(QStringLiteral("Lexora Reader, %1: settled").arg(b.title), r, ms,
                      Table::ratio(r.median, p.median, QStringLiteral("FBReader")),
                      settledTarget(b, r.median, p.median));
        }
    }
    const double readerLine = Bench::figures(peak[QStringLiteral("reader-line")]).median;
    const double peerLine = peer.isEmpty() ? 0 : Bench::figures(peak[QStringLiteral("peer-line")]).median;
    for (const Book &b : books) {
        if (b.key == QLatin1String("line"))
            continue;
        const double r = Bench::figures(peak[QStringLiteral("reader-") + b.key]).median - readerLine;
        // Under 1.4 times the file's size, and no more than the peer's.
        const double fileMb = double(QFileInfo(b.path).size()) / (1024.0 * 1024.0);
        const double limit = fileMb * 1.4;
        if (peer.isEmpty()) {
            table.value(QStringLiteral("Lexora Reader, %1: extra memory").arg(b.title), r, mb, QString(),
                        Table::target(QStringLiteral("< %1 MB").arg(limit, 0, 'f', 1), r < limit));
        } else {
            const double p = Bench::figures(peak[QStringLiteral("peer-") + b.key]).median - peerLine;
            table.value(QStringLiteral("FBReader, %1: extra memory").arg(b.title), p, mb);
            table.value(QStringLiteral("Lexora Reader, %1: extra memory").arg(b.title), r, mb,
                        Table::ratio(r, p, QStringLiteral("FBReader")),
                        Table::target(QStringLiteral("< %1 MB, ≤ FBReader").arg(limit, 0, 'f', 1),
                                      r < limit && r <= p));
        }
    }
    return 0;
}
