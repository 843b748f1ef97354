// SPDX-License-Identifier: GPL-3.0-or-later
// Reading aloud as a listener hears it: the program reads a book through the default audio device
// while the device's monitor is recorded (parec), and the recording is compared sample by sample
// with what the speech engine made. bench/sound.sh runs it against a private sound server whose
// null sink works at the engine's rate, so that nothing is resampled on the way and every sample
// the engine made must come back unchanged (only the fades at starts and ends are shaped).
//  - silences inserted into the speech: runs of exact zeros inside sound, in the recording beyond
//    those in the engine's own output, with two busy loops taking both cores;
//  - silence added between pieces that follow each other;
//  - Stop: the time from the command to silence, and the step into that silence;
//  - the first speech of a newly made audio output, heard whole;
//  - when a speech completes against when its last sample is heard;
//  - how often the process wakes, and the CPU it takes, at rest with a character loaded.
// Usage: bench_sound [seconds] [--idle]   (seconds of reading, default 180; --idle: no busy loops)
// Needs a sound server (PULSE_SERVER) and parec; bench/sound.sh provides both.
#include "BenchTable.h"

#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/ProcessMemory.h"
#include "speech/CharacterControl.h"
#include "speech/agent/agent/CharacterCollection.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/base/AgentClock.h"
#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/EspeakEngine.h"
#include "speech/agent/voice/VoiceModule.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Bench::Table;

namespace {

std::shared_ptr<SteadyClock> theClock = std::make_shared<SteadyClock>();

qint64 nowUs()
{
    return theClock->nowUs();
}

void waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(10);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void waitMs(int ms)
{
    waitFor([] { return false; }, ms);
}

// parec in a process of its own, read by a thread that notes when each block arrived.
class Recorder
{
public:
    bool start(int rate)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            const QByteArray rateArg = "--rate=" + QByteArray::number(rate);
            const QByteArray device = qEnvironmentVariableIsEmpty("LEXORA_BENCH_MONITOR")
                                          ? QByteArray("@DEFAULT_MONITOR@")
                                          : qgetenv("LEXORA_BENCH_MONITOR");
            execlp("parec", "parec", "--raw", "--format=s16le", "--channels=1", rateArg.constData(),
                   "--latency-msec=10", "-d", device.constData(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0)
            return false;
        m_fd = fds[0];
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    // The recording, and for each block the index after its last sample and when it arrived.
    QVector<qint16> samples;
    std::vector<std::pair<qint64, qint64>> arrivals;

    // When sample index arrived (microseconds on the shared clock); -1 if it never did.
    qint64 arrivalUs(qint64 index) const
    {
        const auto it =
            std::upper_bound(arrivals.begin(), arrivals.end(), index,
                             [](qint64 i, const std::pair<qint64, qint64> &a) { return i < a.first; });
        return it == arrivals.end() ? -1 : it->second;
    }
    // The first sample that arrived at or after atUs.
    qint64 indexAt(qint64 atUs) const
    {
        qint64 before = 0;
        for (const auto &a : arrivals) {
            if (a.second >= atUs)
                return before;
            before = a.first;
        }
        return before;
    }

private:
    void run()
    {
        QByteArray odd;
        char buffer[2048];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            const qint64 at = nowUs();
            odd.append(buffer, n);
            const qsizetype whole = odd.size() / 2;
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (qsizetype i = 0; i < whole; ++i)
                samples.append(qint16(quint16(quint8(odd[2 * i])) | (quint16(quint8(odd[2 * i + 1])) << 8)));
            odd.remove(0, whole * 2);
            arrivals.emplace_back(samples.size(), at);
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
};

// What the engine's audio looked like on its way to the device, piece by piece.
struct Piece {
    qint64 start = 0; // index into the engine stream
    qint64 end = 0;
    bool stopped = false;     // Stop came while it played
    bool freshOutput = false; // the first speech of a newly made output
    qint64 completedUs = -1;
};

struct StopMark {
    qint64 atUs = 0;
};

struct Capture {
    QVector<qint16> engine; // every sample the character's speech output took, before any shaping
    std::vector<Piece> pieces;
    std::vector<StopMark> stops;
    qint64 pieceStart = 0;
    bool nextFresh = false;

    void endPiece(bool stopped)
    {
        Piece p;
        p.start = pieceStart;
        p.end = engine.size();
        p.stopped = stopped;
        p.freshOutput = nextFresh;
        nextFresh = false;
        pieceStart = p.end;
        if (p.end > p.start)
            pieces.push_back(p);
    }
};

// Passes everything to the real output and keeps a copy of what it took.
class CapturingOutput : public AudioOutput
{
public:
    CapturingOutput(std::unique_ptr<AudioOutput> real, Capture &capture)
        : m_real(std::move(real)), m_capture(capture)
    {
    }
    qint64 write(const qint16 *samples, qint64 count) override
    {
        const qint64 taken = m_real->write(samples, count);
        if (taken > 0)
            m_capture.engine.append(QVector<qint16>(samples, samples + taken));
        return taken;
    }
    bool isAudible() const override { return m_real->isAudible(); }
    void stop() override
    {
        m_capture.stops.push_back({nowUs()});
        m_real->stop();
    }

private:
    std::unique_ptr<AudioOutput> m_real;
    Capture &m_capture;
};

// Wakes of the whole process (context switches of all its threads) and its CPU time.
struct ProcessLoad {
    qint64 switches = 0;
    double cpuSeconds = 0;
};

ProcessLoad processLoad()
{
    ProcessLoad load;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                load.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray s = stat.readAll();
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 13)
            load.cpuSeconds =
                double(f.at(11).toLongLong() + f.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return load;
}

// The comparison of the recording with the engine stream.
struct Findings {
    std::vector<double> insertedMs;  // silences inserted inside pieces
    std::vector<double> addedGapMs;  // silence added between pieces that follow each other
    std::vector<double> lostMs;      // samples of a piece (not stopped) never heard
    std::vector<double> freshLostMs; // the same for the first speech of a new output
    std::vector<double> earlyMs;     // completion before the last sample was heard
    std::vector<double> stopMs;      // Stop to silence
    std::vector<double> stopStep;    // the last sample before that silence
    int notFound = 0;
    int pieces = 0;
};

constexpr int windowSamples = 32;

qint64 findWindow(const QVector<qint16> &in, qint64 from, qint64 to, const qint16 *window, int length)
{
    to = qMin<qint64>(to, in.size());
    if (from >= to)
        return -1;
    const auto it = std::search(in.cbegin() + from, in.cbegin() + to, window, window + length);
    return it == in.cbegin() + to ? -1 : qint64(it - in.cbegin());
}

bool isSilent(const QVector<qint16> &r, qint64 at, qint64 length)
{
    if (at + length > r.size())
        return false;
    for (qint64 k = at; k < at + length; ++k)
        if (r[k] != 0)
            return false;
    return true;
}

Findings compare(const Capture &cap, const Recorder &rec, int rate)
{
    Findings f;
    const QVector<qint16> &e = cap.engine;
    const QVector<qint16> &r = rec.samples;
    const auto ms = [rate](qint64 samples) { return double(samples) * 1000.0 / rate; };
    const qint64 minRun = rate / 1000; // 1 ms
    qint64 cursor = 0;
    qint64 lastEndR = -1; // where the piece before ended in the recording, when it was heard whole
    for (size_t p = 0; p < cap.pieces.size(); ++p) {
        const Piece &piece = cap.pieces[p];
        ++f.pieces;
        // An anchor past the fade-in at its start: the first window well into its sound.
        qint64 first = piece.start;
        while (first < piece.end && e[first] == 0)
            ++first;
        qint64 anchor = first + rate / 50;
        while (anchor + windowSamples < piece.end &&
               std::count(e.cbegin() + anchor, e.cbegin() + anchor + windowSamples, qint16(0)) > 4)
            ++anchor;
        if (anchor + windowSamples >= piece.end) {
            lastEndR = -1;
            continue; // too short to find
        }
        const qint64 at =
            findWindow(r, cursor, cursor + qint64(rate) * 120, e.constData() + anchor, windowSamples);
        if (at < 0) {
            ++f.notFound;
            lastEndR = -1;
            continue;
        }
        if (lastEndR >= 0 && !piece.freshOutput) {
            const qint64 added = (at - lastEndR) - (anchor - piece.start);
            f.addedGapMs.push_back(ms(qMax<qint64>(0, added)));
        }
        qint64 i = at;
        qint64 j = anchor;
        bool whole = true;
        while (j < piece.end && i < r.size()) {
            if (r[i] == e[j]) {
                ++i;
                ++j;
                continue;
            }
            if (e[j] == 0) {
                // The engine is silent here but the recording is not: the rest was cut.
                break;
            }
            // Look for the engine's next samples further on in the recording: past a fade that
            // shaped some of them, if need be.
            qint64 look = -1;
            qint64 found = -1;
            for (const qint64 skip : {0, 128, 256, 512, 1024, 2048}) {
                qint64 at = j + skip;
                while (at + 16 < piece.end &&
                       std::count(e.cbegin() + at, e.cbegin() + at + 16, qint16(0)) > 2)
                    ++at;
                if (at + 16 > piece.end)
                    break;
                found = findWindow(r, i, i + (at - j) + qint64(rate) * 2, e.constData() + at, 16);
                if (found >= 0) {
                    look = at;
                    break;
                }
            }
            if (found < 0)
                break;
            // What the recording has instead of e[j..look): silence beyond that is inserted.
            qint64 zeros = 0;
            qint64 run = 0;
            for (qint64 k = i; k < found; ++k) {
                run = r[k] == 0 ? run + 1 : 0;
                zeros = qMax(zeros, run);
            }
            const qint64 extra = (found - i) - (look - j);
            if (zeros >= minRun && extra >= minRun)
                f.insertedMs.push_back(ms(extra));
            i = found;
            j = look;
        }
        if (j < piece.end) {
            whole = false;
            if (!piece.stopped)
                (piece.freshOutput ? f.freshLostMs : f.lostMs).push_back(ms(piece.end - j));
        } else if (piece.freshOutput) {
            f.freshLostMs.push_back(0);
        }
        cursor = i;
        lastEndR = whole && !piece.stopped ? i : -1;
        if (whole && !piece.stopped && piece.completedUs >= 0) {
            const qint64 heard = rec.arrivalUs(i - 1);
            if (heard >= 0)
                f.earlyMs.push_back(double(heard - piece.completedUs) / 1000.0);
        }
    }
    for (const StopMark &stop : cap.stops) {
        qint64 k = rec.indexAt(stop.atUs);
        const qint64 silence = rate / 50; // 20 ms of exact zeros
        while (k < r.size() && !isSilent(r, k, silence))
            ++k;
        if (k >= r.size())
            continue;
        const qint64 heardUs = rec.arrivalUs(k);
        f.stopMs.push_back(double(heardUs - stop.atUs) / 1000.0);
        f.stopStep.push_back(k > 0 ? std::abs(int(r[k - 1])) : 0);
    }
    return f;
}

// Runs of at least minLength exact zeros with sound (above 1,500) within 10 ms on both sides: the
// silences inside speech. The engine makes some of its own (stops before a consonant); a device that
// runs dry adds more.
int silencesInsideSound(const QVector<qint16> &a, int rate, qint64 minLength)
{
    const qint64 near = rate / 100;
    const auto loud = [&a](qint64 from, qint64 to) {
        from = qBound<qint64>(0, from, a.size());
        to = qBound<qint64>(0, to, a.size());
        for (qint64 k = from; k < to; ++k)
            if (std::abs(int(a[k])) > 1500)
                return true;
        return false;
    };
    int count = 0;
    for (qint64 i = 0; i < a.size();) {
        if (a[i] != 0) {
            ++i;
            continue;
        }
        qint64 j = i;
        while (j < a.size() && a[j] == 0)
            ++j;
        if (j - i >= minLength && loud(i - near, i) && loud(j, j + near))
            ++count;
        i = j;
    }
    return count;
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProcessMemory::useOneArena();
    QApplication app(argc, argv);
    // The engines measured directly and those of the standard services are one and the same.
    AgentServices::useLinkedVoiceModule(&linkedVoiceModule());
    int seconds = 180;
    bool busy = true;
    for (int a = 1; a < argc; ++a) {
        const QByteArray arg = argv[a];
        if (arg == "--idle")
            busy = false;
        else if (arg.toInt() > 0)
            seconds = arg.toInt();
    }
    Table table(QStringLiteral("Sound as heard"));
    const QString charPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../data/characters/Lexi.acs");
    // Alice: short sentences and dialogue, so that many pieces follow one another.
    const QString book = Bench::booksDir() + QStringLiteral("/alice.txt");
    auto engine = EspeakEngine::shared();
    engine->ensureReady();
    const int rate = engine->sampleRate();
    if (!createAudioOutput(rate)->isAudible()) {
        table.note(QStringLiteral("sound as heard: no sound server, not measured (see bench/sound.sh)"));
        std::fflush(stdout);
        std::_Exit(0);
    }

    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("Lexora.ini")));
    ini.WriteText(QStringLiteral("Main"), QStringLiteral("FileName"), book);
    ini.WriteText(QStringLiteral("Main"), QStringLiteral("Puppet"), charPath);
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());

    Capture capture;
    TAgent::setCharactersFactoryForTesting([&capture](TAgent &agent) {
        AgentServices services = AgentServices::standard();
        services.clock = theClock;
        services.audio = [&capture](int sampleRate) -> std::unique_ptr<AudioOutput> {
            return std::make_unique<CapturingOutput>(createAudioOutput(sampleRate), capture);
        };
        return std::make_unique<CharacterCollection>(agent, std::move(services));
    });
    auto form = std::make_unique<TMainForm>();
    TAgent::setCharactersFactoryForTesting({});
    Bench::showPainted(form.get(), form->lexoraMemo()->viewport());
    auto *character = qobject_cast<SpeakingCharacter *>(form->characterControl().Character());
    if (!form->characterControl().AgentReady() || !character) {
        table.note(QStringLiteral("sound as heard: the shipped character did not load, not measured"));
        std::fflush(stdout);
        std::_Exit(0);
    }
    // Frame sounds would mix into the recording; they are measured elsewhere.
    character->setSoundOutput(std::make_unique<NullAudioOutput>(), WaveSound::decodeAt);

    // At rest: the character loaded and hidden, nothing playing.
    waitMs(1500);
    const ProcessLoad restBefore = processLoad();
    QElapsedTimer restTimer;
    restTimer.start();
    waitMs(5000);
    const ProcessLoad restAfter = processLoad();
    const double restSeconds = double(restTimer.nsecsElapsed()) / 1e9;

    Recorder recorder;
    if (!recorder.start(rate)) {
        table.note(QStringLiteral("sound as heard: parec did not start, not measured"));
        std::fflush(stdout);
        std::_Exit(0);
    }
    std::vector<std::unique_ptr<QProcess>> loops;
    if (busy) {
        for (int k = 0; k < 2; ++k) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loop->waitForStarted();
            loops.push_back(std::move(loop));
        }
    }
    waitMs(1000);

    auto onEnded = [&capture, &character](qint64) {
        capture.endPiece(false);
        (void)character;
    };
    QMetaObject::Connection ended = QObject::connect(character, &SpeakingCharacter::speechEnded, onEnded);
    QMetaObject::Connection completed =
        QObject::connect(character, &SpeakingCharacter::requestCompleted, [&capture] {
            if (!capture.pieces.empty() && capture.pieces.back().completedUs < 0)
                capture.pieces.back().completedUs = nowUs();
        });

    // Read from a place in the story, with a Stop every half minute, at whatever point the speech
    // has reached, and Read From Caret again a moment later.
    form->lexoraMemo()->setSelStart(30000);
    QElapsedTimer reading;
    reading.start();
    form->ReadFromCaretMenuItemClick();
    int nextStop = 30;
    while (reading.elapsed() < qint64(seconds) * 1000) {
        waitMs(200);
        if (reading.elapsed() >= qint64(nextStop) * 1000 && reading.elapsed() < qint64(seconds - 5) * 1000) {
            nextStop += 30;
            QObject::disconnect(ended);
            form->stopReading();
            capture.endPiece(true);
            ended = QObject::connect(character, &SpeakingCharacter::speechEnded, onEnded);
            waitMs(1500);
            form->ReadFromCaretMenuItemClick();
        }
    }
    form->PauseMenuItemClick();
    const auto before = qsizetype(capture.pieces.size());
    waitFor([&] { return qsizetype(capture.pieces.size()) > before; }, 60000);
    QObject::disconnect(ended);
    QObject::disconnect(completed);
    waitMs(1000);

    // The first speech of a newly made output, as after Select Agent, a book switch or an early F5.
    const CharacterDefinition def = CharacterFile::load(charPath);
    for (int k = 0; k < 4; ++k) {
        capture.nextFresh = true;
        auto fresh = std::make_unique<SpeakingCharacter>(
            QStringLiteral("fresh"), def, engine,
            std::make_unique<CapturingOutput>(createAudioOutput(rate), capture), theClock);
        bool done = false;
        QObject::connect(fresh.get(), &SpeakingCharacter::speechEnded,
                         [&capture](qint64) { capture.endPiece(false); });
        QObject::connect(fresh.get(), &SpeakingCharacter::requestCompleted, [&] {
            if (!capture.pieces.empty())
                capture.pieces.back().completedUs = nowUs();
            done = true;
        });
        fresh->Speak(QStringLiteral("\\spd=140\\It was the best of times, it was the worst of times."),
                     QString());
        waitFor([&] { return done; });
        waitMs(1500);
    }
    waitMs(500);
    for (auto &loop : loops)
        loop->kill();
    for (auto &loop : loops)
        loop->waitForFinished();
    recorder.stop();

    const Findings f = compare(capture, recorder, rate);
    // For a closer look: LEXORA_BENCH_SOUND_DUMP=folder keeps the engine stream, the recording and
    // the pieces (start, end, stopped, fresh, completed) there.
    const QString dump = qEnvironmentVariable("LEXORA_BENCH_SOUND_DUMP");
    if (!dump.isEmpty()) {
        QFile e(dump + QStringLiteral("/engine.raw"));
        if (e.open(QIODevice::WriteOnly))
            e.write(reinterpret_cast<const char *>(capture.engine.constData()), capture.engine.size() * 2);
        QFile r(dump + QStringLiteral("/recording.raw"));
        if (r.open(QIODevice::WriteOnly))
            r.write(reinterpret_cast<const char *>(recorder.samples.constData()),
                    recorder.samples.size() * 2);
        QFile p(dump + QStringLiteral("/pieces.txt"));
        if (p.open(QIODevice::WriteOnly)) {
            for (const Piece &piece : capture.pieces)
                p.write(QByteArray::number(piece.start) + ' ' + QByteArray::number(piece.end) + ' ' +
                        QByteArray::number(piece.stopped) + ' ' + QByteArray::number(piece.freshOutput) +
                        ' ' + QByteArray::number(piece.completedUs) + '\n');
            for (const StopMark &stop : capture.stops)
                p.write("stop " + QByteArray::number(stop.atUs) + ' ' +
                        QByteArray::number(recorder.indexAt(stop.atUs)) + '\n');
        }
    }
    table.section(
        QStringLiteral("Sound as heard: %1 s of reading alice.txt aloud, %2, recorded from the sound server")
            .arg(seconds)
            .arg(busy ? QStringLiteral("two busy loops running") : QStringLiteral("machine at rest")));
    // Every sample the engine made reaches the recording once (less what Stop drops): a recording
    // with more silences inside sound than the engine's own output has had them inserted.
    const int made = silencesInsideSound(capture.engine, rate, rate / 1000);
    const int heard = silencesInsideSound(recorder.samples, rate, rate / 1000);
    table.value(QStringLiteral("silences of 1 ms or more inside sound: inserted (%1 pieces)").arg(f.pieces),
                double(qMax(0, heard - made)), QString(),
                QStringLiteral("%1 heard, %2 made").arg(heard).arg(made),
                Table::target(QStringLiteral("0"), heard <= made));
    table.row(QStringLiteral("silence added between pieces (%1 joins)").arg(f.addedGapMs.size()),
              Bench::figures(f.addedGapMs), QStringLiteral("ms"));
    table.row(QStringLiteral("first speech of a new output: audio not heard"), Bench::figures(f.freshLostMs),
              QStringLiteral("ms"), QString(),
              Table::target(QStringLiteral("0 ms"), maxOf(f.freshLostMs) == 0));
    table.row(QStringLiteral("speech heard to its last sample after its completion"),
              Bench::figures(f.earlyMs), QStringLiteral("ms"), QStringLiteral("recorder latency included"));
    table.row(QStringLiteral("Stop to silence (%1 stops)").arg(f.stopMs.size()), Bench::figures(f.stopMs),
              QStringLiteral("ms"), QStringLiteral("recorder latency included"),
              Table::target(QStringLiteral("< 100 ms"), maxOf(f.stopMs) < 100));
    table.row(QStringLiteral("step into the silence after Stop (sample value)"), Bench::figures(f.stopStep),
              QString());
    if (f.notFound > 0)
        table.note(QStringLiteral("%1 pieces not found in the recording").arg(f.notFound));
    table.value(QStringLiteral("wakes per second at rest (character loaded, hidden)"),
                double(restAfter.switches - restBefore.switches) / restSeconds, QString());
    table.value(QStringLiteral("CPU at rest"),
                100.0 * (restAfter.cpuSeconds - restBefore.cpuSeconds) / restSeconds, QStringLiteral("%"));
    std::fflush(stdout);
    std::_Exit(0);
}
