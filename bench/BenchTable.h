// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every benchmark program shares: measuring in turns, the figures of several runs, the first
// paint of a window, the process's memory, and the one table they all print. The machines are
// shared and noisy, so a subject and the floors it is compared with are measured in turns within
// one run, and every figure is the median of several runs with the minimum and maximum beside it.
// The table is Markdown, so what bench/run.sh prints can go into the README as it is.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace Bench {

// The median, minimum and maximum of several runs.
struct Figures {
    double median = 0;
    double min = 0;
    double max = 0;
    int runs = 0;
};

inline Figures figures(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back(), int(samples.size())};
}

inline double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Milliseconds that work takes.
inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return elapsedMs(t);
}

// Gives the memory freed so far back to the system. A measurement that follows then pays for the
// fresh pages it writes, as a program does the first time it opens a book, whatever ran before it
// (a measurement that reused the pages of the one before would look several milliseconds faster).
inline void coldHeap()
{
    malloc_trim(0);
}

// Runs every measurement once per round, in turns, for the given number of rounds, each on a cold
// heap. Each measurement returns its own figure, so that it can leave its set-up out of the time.
inline std::vector<Figures> inTurns(int rounds, const std::vector<std::function<double()>> &measurements)
{
    std::vector<std::vector<double>> samples(measurements.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t m = 0; m < measurements.size(); ++m) {
            coldHeap();
            samples[m].push_back(measurements[m]());
        }
    }
    std::vector<Figures> out;
    for (auto &s : samples)
        out.push_back(figures(std::move(s)));
    return out;
}

// The number of runs: the first argument when it is a number, else the program's own default.
inline int runs(int argc, char **argv, int fallback)
{
    bool ok = false;
    const int fromArgs = argc > 1 ? QByteArray(argv[1]).toInt(&ok) : 0;
    return ok && fromArgs > 0 ? fromArgs : fallback;
}

// The folder of the real books.
inline QString booksDir()
{
    return qEnvironmentVariableIsEmpty("LEXORA_BOOKS") ? QStringLiteral(LEXORA_BOOKS_DIR)
                                                       : qEnvironmentVariable("LEXORA_BOOKS");
}

// The bytes of lesmis.txt, the book every large measure is made of; empty, with a message, when it
// cannot be read.
inline QByteArray lesmisBytes()
{
    QFile src(booksDir() + QStringLiteral("/lesmis.txt"));
    if (!src.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "lesmis.txt not found in %s\n", qPrintable(booksDir()));
        return {};
    }
    return src.readAll();
}

// A process's peak and present resident memory in kB, from /proc (0 where there is none): this
// process's, or that of process pid.
inline qint64 statusKb(const char *key, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
inline qint64 peakRssKb(qint64 pid = 0)
{
    return statusKb("VmHWM", pid);
}

// Whether most of area of the screen is no longer the black of an empty X screen: a window shows
// there. Grab it now and then only; a stream of grabs keeps the X server from serving the program.
inline bool screenShows(QScreen *screen, const QRect &area)
{
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            lit += (image.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    }
    return lit * 2 > image.width() * image.height();
}

// Watches one widget for its first paint event.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool painted() const { return m_painted; }
    // When the paint event was delivered, on the monotonic clock every process shares.
    std::chrono::steady_clock::time_point paintedAt() const { return m_paintedAt; }

    // Processes events until the widget has been painted and the paint has been handed to the
    // window system (widgets are painted and flushed in the same pass of the event loop). Gives up
    // after timeoutMs; returns whether the paint came.
    bool wait(int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_painted && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return m_painted;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_paintedAt = std::chrono::steady_clock::now();
        }
        return false;
    }

private:
    QWidget *m_widget;
    bool m_painted = false;
    std::chrono::steady_clock::time_point m_paintedAt;
};

// Shows window and returns once painted (window itself or one of its children) has been painted.
inline bool showPainted(QWidget *window, QWidget *painted)
{
    PaintWatch watch(painted);
    window->show();
    return watch.wait();
}

// The table: Markdown rows of what was measured, its median, minimum and maximum, its ratio to
// what it is compared with, and its target with whether it was met. Under bench/run.sh
// (LEXORA_BENCH_SUITE set) the header is printed once by the script.
class Table
{
public:
    explicit Table(const QString &title)
    {
        if (qEnvironmentVariableIsEmpty("LEXORA_BENCH_SUITE")) {
            std::printf("%s\n\n", qPrintable(title));
            std::printf("%s", qPrintable(header()));
        }
        std::fflush(stdout);
    }

    static QString header()
    {
        return line(QStringLiteral("Measure"), QStringLiteral("Median"), QStringLiteral("Min"),
                    QStringLiteral("Max"), QStringLiteral("Ratio"), QStringLiteral("Target")) +
               line(QStringLiteral("---"), QStringLiteral("---:"), QStringLiteral("---:"),
                    QStringLiteral("---:"), QStringLiteral("---"), QStringLiteral("---"));
    }

    void section(const QString &title) const
    {
        print(line(QStringLiteral("**%1**").arg(title), {}, {}, {}, {}, {}));
    }

    // A row of times (unit "ms" or "us") or sizes ("MB"); ratio and target as the caller words
    // them (see ratio() and target()).
    void row(const QString &what, const Figures &f, const QString &unit, const QString &ratio = {},
             const QString &target = {}) const
    {
        print(line(what, number(f.median, unit), number(f.min, unit), number(f.max, unit), ratio, target));
    }
    // A single figure (one measurement, or a derived one such as a difference).
    void value(const QString &what, double v, const QString &unit, const QString &ratio = {},
               const QString &target = {}) const
    {
        print(line(what, number(v, unit), {}, {}, ratio, target));
    }
    void note(const QString &what) const { print(line(what, {}, {}, {}, {}, {})); }

    static QString ratio(double subject, double floor, const QString &of)
    {
        if (floor <= 0)
            return QString();
        return QStringLiteral("%1× %2").arg(subject / floor, 0, 'f', 2).arg(of);
    }
    // "≤ 1.5×: met" and the like; met says whether the figure is within the limit.
    static QString target(const QString &limit, bool met)
    {
        return QStringLiteral("%1: %2").arg(limit,
                                            met ? QStringLiteral("met") : QStringLiteral("**missed**"));
    }

    static QString number(double v, const QString &unit)
    {
        const int decimals = v >= 100 ? 0 : v >= 10 ? 1 : v >= 1 ? 2 : 3;
        if (unit == QStringLiteral("×"))
            return unit + QString::number(v, 'f', 2);
        const QString u = unit == QLatin1String("us") ? QStringLiteral("µs") : unit;
        return QString::number(v, 'f', decimals) + QLatin1Char(' ') + u;
    }

private:
    static QString line(const QString &a, const QString &b, const QString &c, const QString &d,
                        const QString &e, const QString &f)
    {
        // Padded by hand: a chain of arg() would read "%" in a caption as a place for the next one.
        return QStringLiteral("| ") + a.leftJustified(58) + QStringLiteral(" | ") + b.rightJustified(10) +
               QStringLiteral(" | ") + c.rightJustified(10) + QStringLiteral(" | ") + d.rightJustified(10) +
               QStringLiteral(" | ") + e.leftJustified(26) + QStringLiteral(" | ") + f.leftJustified(16) +
               QStringLiteral(" |\n");
    }
    static void print(const QString &text)
    {
        std::fputs(text.toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
};

} // namespace Bench
