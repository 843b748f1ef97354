// SPDX-License-Identifier: GPL-3.0-or-later
// Speech timing with the real engine and no sound card (the null output, paced by the clock):
//  - from a speak call to its first audio sample, the character on screen and idle;
//  - the same after Show and Play("Read") from hidden, as Read From Caret does;
//  - the gap between one piece's last sample and the next piece's first, the next piece being
//    asked for only when the previous one completes, as the reading chain does;
//  - how long the character's animation stands still while a large book loads.
// Usage: SpeechBench [BOOK]   (the book defaults to lesmis.txt in LEXORA_BOOKS, if set)
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"
#include "speech/agent/AgentClock.h"
#include "speech/agent/AudioOutput.h"
#include "speech/agent/CharacterFile.h"
#include "speech/agent/EspeakEngine.h"
#include "speech/agent/SpeakingCharacter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

const QStringList pieces = {
    QStringLiteral("\\spd=140\\it was the best of times"),
    QStringLiteral("\\spd=140\\  it was the worst of times"),
    QStringLiteral("\\spd=140\\  it was the age of wisdom"),
    QStringLiteral("\\spd=140\\  it was the age of foolishness"),
    QStringLiteral("\\spd=140\\  it was the epoch of belief"),
    QStringLiteral("\\spd=140\\  it was the epoch of incredulity"),
};

struct Stats {
    QVector<double> ms;
    void add(double v) { ms.append(v); }
    QString text() const
    {
        if (ms.isEmpty())
            return QStringLiteral("no samples");
        QVector<double> s = ms;
        std::sort(s.begin(), s.end());
        return QStringLiteral("median %1 ms, max %2 ms (%3 samples)")
            .arg(s.at(s.size() / 2), 0, 'f', 2)
            .arg(s.constLast(), 0, 'f', 2)
            .arg(s.size());
    }
};

void waitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

std::unique_ptr<SpeakingCharacter> makeCharacter(const CharacterDefinition &def,
                                                 const std::shared_ptr<EspeakEngine> &engine,
                                                 const std::shared_ptr<SteadyClock> &clock)
{
    return std::make_unique<SpeakingCharacter>(QStringLiteral("bench"), def, engine,
                                               std::make_unique<NullAudioOutput>(), clock);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString charPath =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../data/characters/Lexi.acs");
    const CharacterDefinition def = CharacterFile::load(charPath);
    auto clock = std::make_shared<SteadyClock>();
    QElapsedTimer startUp;
    startUp.start();
    auto engine = EspeakEngine::shared();
    engine->ensureReady();
    std::printf("engine start-up (with warm-up): %.1f ms\n", double(startUp.nsecsElapsed()) / 1e6);

    // Speak call to first sample, character idle on screen.
    {
        auto character = makeCharacter(def, engine, clock);
        character->Show(true);
        Stats latency;
        qint64 calledAt = 0;
        int completed = 0;
        QObject::connect(character.get(), &SpeakingCharacter::speechStarted,
                         [&](qint64 at) { latency.add(double(at - calledAt) / 1000.0); });
        QObject::connect(character.get(), &SpeakingCharacter::requestCompleted, [&] { ++completed; });
        waitFor([&] { return completed == 1; });
        for (int i = 0; i < 12; ++i) {
            calledAt = clock->nowUs();
            character->Speak(pieces.at(i % pieces.size()), QString());
            waitFor([&] { return completed == 2 + i; });
        }
        std::printf("speak call -> first audio sample (visible, idle): %s\n", qPrintable(latency.text()));
    }

    // Read From Caret from hidden: Show, Play("Read"), Speak.
    {
        Stats latency;
        for (int i = 0; i < 3; ++i) {
            auto character = makeCharacter(def, engine, clock);
            qint64 calledAt = clock->nowUs();
            bool started = false;
            QObject::connect(character.get(), &SpeakingCharacter::speechStarted, [&](qint64 at) {
                latency.add(double(at - calledAt) / 1000.0);
                started = true;
            });
            character->Show(false);
            character->Play(QStringLiteral("Read"));
            character->Speak(pieces.at(0), QString());
            waitFor([&] { return started; });
        }
        std::printf("Show + Play(Read) + Speak from hidden -> first audio sample: %s (includes the %lld ms "
                    "Show animation)\n",
                    qPrintable(latency.text()), def.animation(QStringLiteral("Show"))->introUs() / 1000);
    }

    // The chain: the next piece is asked for when the previous one completes.
    {
        auto character = makeCharacter(def, engine, clock);
        character->Show(true);
        character->Play(QStringLiteral("Read"));
        Stats gaps;
        qint64 lastEnd = -1;
        int spoken = 0;
        AgentRequestPtr current;
        QObject::connect(character.get(), &SpeakingCharacter::speechEnded, [&](qint64 at) { lastEnd = at; });
        QObject::connect(character.get(), &SpeakingCharacter::speechStarted, [&](qint64 at) {
            if (lastEnd >= 0)
                gaps.add(double(at - lastEnd) / 1000.0);
        });
        QObject::connect(character.get(), &SpeakingCharacter::requestCompleted,
                         [&](const AgentRequestPtr &r) {
                             if (r == current && ++spoken < 12)
                                 current = character->Speak(pieces.at(spoken % pieces.size()), QString());
                         });
        current = character->Speak(pieces.at(0), QString());
        waitFor([&] { return spoken >= 12; }, 120000);
        std::printf("gap between pieces (last sample -> next first sample): %s\n", qPrintable(gaps.text()));
    }

    // The character's frames are drawn on the GUI thread: while a large book loads there, they wait.
    QString book = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (book.isEmpty() && !qEnvironmentVariableIsEmpty("LEXORA_BOOKS"))
        book = qEnvironmentVariable("LEXORA_BOOKS") + QStringLiteral("/lesmis.txt");
    if (!book.isEmpty() && QFileInfo::exists(book)) {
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
        memo.ContentsTree = &tree;
        memo.FileName = book;
        QTimer::singleShot(300, [&] { memo.LoadBook(); });
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() > 1500 && longest > 0; });
        std::printf("loading %s (%lld bytes) stops the animation for %.0f ms (frames are due every %d ms)\n",
                    qPrintable(QFileInfo(book).fileName()), QFileInfo(book).size(), longest,
                    def.animation(def.idleAnimation)->frames.at(0).durationMs);
    } else {
        std::printf("no book given: the animation during a book load is not measured\n");
    }
    return 0;
}
