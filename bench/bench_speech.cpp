// SPDX-License-Identifier: GPL-3.0-or-later
// Speech timing with the real engine, and the default audio device or, when there is none, the null
// output paced by the clock (the table says which):
//  - from a speak call to its first audio sample, the character on screen and idle;
//  - the same after Show and Play("Read") from hidden, as Read From Caret does;
//  - the gap between one piece's last sample and the next piece's first, the next piece being
//    asked for only when the previous one completes, as the reading chain does;
//  - the same two through the main window: Read From Caret with the character hidden, and the gaps
//    of its reading chain, with the character the program ships;
//  - how long the character's animation stands still while a large book loads.
// Usage: bench_speech [runs] [BOOK]   (the book defaults to lesmis.txt in the books folder)
#include "BenchTable.h"

#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/ProcessMemory.h"
#include "contents/LexoraTreeView.h"
#include "speech/CharacterControl.h"
#include "speech/agent/agent/CharacterCollection.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/base/AgentClock.h"
#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/EspeakEngine.h"
#include "speech/agent/voice/VoiceModule.h"
#include "tests/support/BookFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using Bench::Table;

namespace {

const QStringList pieces = {
    QStringLiteral("\\spd=140\\it was the best of times"),
    QStringLiteral("\\spd=140\\  it was the worst of times"),
    QStringLiteral("\\spd=140\\  it was the age of wisdom"),
    QStringLiteral("\\spd=140\\  it was the age of foolishness"),
    QStringLiteral("\\spd=140\\  it was the epoch of belief"),
    QStringLiteral("\\spd=140\\  it was the epoch of incredulity"),
};

// A book of short sentences, so that the reading chain passes many pieces in little time.
const char *const shortBook =
    "CHAPTER I\n\nShe looked up. He was there. The night was cold. A dog barked.\n\n"
    "CHAPTER II\n\nThe door opened. Nobody came in. The wind was loud. She waited.\n\n"
    "CHAPTER III\n\nMorning came. The snow had stopped. They went out. It was over.\n";

// Sleeps in the event loop until done() or the timeout. A busy wait would take a core from the
// speech engine's thread on a small machine.
void waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake; // looks at done() now and then even when nothing else happens
    wake.start(10);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<SpeakingCharacter> makeCharacter(const CharacterDefinition &def,
                                                 const std::shared_ptr<EspeakEngine> &engine,
                                                 const std::shared_ptr<SteadyClock> &clock)
{
    return std::make_unique<SpeakingCharacter>(QStringLiteral("bench"), def, engine,
                                               std::make_unique<NullAudioOutput>(), clock);
}

struct ChainFigures {
    std::vector<double> firstAudioMs;
    std::vector<double> gapsMs;
    bool ran = false;
};

// Read From Caret in a main window that remembers the short book and the shipped character, with
// the standard services (real engine, default audio device or none) on a clock shared with us.
ChainFigures readThroughMainWindow(const QString &characterFile, int runs, int piecesPerRun)
{
    ChainFigures out;
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("short.txt"));
    {
        QFile f(book);
        if (!f.open(QIODevice::WriteOnly) || f.write(shortBook) < 0)
            return out;
    }
    TIniFile ini(dir.filePath(QStringLiteral("Lexora.ini")));
    ini.WriteText(QStringLiteral("Main"), QStringLiteral("FileName"), book);
    ini.WriteText(QStringLiteral("Main"), QStringLiteral("Puppet"), characterFile);
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());

    auto clock = std::make_shared<SteadyClock>();
    TAgent::setCharactersFactoryForTesting([clock](TAgent &agent) {
        AgentServices services = AgentServices::standard();
        services.clock = clock;
        return std::make_unique<CharacterCollection>(agent, std::move(services));
    });
    TMainForm form;
    TAgent::setCharactersFactoryForTesting({});
    Bench::showPainted(&form, form.lexoraMemo()->viewport());
    auto *character = qobject_cast<SpeakingCharacter *>(form.characterControl().Character());
    if (!form.characterControl().AgentReady() || !character)
        return out;

    qint64 clickedUs = -1;
    qint64 lastEndUs = -1;
    int started = 0;
    int ended = 0;
    QObject::connect(character, &SpeakingCharacter::speechStarted, [&](qint64 at) {
        if (clickedUs >= 0) {
            out.firstAudioMs.push_back(double(at - clickedUs) / 1000.0);
            clickedUs = -1;
        } else if (lastEndUs >= 0) {
            out.gapsMs.push_back(double(at - lastEndUs) / 1000.0);
        }
        ++started;
    });
    QObject::connect(character, &SpeakingCharacter::speechEnded, [&](qint64 at) {
        lastEndUs = at;
        ++ended;
    });
    // Give the start-up a moment to settle, as a reader would before the first command.
    waitFor([] { return false; }, 1000);
    int hides = 0;
    QObject::connect(form.agent(), &TAgent::Hide, [&] { ++hides; });
    for (int r = 0; r < runs; ++r) {
        if (character->Visible()) {
            // The agent's hide event ends a reading chain, so the next command waits until it has
            // been delivered, and then a little longer, as a reader would.
            const int hidesBefore = hides;
            form.HideMenuItemClick();
            waitFor([&] { return !character->Visible() && hides > hidesBefore; });
            waitFor([] { return false; }, 300);
        }
        form.lexoraMemo()->setSelStart(0);
        lastEndUs = -1;
        const int startedBefore = started;
        clickedUs = clock->nowUs();
        form.ReadFromCaretMenuItemClick();
        waitFor([&] { return started >= startedBefore + piecesPerRun; }, 120000);
        // Only the chain ends; the piece being spoken is heard to its end.
        form.PauseMenuItemClick();
        waitFor([&] { return ended >= started; });
    }
    form.HideMenuItemClick();
    waitFor([&] { return !character->Visible(); });
    out.ran = true;
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The allocator set up as main() sets it up for the program.
    ProcessMemory::useOneArena();
    QApplication app(argc, argv);
    // The engines measured directly and those of the standard services are one and the same.
    AgentServices::useLinkedVoiceModule(&linkedVoiceModule());
    const int runs = Bench::runs(argc, argv, 5);
    const QString charPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../data/characters/Lexi.acs");
    const CharacterDefinition def = CharacterFile::load(charPath);
    auto clock = std::make_shared<SteadyClock>();
    const bool audible = createAudioOutput(22050)->isAudible();
    Table table(QStringLiteral("Reading aloud (median of the samples)"));
    table.section(QStringLiteral("Reading aloud: real speech engine, %1")
                      .arg(audible
                               ? QStringLiteral("the default audio device")
                               : QStringLiteral("no audio device, so the null output paced by the clock")));

    const double engineMs = Bench::timeMs([] { EspeakEngine::shared()->ensureReady(); });
    auto engine = EspeakEngine::shared();
    table.value(QStringLiteral("engine start-up with warm-up"), engineMs, QStringLiteral("ms"));

    // Speak call to first sample, character idle on screen.
    {
        auto character = makeCharacter(def, engine, clock);
        character->Show(true);
        std::vector<double> latency;
        qint64 calledAt = 0;
        int completed = 0;
        QObject::connect(character.get(), &SpeakingCharacter::speechStarted,
                         [&](qint64 at) { latency.push_back(double(at - calledAt) / 1000.0); });
        QObject::connect(character.get(), &SpeakingCharacter::requestCompleted, [&] { ++completed; });
        waitFor([&] { return completed == 1; });
        for (int i = 0; i < 12; ++i) {
            calledAt = clock->nowUs();
            character->Speak(pieces.at(i % pieces.size()), QString());
            waitFor([&] { return completed == 2 + i; });
        }
        table.row(QStringLiteral("character alone: speak call to first sample (idle, shown)"),
                  Bench::figures(latency), QStringLiteral("ms"));
    }

    // Read From Caret from hidden: Show, Play("Read"), Speak.
    {
        std::vector<double> latency;
        for (int i = 0; i < runs; ++i) {
            auto character = makeCharacter(def, engine, clock);
            qint64 calledAt = clock->nowUs();
            bool started = false;
            QObject::connect(character.get(), &SpeakingCharacter::speechStarted, [&](qint64 at) {
                latency.push_back(double(at - calledAt) / 1000.0);
                started = true;
            });
            character->Show(false);
            character->Play(QStringLiteral("Read"));
            character->Speak(pieces.at(0), QString());
            waitFor([&] { return started; });
        }
        table.row(QStringLiteral("character alone: Show + Play(Read) + Speak from hidden"),
                  Bench::figures(latency), QStringLiteral("ms"),
                  QStringLiteral("Show animation %1 ms")
                      .arg(def.animation(QStringLiteral("Show"))->introUs() / 1000));
    }

    // The chain: the next piece is asked for when the previous one completes.
    {
        auto character = makeCharacter(def, engine, clock);
        character->Show(true);
        character->Play(QStringLiteral("Read"));
        std::vector<double> gaps;
        qint64 lastEnd = -1;
        int spoken = 0;
        AgentRequestPtr current;
        QObject::connect(character.get(), &SpeakingCharacter::speechEnded, [&](qint64 at) { lastEnd = at; });
        QObject::connect(character.get(), &SpeakingCharacter::speechStarted, [&](qint64 at) {
            if (lastEnd >= 0)
                gaps.push_back(double(at - lastEnd) / 1000.0);
        });
        QObject::connect(character.get(), &SpeakingCharacter::requestCompleted,
                         [&](const AgentRequestPtr &r) {
                             if (r == current && ++spoken < 12)
                                 current = character->Speak(pieces.at(spoken % pieces.size()), QString());
                         });
        current = character->Speak(pieces.at(0), QString());
        waitFor([&] { return spoken >= 12; }, 120000);
        table.row(QStringLiteral("character alone: gap between pieces"), Bench::figures(gaps),
                  QStringLiteral("ms"));
    }

    // The same through the main window: its command, its piece cutting and its chain.
    {
        const ChainFigures chain = readThroughMainWindow(charPath, runs, 6);
        if (!chain.ran) {
            table.note(QStringLiteral("main window: the shipped character did not load, not measured"));
        } else {
            const Bench::Figures first = Bench::figures(chain.firstAudioMs);
            const Bench::Figures gaps = Bench::figures(chain.gapsMs);
            table.row(QStringLiteral("Read From Caret to the first sample (character hidden)"), first,
                      QStringLiteral("ms"), QString(),
                      Table::target(QStringLiteral("< 150 ms"), first.median < 150));
            table.row(QStringLiteral("gap between pieces of the reading chain (%1 gaps)").arg(gaps.runs),
                      gaps, QStringLiteral("ms"), QString(),
                      Table::target(QStringLiteral("< 100 ms"), gaps.median < 100));
        }
    }

    // The character's frames are drawn on the GUI thread: while a large book loads there, they wait.
    QString book =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : Bench::booksDir() + QStringLiteral("/lesmis.txt");
    if (QFileInfo::exists(book)) {
        auto character = makeCharacter(def, engine, clock);
        character->Show(true);
        qint64 last = clock->nowUs();
        double longest = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock->nowUs();
            longest = std::max(longest, double(now - last) / 1000.0);
            last = now;
        });
        probe.start(5);
        TLexoraTreeView tree;
        TLexoraMemo memo;
        const auto wired = BookFixture::wireTree(&memo, &tree);
        memo.FileName = book;
        QTimer::singleShot(300, [&] { memo.LoadBook(); });
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() > 1500 && longest > 0; });
        table.value(QStringLiteral("animation stands still while %1 loads").arg(QFileInfo(book).fileName()),
                    longest, QStringLiteral("ms"),
                    QStringLiteral("frames due every %1 ms")
                        .arg(def.animation(def.idleAnimation)->frames.at(0).durationMs));
    } else {
        table.note(QStringLiteral("no book: the animation during a book load is not measured"));
    }
    // Leave without tearing the engine down: its shutdown inside libespeak-ng was once seen to hang,
    // and the figures are already out.
    std::fflush(stdout);
    std::_Exit(0);
}
