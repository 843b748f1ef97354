// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and peak memory, each program in a process of its own, started in turns:
//  - an empty window, the floor of any Qt program;
//  - a bare QPlainTextEdit that reads a book, converts it with QString::fromUtf8 and shows it;
//  - the reader, built as main() builds it, remembering a book (lesmis.txt with a bookmark file of
//    its chapters, or the 32 MB book made by repeating it), and remembering lesmis.txt and the
//    shipped character.
// Start-up is the time from starting the process to the end of the first paint of the window: the
// child stops the monotonic clock (shared by every process) once its text view has been painted
// and the paint handed to the window system. The reader paints its window first and its remembered
// book when that is in place; both times are taken, and how long its event loop stood still. Peak memory is
// the child's VmHWM once its event loop has settled after that first paint; the book's cost is what it needs
// above the empty window.
//
// Usage: bench_startup [runs]
#include "BenchTable.h"

#include "app/Lexora.h"
#include "app/Startup.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/ProcessMemory.h"
#include "contents/BookmarkFormat.h"
#include "contents/ChapterScan.h"
#include "tests/support/BookTextReference.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <map>

using Bench::Table;

namespace {

qint64 nanoseconds(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

qint64 monotonicNs()
{
    return nanoseconds(std::chrono::steady_clock::now());
}

// The main window's size at its first start: the empty window and the bare editor take it too, so
// that all three have window buffers of the same size.
const QSize WindowSize(812, 575);

// In the child: once painted has been painted, reports the time, lets the event loop settle (the
// reader centres its caret after the first paint), reports the peak memory and ends the process
// without tearing anything down.
[[noreturn]] void reportPaint(QWidget *window, QWidget *painted)
{
    Bench::showPainted(window, painted);
    const qint64 paintedNs = monotonicNs();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("painted_ns %lld hwm_kb %lld\n", qlonglong(paintedNs), qlonglong(Bench::peakRssKb()));
    std::fflush(stdout);
    std::_Exit(0);
}

int child(int argc, char **argv)
{
    const QByteArray mode = argv[2];
    // As main() does it, for the reader; the floors keep the allocator's defaults.
    if (mode == "reader")
        ProcessMemory::useOneArena();
    QApplication app(argc, argv);
    if (mode == "empty") {
        QWidget window;
        window.resize(WindowSize);
        reportPaint(&window, &window);
    }
    if (mode == "editor" && argc > 3) {
        QPlainTextEdit edit;
        edit.resize(WindowSize);
        {
            QFile file(QString::fromLocal8Bit(argv[3]));
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            edit.setPlainText(QString::fromUtf8(file.readAll()));
        }
        reportPaint(&edit, edit.viewport());
    }
    if (mode == "reader") {
        // As main() does it: the window comes up first, the remembered book follows.
        Startup::nameProgram();
        Startup::setUpApplication();
        ProgramWindows windows;
        TMainForm &form = windows.mainForm;
        bool bookDone = false;
        QObject::connect(&form, &TMainForm::rememberedBookOpened, [&bookDone] { bookDone = true; });
        // How long the event loop stood still (no paint, no move, no close) until the book showed.
        qint64 lastTickNs = monotonicNs();
        qint64 longestStallNs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = monotonicNs();
            longestStallNs = qMax(longestStallNs, now - lastTickNs);
            lastTickNs = now;
        });
        ticker.start(5);
        // The window's first paint comes inside the book's load, whose event loop runs until the
        // book is in place: the paint is timed where it is delivered.
        Bench::PaintWatch windowPaint(form.lexoraMemo()->viewport());
        form.show();
        windowPaint.wait();
        const qint64 windowNs = nanoseconds(windowPaint.paintedAt());
        while (!bookDone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        Bench::PaintWatch bookPaint(form.lexoraMemo()->viewport());
        form.lexoraMemo()->viewport()->update();
        bookPaint.wait();
        const qint64 bookNs = monotonicNs();
        ticker.stop();
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        std::printf("painted_ns %lld book_ns %lld stall_ns %lld hwm_kb %lld\n", qlonglong(windowNs),
                    qlonglong(bookNs), qlonglong(longestStallNs), qlonglong(Bench::peakRssKb()));
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 2;
}

struct Sample {
    double startMs = 0; // the window painted
    double bookMs = 0;  // the remembered book painted in it (the reader only)
    double stallMs = 0; // the longest the reader's event loop stood still until then
    double peakMb = 0;
};

// Starts this program as a child in the given mode and waits for its report.
Sample runChild(const QStringList &args, const QString &configHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 startNs = monotonicNs();
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    if (!process.waitForFinished(180000) || process.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        return {};
    }
    const QList<QByteArray> words = process.readAllStandardOutput().simplified().split(' ');
    Sample s;
    for (int i = 0; i + 1 < words.size(); i += 2) {
        if (words[i] == "painted_ns")
            s.startMs = double(words[i + 1].toLongLong() - startNs) / 1e6;
        else if (words[i] == "book_ns")
            s.bookMs = double(words[i + 1].toLongLong() - startNs) / 1e6;
        else if (words[i] == "stall_ns")
            s.stallMs = double(words[i + 1].toLongLong()) / 1e6;
        else if (words[i] == "hwm_kb")
            s.peakMb = words[i + 1].toDouble() / 1024.0;
    }
    return s;
}

// A settings folder whose Lexora.ini remembers book (at position) and character, as a close
// would have left it.
QString configFor(QTemporaryDir &dir, const QString &name, const QString &book, qint32 position,
                  const QString &character = {})
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    TIniFile ini(folder + QStringLiteral("/Lexora.ini"));
    if (!book.isEmpty()) {
        ini.WriteNumber(QStringLiteral("Main"), book, position);
        ini.WriteText(QStringLiteral("Main"), QStringLiteral("FileName"), book);
    }
    // Written even when empty: without a settings file the reader would load its own character.
    ini.WriteText(QStringLiteral("Main"), QStringLiteral("Puppet"), character);
    return folder;
}

// The real program, uninstrumented, on a real X server with no window manager (so that its window
// stands where its settings put it): the screen is watched where its text view will be, and the
// first paint is the first grab in which that square is no longer the black of the empty screen.
// Its peak memory is read from /proc once the paint has settled; then it is killed, so that it
// saves nothing.
Sample watchRealProgram(const QString &configHome)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Inside the text view of a window at its default place (41, 69) with the default left panel.
    const QRect probe(141, 219, 100, 100);
    const auto painted = [&] { return Bench::screenShows(screen, probe); };
    if (!screen || painted())
        return {};
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../LexoraReader"), {});
    bool seen = false;
    // A grab now and then: a stream of them would keep the X server from serving the program.
    while (!seen && t.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        QThread::msleep(3);
        seen = painted();
    }
    Sample s;
    if (seen) {
        s.startMs = Bench::elapsedMs(t);
        // The remembered book comes in after the window.
        QThread::msleep(1500);
        s.peakMb = double(Bench::peakRssKb(process.processId())) / 1024.0;
    }
    process.kill();
    process.waitForFinished();
    // The screen is black again before the next program starts.
    QThread::msleep(100);
    return s;
}

struct Subject {
    QString key;
    QStringList args;
    QString config;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return child(argc, argv);

    // On a real X server the real program is watched on the screen as well, which takes a GUI.
    const bool onX = qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb");
    std::unique_ptr<QCoreApplication> app(onX ? new QGuiApplication(argc, argv)
                                              : new QCoreApplication(argc, argv));
    const int runs = Bench::runs(argc, argv, 5);
    QTemporaryDir dir;
    const QByteArray bytes = Bench::lesmisBytes();
    if (bytes.isEmpty())
        return 1;
    const QString lesmis = dir.filePath(QStringLiteral("lesmis.txt"));
    const QString big = dir.filePath(QStringLiteral("lesmis10.txt"));
    for (const auto &[path, times] : {std::pair{lesmis, 1}, std::pair{big, 10}}) {
        QFile f(path);
        const QByteArray content = bytes.repeated(times);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return 1;
    }
    // lesmis.txt's bookmark file of its chapters, as its first open wrote it; the reader stopped
    // in the middle of the book.
    QString text = BookText::decode(bytes);
    BookTextReference::cutHeader(text);
    QVector<BookmarkFormat::Entry> chapters;
    for (qint32 p : ChapterScan::headings(text))
        chapters.append({0, QStringLiteral("CHAPTER %1").arg(chapters.size() + 1), p});
    {
        QFile f(BookText::bookmarkFileName(lesmis));
        const QByteArray bmk = BookmarkFormat::write(chapters, TextEncoding::Encoding::Utf8);
        if (!f.open(QIODevice::WriteOnly) || f.write(bmk) != bmk.size())
            return 1;
    }
    const qint32 middle = chapters.isEmpty() ? 1 : chapters.at(chapters.size() / 2).position;
    const QString character =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../data/characters/Lexi.acs");

    std::vector<Subject> subjects = {
        {QStringLiteral("empty"), {QStringLiteral("empty")}, configFor(dir, QStringLiteral("none"), {}, 0)},
        {QStringLiteral("editor"),
         {QStringLiteral("editor"), lesmis},
         configFor(dir, QStringLiteral("none"), {}, 0)},
        {QStringLiteral("reader"),
         {QStringLiteral("reader")},
         configFor(dir, QStringLiteral("lesmis"), lesmis, middle)},
        {QStringLiteral("readerCharacter"),
         {QStringLiteral("reader")},
         configFor(dir, QStringLiteral("character"), lesmis, middle, character)},
        {QStringLiteral("readerNoBook"),
         {QStringLiteral("reader")},
         configFor(dir, QStringLiteral("none"), {}, 0)},
        {QStringLiteral("editorBig"),
         {QStringLiteral("editor"), big},
         configFor(dir, QStringLiteral("none"), {}, 0)},
        {QStringLiteral("readerBig"),
         {QStringLiteral("reader")},
         configFor(dir, QStringLiteral("big"), big, 1)},
    };
    // A character that failed to load would ask its question in a modal box and never paint.
    const bool hasCharacter = QFile::exists(character);
    if (!hasCharacter)
        subjects.erase(subjects.begin() + 3);
    std::map<QString, std::vector<double>> startMs, bookMs, stallMs, peakMb;
    const QString lesmisConfig = subjects.at(2).config;
    for (int r = 0; r < runs; ++r) {
        for (const Subject &s : subjects) {
            const Sample sample = runChild(s.args, s.config);
            startMs[s.key].push_back(sample.startMs);
            bookMs[s.key].push_back(sample.bookMs);
            stallMs[s.key].push_back(sample.stallMs);
            peakMb[s.key].push_back(sample.peakMb);
        }
        if (onX) {
            const Sample sample = watchRealProgram(lesmisConfig);
            if (sample.startMs > 0) {
                startMs[QStringLiteral("real")].push_back(sample.startMs);
                peakMb[QStringLiteral("real")].push_back(sample.peakMb);
            }
        }
    }
    const auto start = [&](const QString &key) { return Bench::figures(startMs[key]); };
    // For the reader the start ends when its book is shown; for the floors, at their first paint.
    const auto shown = [&](const QString &key) { return Bench::figures(bookMs[key]); };
    const auto peak = [&](const QString &key) { return Bench::figures(peakMb[key]); };

    const Table table(QStringLiteral("Start-up and peak memory (median of %1 runs, QPA %2)")
                          .arg(runs)
                          .arg(qEnvironmentVariable("QT_QPA_PLATFORM")));
    const QString ms = QStringLiteral("ms");
    const QString mb = QStringLiteral("MB");
    table.section(QStringLiteral("Start-up: process start to the first painted window"));
    table.row(QStringLiteral("floor: an empty window"), start(QStringLiteral("empty")), ms);
    const Bench::Figures editor = start(QStringLiteral("editor"));
    table.row(QStringLiteral("floor: a bare QPlainTextEdit reading lesmis.txt"), editor, ms);
    const Bench::Figures reader = shown(QStringLiteral("reader"));
    table.row(QStringLiteral("Lexora Reader remembering lesmis.txt and its bookmarks"), reader, ms,
              Table::ratio(reader.median, editor.median, QStringLiteral("bare editor")));
    table.row(QStringLiteral("  its window painted, the book still to come"), start(QStringLiteral("reader")),
              ms);
    if (hasCharacter) {
        const Bench::Figures withCharacter = shown(QStringLiteral("readerCharacter"));
        table.row(QStringLiteral("the same, remembering the shipped character too"), withCharacter, ms,
                  Table::ratio(withCharacter.median, editor.median, QStringLiteral("bare editor")));
        table.row(QStringLiteral("  its window painted, the book and the character still to come"),
                  start(QStringLiteral("readerCharacter")), ms);
    }
    if (!startMs[QStringLiteral("real")].empty()) {
        const Bench::Figures real = start(QStringLiteral("real"));
        table.row(QStringLiteral("the real LexoraReader's window seen on the screen"), real, ms,
                  Table::ratio(real.median, editor.median, QStringLiteral("bare editor")));
    }
    table.row(QStringLiteral("Lexora Reader remembering no book"), start(QStringLiteral("readerNoBook")), ms);
    const Bench::Figures editorBig = start(QStringLiteral("editorBig"));
    table.row(QStringLiteral("floor: a bare QPlainTextEdit reading the 32 MB book"), editorBig, ms);
    const Bench::Figures readerBig = shown(QStringLiteral("readerBig"));
    table.row(QStringLiteral("Lexora Reader remembering the 32 MB book (no bookmarks)"), readerBig, ms,
              Table::ratio(readerBig.median, editorBig.median, QStringLiteral("bare editor")));
    const Bench::Figures bigWindow = start(QStringLiteral("readerBig"));
    table.row(QStringLiteral("  its window painted, the book still to come"), bigWindow, ms, {},
              Table::target(QStringLiteral("< 200 ms"), bigWindow.median < 200));
    table.row(QStringLiteral("  longest the window stood still meanwhile"),
              Bench::figures(stallMs[QStringLiteral("readerBig")]), ms);

    table.section(QStringLiteral("Peak memory (VmHWM) once the first paint has settled"));
    const Bench::Figures empty = peak(QStringLiteral("empty"));
    table.row(QStringLiteral("floor: an empty window"), empty, mb);
    table.row(QStringLiteral("Lexora Reader remembering no book"), peak(QStringLiteral("readerNoBook")), mb);
    for (const auto &[name, editorKey, readerKey] :
         {std::tuple{QStringLiteral("lesmis.txt"), QStringLiteral("editor"), QStringLiteral("reader")},
          std::tuple{QStringLiteral("the 32 MB book"), QStringLiteral("editorBig"),
                     QStringLiteral("readerBig")}}) {
        const Bench::Figures e = peak(editorKey);
        const Bench::Figures l = peak(readerKey);
        table.row(QStringLiteral("floor: a bare QPlainTextEdit holding %1").arg(name), e, mb);
        table.row(QStringLiteral("Lexora Reader with %1 loaded").arg(name), l, mb);
        const double editorAbove = e.median - empty.median;
        const double readerAbove = l.median - empty.median;
        table.value(QStringLiteral("  above the empty window: bare QPlainTextEdit"), editorAbove, mb);
        table.value(QStringLiteral("  above the empty window: Lexora Reader"), readerAbove, mb,
                    Table::ratio(readerAbove, editorAbove, QStringLiteral("bare editor")),
                    Table::target(QStringLiteral("≤ 1.3×"), readerAbove <= 1.3 * editorAbove));
        if (readerKey == QLatin1String("reader") && !peakMb[QStringLiteral("real")].empty()) {
            const Bench::Figures real = peak(QStringLiteral("real"));
            table.row(QStringLiteral("the real LexoraReader with lesmis.txt loaded"), real, mb);
            const double realAbove = real.median - empty.median;
            table.value(QStringLiteral("  above the empty window: the real LexoraReader"), realAbove, mb,
                        Table::ratio(realAbove, editorAbove, QStringLiteral("bare editor")),
                        Table::target(QStringLiteral("≤ 1.3×"), realAbove <= 1.3 * editorAbove));
        }
    }
    return 0;
}
