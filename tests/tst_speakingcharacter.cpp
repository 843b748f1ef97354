// SPDX-License-Identifier: GPL-3.0-or-later
// The speaking character's contract, with a fake engine, the null audio output and a clock the
// test moves: requests run one at a time in order, every completion and event comes through the
// event loop, speech lasts as long as its audio by the clock, hiding ends with the Hide event.
// Characters of version 2 files play their own animations (or what stands in for them), return
// animations and exit branches, speak in their own voice with their mouth overlays, and play their
// frame sounds.
#include "tests/support/AcsTestCharacters.h"
#include "tests/support/FakeAudioOutput.h"
#include "tests/support/FakeSpeech.h"
#include "tests/support/SoundWriter.h"
#include "tests/support/TestCharacters.h"

#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/SpeechPlayer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include <sndfile.h>

#include <cmath>

using Requests = std::function<AgentRequestPtr(SpeakingCharacter &)>;
Q_DECLARE_METATYPE(Requests)

namespace {
// Keeps every sample it is given.
class RecordingOutput : public AudioOutput
{
public:
    explicit RecordingOutput(std::shared_ptr<QVector<qint16>> into) : m_into(std::move(into)) {}
    qint64 write(const qint16 *samples, qint64 count) override
    {
        m_into->append(QVector<qint16>(samples, samples + count));
        return count;
    }
    bool isAudible() const override { return true; }

private:
    std::shared_ptr<QVector<qint16>> m_into;
};

// Notes each hand-over and each stop, in order.
class LoggingOutput : public NullAudioOutput
{
public:
    explicit LoggingOutput(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    qint64 write(const qint16 *, qint64 count) override
    {
        *m_log << QStringLiteral("write");
        return count;
    }
    void stop() override { *m_log << QStringLiteral("stop"); }

private:
    std::shared_ptr<QStringList> m_log;
};

// Counts the times it was told to drop what it holds.
class StopCountingOutput : public NullAudioOutput
{
public:
    explicit StopCountingOutput(std::shared_ptr<int> stops) : m_stops(std::move(stops)) {}
    void stop() override { ++*m_stops; }

private:
    std::shared_ptr<int> m_stops;
};

// A rest pose that loops between its first two frames and leaves through its last one, and a
// one-frame "Wave".
AcsTestWriter::Character exitingCharacter()
{
    using namespace AcsTestWriter;
    Character c = AcsTestCharacters::reader();
    Frame still;
    still.images = {{0, 0, 0}};
    Frame loopBack = still;
    loopBack.branches = {{0, 100}};
    Frame way = still;
    way.images = {{0, 2, 2}};
    const Frame wave = still;
    still.exitFrame = 3;
    loopBack.exitFrame = 3;
    c.animations = {{QStringLiteral("RestPose"), 1, QString(), {still, loopBack, still, way}},
                    {QStringLiteral("Wave"), 2, QString(), {wave}}};
    c.states.clear();
    return c;
}
} // namespace

class TestSpeakingCharacter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_definition = CharacterFile::load(
            TestCharacters::write(m_dir.filePath(QStringLiteral("testy.acs")), TestCharacters::build()));
    }

    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_engine = std::make_shared<FakeEngine>();
        useCharacter(m_definition);
    }

    void useCharacter(const CharacterDefinition &definition) { useCharacterWith(definition, nullptr); }

    void useCharacterWith(const CharacterDefinition &definition, AudioOutput *output)
    {
        m_character.reset();
        m_character = std::make_unique<SpeakingCharacter>(
            QStringLiteral("testy"), definition, m_engine,
            output ? std::unique_ptr<AudioOutput>(output) : std::make_unique<NullAudioOutput>(), m_clock);
        m_completed.clear();
        m_events.clear();
        connect(m_character.get(), &SpeakingCharacter::requestCompleted, this,
                [this](const AgentRequestPtr &r) {
                    m_completed.append(r);
                    m_events << QStringLiteral("complete");
                });
        connect(m_character.get(), &SpeakingCharacter::hidden, this,
                [this](short cause) { m_events << QStringLiteral("hidden %1").arg(cause); });
    }

    void cleanup() { m_character.reset(); }

    void requestsRunInOrder()
    {
        SpeakingCharacter &c = *m_character;
        const AgentRequestPtr show = c.Show(false);
        const AgentRequestPtr read = c.Play(QStringLiteral("Read"));
        const AgentRequestPtr speak = c.Speak(QStringLiteral("\\spd=200\\one two"), QString());
        const AgentRequestPtr back = c.Play(QStringLiteral("ReadReturn"));
        QVERIFY(m_completed.isEmpty());
        QCOMPARE(c.Visible(), false); // nothing has run inside the calls

        runFor(290);
        QCOMPARE(m_completed.size(), 0); // still showing (300 ms)
        runFor(20);
        QCOMPARE(m_completed, (QVector<AgentRequestPtr>{show, read}));
        QCOMPARE(c.currentAnimation(), QStringLiteral("Read"));
        runFor(590); // two words of 300 ms
        QCOMPARE(m_completed.size(), 2);
        runFor(20);
        QCOMPARE(m_completed.size(), 3);
        QCOMPARE(c.currentAnimation(), QStringLiteral("ReadReturn"));
        runFor(210);
        QCOMPARE(m_completed, (QVector<AgentRequestPtr>{show, read, speak, back}));
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
        QCOMPARE(m_engine->calls.size(), 1);
    }

    void completionComesThroughTheEventLoop_data()
    {
        QTest::addColumn<Requests>("request");
        QTest::newRow("show, fast") << Requests([](SpeakingCharacter &c) { return c.Show(true); });
        QTest::newRow("play while hidden")
            << Requests([](SpeakingCharacter &c) { return c.Play(QStringLiteral("Read")); });
        QTest::newRow("hide while hidden") << Requests([](SpeakingCharacter &c) { return c.Hide(); });
        QTest::newRow("speak while hidden")
            << Requests([](SpeakingCharacter &c) { return c.Speak(QStringLiteral("x"), QString()); });
    }

    void completionComesThroughTheEventLoop()
    {
        QFETCH(Requests, request);
        const AgentRequestPtr r = request(*m_character);
        QVERIFY(r);
        m_character->catchUp();
        m_clock->advanceMs(1000);
        m_character->catchUp(); // whatever is due is found here, but only posted
        QVERIFY(m_completed.isEmpty());
        QTRY_COMPARE(m_completed.size(), 1);
        QCOMPARE(m_completed.at(0), r);
    }

    void speedTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<int>("wordsPerMinute");
        QTest::newRow("the tag sets the speed and is not spoken") << "\\spd=250\\hello there"
                                                                  << "hello there" << 250;
        QTest::newRow("without a tag the voice's own speed") << "hello"
                                                             << "hello" << 150;
        QTest::newRow("a zero speed keeps the voice's own") << "\\spd=0\\hello"
                                                            << "hello" << 150;
        QTest::newRow("a malformed tag is spoken") << "\\spd=fast\\hello"
                                                   << "\\spd=fast\\hello" << 150;
    }

    void speedTag()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        QFETCH(int, wordsPerMinute);
        m_character->Speak(text, QString());
        runFor(10);
        QCOMPARE(m_engine->calls.size(), 1);
        QCOMPARE(m_engine->calls.at(0).text, spoken);
        QCOMPARE(m_engine->calls.at(0).voice.wordsPerMinute, wordsPerMinute);
        QCOMPARE(m_character->balloonText(), spoken);
    }

    void speechFollowsTheClock()
    {
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        runFor(10);
        c.Speak(QStringLiteral("one two three"), QString());
        runFor(0);
        QVERIFY(c.isBalloonVisible());
        QCOMPARE(c.balloonWordStart(), 0);
        QVERIFY(c.currentMouth() >= 0); // loud audio on a frame with a mouth
        runFor(310);
        QCOMPARE(c.balloonWordStart(), 4);
        QCOMPARE(c.balloonWordLength(), 3);
        runFor(300);
        QCOMPARE(c.balloonWordStart(), 8);
        runFor(280);                     // 890 ms of 900
        QCOMPARE(m_completed.size(), 1); // only the Show
        runFor(20);
        QCOMPARE(m_completed.size(), 2);
        QCOMPARE(c.currentMouth(), -1);
    }

    void balloonShowsTheBooksText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("balloon");
        QTest::addColumn<int>("secondWordStart"); // -1: words not marked
        QTest::newRow("capitals shown, the engine hears lower case, words marked")
            << "\\spd=140\\one TWO three"
            << "One TWO Three"
            << "one TWO three"
            << "One TWO Three" << 4;
        QTest::newRow("a heading shown as written, its spoken form longer: no word marked")
            << "\\spd=140\\Chapter 4"
            << "CHAPTER IV"
            << "Chapter 4"
            << "CHAPTER IV" << -1;
        QTest::newRow("nothing to show: the spoken text, words marked") << "\\spd=140\\one two three"
                                                                        << ""
                                                                        << "one two three"
                                                                        << "one two three" << 4;
    }
    void balloonShowsTheBooksText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, spoken);
        QFETCH(QString, balloon);
        QFETCH(int, secondWordStart);
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        runFor(10);
        c.speakShowing(text, shown);
        runFor(0);
        QCOMPARE(m_engine->calls.size(), 1);
        QCOMPARE(m_engine->calls.at(0).text, spoken);
        QCOMPARE(c.balloonText(), balloon);
        runFor(310);
        QCOMPARE(c.balloonWordStart(), secondWordStart);
    }

    void nextSpeechStartsWhereTheLastEnded()
    {
        QSignalSpy started(m_character.get(), &SpeakingCharacter::speechStarted);
        QSignalSpy ended(m_character.get(), &SpeakingCharacter::speechEnded);
        m_character->Speak(QStringLiteral("one"), QString());
        m_character->Speak(QStringLiteral("two"), QString());
        runFor(700);
        QCOMPARE(started.size(), 2);
        QCOMPARE(ended.size(), 2);
        QCOMPARE(started.at(1).at(0).toLongLong(), ended.at(0).at(0).toLongLong());
        QCOMPARE(ended.at(1).at(0).toLongLong() - started.at(1).at(0).toLongLong(), 300'000);
    }

    void speechWithoutAudioStillTakesAMoment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("engineError");
        QTest::newRow("a bare speed tag (an empty piece)") << "\\spd=140\\" << QString();
        QTest::newRow("the engine fails to speak") << "hello"
                                                   << "no voice";
    }

    void speechWithoutAudioStillTakesAMoment()
    {
        QFETCH(QString, text);
        QFETCH(QString, engineError);
        m_engine->speechError = engineError;
        const AgentRequestPtr r = m_character->Speak(text, QString());
        runFor(90);
        QVERIFY(m_completed.isEmpty());
        runFor(20);
        QCOMPARE(m_completed, QVector<AgentRequestPtr>{r});
    }

    void showAndHide_data()
    {
        QTest::addColumn<Requests>("hide");
        QTest::addColumn<QString>("hiddenEvent");
        QTest::newRow("Play(\"Hide\")")
            << Requests([](SpeakingCharacter &c) { return c.Play(QStringLiteral("hide")); })
            << QStringLiteral("hidden %1").arg(HiddenByProgram);
        QTest::newRow("Hide()") << Requests([](SpeakingCharacter &c) { return c.Hide(); })
                                << QStringLiteral("hidden %1").arg(HiddenByProgram);
        QTest::newRow("the user hides it") << Requests([](SpeakingCharacter &c) {
            c.hideByUser();
            return AgentRequestPtr();
        }) << QStringLiteral("hidden %1").arg(HiddenByUser);
    }

    void showAndHide()
    {
        QFETCH(Requests, hide);
        QFETCH(QString, hiddenEvent);
        SpeakingCharacter &c = *m_character;
        QSignalSpy shown(&c, &SpeakingCharacter::visibilityChanged);
        c.Show(false);
        runFor(0);
        QVERIFY(c.Visible());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Show"));
        runFor(310);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
        m_events.clear();

        const AgentRequestPtr r = hide(c);
        runFor(190); // the Hide animation lasts 200 ms
        QVERIFY(c.Visible());
        QVERIFY(m_events.isEmpty());
        runFor(20);
        QVERIFY(!c.Visible());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(1).at(0).toBool(), false);
        QCOMPARE(m_events, (QStringList{hiddenEvent, QStringLiteral("complete")}));
        if (r)
            QCOMPARE(m_completed.constLast(), r);

        // Hiding a hidden character completes without another Hide event.
        m_events.clear();
        c.Hide();
        runFor(10);
        QCOMPARE(m_events, QStringList{QStringLiteral("complete")});
    }

    void loopingAnimationBecomesThePose()
    {
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        const AgentRequestPtr read = c.Play(QStringLiteral("Read"));
        runFor(0);
        QCOMPARE(m_completed.size(), 2);
        QCOMPARE(m_completed.at(1), read);
        runFor(2000);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Read"));
        const int openingPicture = m_definition.animation(QStringLiteral("Read"))->frames.at(0).image;
        QVERIFY(c.currentImage() != openingPicture);
        // Reading again while reading does not open the book again.
        c.Play(QStringLiteral("Read"));
        runFor(10);
        QCOMPARE(m_completed.size(), 3);
        QVERIFY(c.currentImage() != openingPicture);
    }

    void refusedCalls_data()
    {
        QTest::addColumn<Requests>("call");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown animation")
            << Requests([](SpeakingCharacter &c) { return c.Play(QStringLiteral("Dance")); }) << QString()
            << "The character Testy has no animation \"Dance\"";
        QTest::newRow("a sound file to speak") << Requests([](SpeakingCharacter &c) {
            return c.Speak(QStringLiteral("hi"), QStringLiteral("hi.wav"));
        }) << QString() << "cannot play the sound file hi.wav";
        QTest::newRow("no speech engine")
            << Requests([](SpeakingCharacter &c) { return c.Speak(QStringLiteral("hi"), QString()); })
            << "No speech data"
            << "No speech data";
    }

    void refusedCalls()
    {
        QFETCH(Requests, call);
        QFETCH(QString, startError);
        QFETCH(QString, message);
        m_engine->startError = startError;
        try {
            call(*m_character);
            QFAIL("the call was accepted");
        } catch (const LexoraError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        runFor(500);
        QVERIFY(m_completed.isEmpty());
    }

    void genuineCharacterShowsReadsAndHides_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("showMs");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("animations by name; the return animation before Hide")
            << AcsTestWriter::build(AcsTestCharacters::reader()) << 420
            << QStringList{"Show", "Idle", "Read", "ReadReturn", "Hide"};
        QTest::newRow("animations known by their states")
            << AcsTestWriter::build(AcsTestCharacters::statesOnly()) << 420
            << QStringList{"OtherShow", "OtherIdle", "OtherSpeak", "OtherIdle", "OtherHide"};
        QTest::newRow("neither: it appears and disappears at once")
            << AcsTestWriter::build(AcsTestCharacters::bare()) << 0 << QStringList{"Wave"};
        AcsTestWriter::Character nothing = AcsTestCharacters::bare();
        nothing.animations[0].frames.clear();
        QTest::newRow("an animation without frames: nothing to show, nothing breaks")
            << AcsTestWriter::build(nothing) << 0 << QStringList{"Wave"};
    }

    void genuineCharacterShowsReadsAndHides()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, showMs);
        QFETCH(QStringList, played);
        useCharacter(
            CharacterFile::load(AcsTestCharacters::write(m_dir.filePath(QStringLiteral("g.acs")), file)));
        SpeakingCharacter &c = *m_character;
        QStringList seen;
        const auto watch = [&] {
            if (c.Visible() && (seen.isEmpty() || seen.constLast() != c.currentAnimation()))
                seen << c.currentAnimation();
        };
        c.Show(false);
        int ms = runUntil([&] { return m_completed.size() == 1; }, watch);
        QVERIFY2(ms >= showMs && ms <= showMs + 20, qPrintable(QString::number(ms)));
        c.Play(QStringLiteral("Read"));
        runUntil([&] { return m_completed.size() == 2; }, watch);
        runFor(500);
        watch();
        c.Play(QStringLiteral("Hide"));
        runUntil([&] { return m_events.contains(QStringLiteral("hidden %1").arg(HiddenByProgram)); }, watch);
        QCOMPARE(seen, played);
        QVERIFY(!c.Visible());
    }

    void returnAnimationWhenNothingElseComes()
    {
        useCharacter(CharacterFile::load(AcsTestCharacters::write(
            m_dir.filePath(QStringLiteral("r.acs")), AcsTestWriter::build(AcsTestCharacters::reader()))));
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        c.Play(QStringLiteral("Read"));
        // The rest pose leaves by its exit branches (two frames) before Read (two frames).
        runFor(390);
        QCOMPARE(m_completed.size(), 1);
        runFor(20);
        QCOMPARE(m_completed.size(), 2);
        // The last frame of Read stays on show: the character is reading.
        runFor(int(SpeakingCharacter::restDelayUs / 1000) - 100);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Read"));
        runFor(120);
        QCOMPARE(c.currentAnimation(), QStringLiteral("ReadReturn"));
        runFor(310);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
        // Asked for, the return animation plays once, at once.
        const AgentRequestPtr read = c.Play(QStringLiteral("Read"));
        runUntil([&] { return !m_completed.isEmpty() && m_completed.constLast() == read; }, [] {});
        const AgentRequestPtr back = c.Play(QStringLiteral("ReadReturn"));
        runFor(10);
        QCOMPARE(c.currentAnimation(), QStringLiteral("ReadReturn"));
        runFor(300);
        QCOMPARE(m_completed.constLast(), back);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
    }

    void exitBranchesLeadOutFirst()
    {
        const CharacterDefinition def = CharacterFile::load(AcsTestCharacters::write(
            m_dir.filePath(QStringLiteral("x.acs")), AcsTestWriter::build(exitingCharacter())));
        useCharacter(def);
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        runFor(150); // the rest pose loops between its first two frames
        QCOMPARE(c.currentFrame(), &def.animation(QStringLiteral("RestPose"))->frames.at(1));
        const AgentRequestPtr wave = c.Play(QStringLiteral("Wave"));
        runFor(0);
        QCOMPARE(c.currentAnimation(), QStringLiteral("RestPose"));
        QCOMPARE(c.currentImage(), def.animation(QStringLiteral("RestPose"))->frames.at(3).image);
        runFor(100);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Wave"));
        runFor(110);
        QCOMPARE(m_completed.constLast(), wave);
    }

    void speaksInTheCharactersVoice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("wordsPerMinute");
        QTest::newRow("the character's speed and pitch") << "one two" << 170;
        QTest::newRow("a speed tag still sets the speed") << "\\spd=200\\one two" << 200;
    }

    void speaksInTheCharactersVoice()
    {
        QFETCH(QString, text);
        QFETCH(int, wordsPerMinute);
        useCharacter(CharacterFile::load(AcsTestCharacters::write(
            m_dir.filePath(QStringLiteral("v.acs")), AcsTestWriter::build(AcsTestCharacters::reader()))));
        m_character->Speak(text, QString());
        runFor(10);
        QCOMPARE(m_engine->calls.size(), 1);
        QCOMPARE(m_engine->calls.at(0).text, QStringLiteral("one two"));
        QCOMPARE(m_engine->calls.at(0).voice.wordsPerMinute, wordsPerMinute);
        QCOMPARE(m_engine->calls.at(0).voice.pitchHz, 120);
    }

    void movesItsMouthWhileSpeaking()
    {
        const CharacterDefinition def = CharacterFile::load(AcsTestCharacters::write(
            m_dir.filePath(QStringLiteral("m.acs")), AcsTestWriter::build(AcsTestCharacters::reader())));
        useCharacter(def);
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        runFor(50);
        QVERIFY(!c.currentFrame()->hasMouth); // the rest pose has no mouth overlays
        c.Speak(QStringLiteral("one two three"), QString());
        // At rest, the character takes up its speaking animation, whose frame has the overlays,
        // once the rest pose has left by its exit branches.
        runFor(50);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
        runFor(200);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Speak"));
        QVERIFY(c.currentMouth() >= 0);
        const CharacterFrame &frame = *c.currentFrame();
        QVERIFY(def.artwork->picture(frame, c.currentMouth()) != def.artwork->picture(frame, -1));
        runFor(680);
        QCOMPARE(m_completed.size(), 2);
        QCOMPARE(c.currentMouth(), -1);
        // It keeps the pose for the next piece, and returns to rest when none comes.
        QCOMPARE(c.currentAnimation(), QStringLiteral("Speak"));
        runFor(int(SpeakingCharacter::restDelayUs / 1000) + 20);
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
    }

    void frameSoundsPlayWithTheirFrames()
    {
        useCharacter(CharacterFile::load(AcsTestCharacters::write(
            m_dir.filePath(QStringLiteral("s.acs")), AcsTestWriter::build(AcsTestCharacters::reader()))));
        auto heard = std::make_shared<QVector<qint16>>();
        m_character->setSoundOutput(std::make_unique<RecordingOutput>(heard), WaveSound::decodeAt);
        // Decoded in the background; the test's clock would not wait for it.
        QTRY_VERIFY(!m_character->isDecodingSounds());
        QSignalSpy started(m_character.get(), &SpeakingCharacter::soundStarted);
        m_character->Play(QStringLiteral("Show"));
        runFor(500);
        QVERIFY(heard->isEmpty()); // hidden, nothing plays
        m_character->Show(false);
        runFor(10);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toInt(), 0);
        runFor(1200);
        // One second of sound at the engine's 1000 samples a second; 0xC0 is well above the middle.
        QCOMPARE(heard->size(), 1000);
        QVERIFY(heard->at(500) > 10000);
    }

    void aNewFrameSoundCutsOffTheOneBefore()
    {
        useCharacter(CharacterFile::load(AcsTestCharacters::write(
            m_dir.filePath(QStringLiteral("s.acs")), AcsTestWriter::build(AcsTestCharacters::reader()))));
        auto log = std::make_shared<QStringList>();
        m_character->setSoundOutput(std::make_unique<LoggingOutput>(log), WaveSound::decodeAt);
        // Decoded in the background; the test's clock would not wait for it.
        QTRY_VERIFY(!m_character->isDecodingSounds());
        m_character->Show(false);
        runFor(200); // a second of sound, still being heard
        const qsizetype firstSound = log->lastIndexOf(QStringLiteral("write"));
        QVERIFY(firstSound >= 0);
        // Its sound comes after the first Show and the idle pose's way out, about 0.6 s in: the
        // first, a second long, is still being heard.
        m_character->Play(QStringLiteral("Show"));
        runFor(600);
        // The output fades out what is heard of the first, so the second starts from silence.
        const qsizetype stop = log->indexOf(QStringLiteral("stop"), firstSound);
        QVERIFY2(stop > firstSound, qPrintable(log->join(QLatin1Char(' '))));
        QVERIFY(log->indexOf(QStringLiteral("write"), stop) > stop);
    }

    void stopSpeakingSilencesAtOnceAndDropsTheSpeechesWaiting()
    {
        auto stops = std::make_shared<int>(0);
        m_character =
            std::make_unique<SpeakingCharacter>(QStringLiteral("testy"), m_definition, m_engine,
                                                std::make_unique<StopCountingOutput>(stops), m_clock);
        connect(m_character.get(), &SpeakingCharacter::requestCompleted, this,
                [this](const AgentRequestPtr &r) { m_completed.append(r); });
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        const AgentRequestPtr speaking = c.Speak(QStringLiteral("one two three four"), QString());
        const AgentRequestPtr waiting = c.Speak(QStringLiteral("five six"), QString());
        const AgentRequestPtr read = c.Play(QStringLiteral("Read"));
        runFor(400);
        QVERIFY(c.isBalloonVisible());
        m_completed.clear();

        c.StopSpeaking();
        QCOMPARE(*stops, 1);
        QVERIFY(!c.isBalloonVisible());
        QVERIFY(m_completed.isEmpty()); // completions come through the event loop
        runFor(10);
        QCOMPARE(m_completed.mid(0, 2), (QVector<AgentRequestPtr>{speaking, waiting}));
        QCOMPARE(m_engine->calls.size(), 1); // the waiting speech was never synthesised
        runFor(20);
        QVERIFY(m_completed.contains(read)); // animations go on

        // The next speech starts now, not where the stopped one would have ended (1.2 s in).
        const AgentRequestPtr next = c.Speak(QStringLiteral("seven"), QString());
        runFor(320);
        QVERIFY(m_completed.contains(next));
    }

    // Through an output that tells what it has played, a speech lasts until no more of it is left
    // to hear than the hand-over to the next piece needs, however late the output plays, and none
    // of it is thrown away.
    void speechCompletesWhenItHasBeenHeard_data()
    {
        QTest::addColumn<int>("silentForMs");    // the device plays nothing for this long
        QTest::addColumn<int>("samplesPer10Ms"); // then plays this many samples each 10 ms
        QTest::newRow("the first speech of a new output, which starts late") << 600 << 10;
        QTest::newRow("a device that falls behind the clock (a busy machine)") << 0 << 6;
        QTest::newRow("a device that keeps pace with the clock") << 0 << 10;
    }

    void speechCompletesWhenItHasBeenHeard()
    {
        QFETCH(int, silentForMs);
        QFETCH(int, samplesPer10Ms);
        auto device = std::make_shared<FakeAudioOutput::Record>();
        useCharacterWith(m_definition, new FakeAudioOutput(device));
        const AgentRequestPtr r = m_character->Speak(QStringLiteral("one two three"), QString());
        // 900 samples at 1000 a second; the lead is 150 of them.
        const qint64 lead = SpeechPlayer::handOverLeadUs / 1000;
        int ms = 0;
        int heardAllButTheLeadAt = -1;
        while (m_completed.isEmpty() && ms < 10000) {
            runFor(10);
            ms += 10;
            if (!m_completed.isEmpty())
                break;
            if (ms > silentForMs)
                FakeAudioOutput::play(*device, samplesPer10Ms);
            if (heardAllButTheLeadAt < 0 && device->heard >= 900 - lead)
                heardAllButTheLeadAt = ms;
        }
        QCOMPARE(m_completed, QVector<AgentRequestPtr>{r});
        QVERIFY(heardAllButTheLeadAt > 0);
        QVERIFY2(ms > heardAllButTheLeadAt - 10 && ms <= heardAllButTheLeadAt + 10,
                 qPrintable(
                     QStringLiteral("completed at %1 ms, heard at %2 ms").arg(ms).arg(heardAllButTheLeadAt)));
        QCOMPARE(device->taken.size(), 900);
        // Nothing is thrown away: the rest is heard after the completion.
        FakeAudioOutput::play(*device, 900);
        QCOMPARE(device->heard, 900);
        QCOMPARE(device->dropped, 0);
    }

    // A device that never plays what it was given does not hold reading up for good.
    void aStuckOutputDoesNotHoldTheSpeechForever()
    {
        auto device = std::make_shared<FakeAudioOutput::Record>();
        useCharacterWith(m_definition, new FakeAudioOutput(device));
        const AgentRequestPtr r = m_character->Speak(QStringLiteral("one two three"), QString());
        runFor(1500);
        QVERIFY(m_completed.isEmpty());
        runFor(int(SpeechPlayer::stuckUs / 1000));
        QCOMPARE(m_completed, QVector<AgentRequestPtr>{r});
    }

    // However the character is hidden, it falls silent at once, and the speeches it drops complete
    // only after the hide event, so that reading does not go on with a character still on screen.
    void hidingSilencesTheSpeechAtOnce_data() { showAndHide_data(); }

    void hidingSilencesTheSpeechAtOnce()
    {
        QFETCH(Requests, hide);
        QFETCH(QString, hiddenEvent);
        auto device = std::make_shared<FakeAudioOutput::Record>();
        useCharacterWith(m_definition, new FakeAudioOutput(device));
        SpeakingCharacter &c = *m_character;
        c.Show(true);
        const AgentRequestPtr speaking = c.Speak(QStringLiteral("one two three four"), QString());
        const AgentRequestPtr waiting = c.Speak(QStringLiteral("five six"), QString());
        for (int i = 0; i < 40; ++i) {
            runFor(10);
            FakeAudioOutput::play(*device, 10);
        }
        QVERIFY(c.isBalloonVisible());
        m_completed.clear();
        m_events.clear();

        const AgentRequestPtr r = hide(c);
        QCOMPARE(device->stops, 1); // inside the call, not when the piece would have ended
        QCOMPARE(device->dropped, 1200 - 400);
        QVERIFY(!c.isBalloonVisible());
        runFor(250); // the Hide animation lasts 200 ms
        QVERIFY(!c.Visible());
        QCOMPARE(m_engine->calls.size(), 1); // the waiting speech was never synthesised
        QCOMPARE(m_events, (QStringList{hiddenEvent, QStringLiteral("complete"), QStringLiteral("complete"),
                                        QStringLiteral("complete")}));
        QCOMPARE(m_completed.mid(0, 2), (QVector<AgentRequestPtr>{speaking, waiting}));
        if (r)
            QCOMPARE(m_completed.constLast(), r);
    }

    // A character with nothing to do, shown or not, has no timer running: nothing wakes the
    // program at rest.
    void nothingWakesACharacterAtRest()
    {
        SpeakingCharacter &c = *m_character;
        runFor(10);
        QVERIFY(!c.hasTimerRunning());
        c.Show(true);
        c.Speak(QStringLiteral("one"), QString());
        runFor(400);
        QVERIFY(c.hasTimerRunning()); // the balloon lingers after the speech
        c.Hide();
        runFor(300);
        QVERIFY(!c.Visible());
        QVERIFY(!c.hasTimerRunning());
    }

    void compressedFrameSoundsPlay_data()
    {
        QTest::addColumn<int>("coding");
        QTest::newRow("Microsoft ADPCM") << int(SF_FORMAT_MS_ADPCM);
        QTest::newRow("IMA ADPCM") << int(SF_FORMAT_IMA_ADPCM);
    }

    // Characters made for the old agent platform mostly carry their frame sounds so.
    void compressedFrameSoundsPlay()
    {
        QFETCH(int, coding);
        QVector<qint16> tone;
        for (int i = 0; i < 8000; ++i)
            tone.append(qint16(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / 8000.0))));
        AcsTestWriter::Character c = AcsTestCharacters::reader();
        c.sounds[0] = SoundWriter::wave(tone, 1, 8000, coding);
        useCharacter(CharacterFile::load(
            AcsTestCharacters::write(m_dir.filePath(QStringLiteral("adpcm.acs")), AcsTestWriter::build(c))));
        auto heard = std::make_shared<QVector<qint16>>();
        m_character->setSoundOutput(std::make_unique<RecordingOutput>(heard), WaveSound::decodeAt);
        // Decoded in the background; the test's clock would not wait for it.
        QTRY_VERIFY(!m_character->isDecodingSounds());
        m_character->Show(false);
        runFor(1300);
        // A second of it at the engine's 1000 samples a second, loud.
        QVERIFY2(qAbs(heard->size() - 1000) <= 10, qPrintable(QString::number(heard->size())));
        int loudest = 0;
        for (qint16 s : std::as_const(*heard))
            loudest = qMax(loudest, qAbs(int(s)));
        QVERIFY2(loudest > 8000, qPrintable(QString::number(loudest)));
    }

    void unloadWhileSpeaking()
    {
        m_character->Speak(QStringLiteral("one two three"), QString());
        runFor(100);
        m_character.reset();
        QTest::qWait(20);
        QVERIFY(m_completed.isEmpty());
    }

private:
    // Runs in steps of 10 ms until done() holds (at most 10 s), calling watch() after each step;
    // returns the milliseconds it took.
    int runUntil(const std::function<bool()> &done, const std::function<void()> &watch)
    {
        int ms = 0;
        watch();
        while (!done() && ms < 10000) {
            runFor(10);
            ms += 10;
            watch();
        }
        return ms;
    }

    // Moves the clock on in small steps, letting the character and the event loop follow.
    void runFor(int ms)
    {
        int left = ms;
        do {
            const int step = qMin(left, 10);
            m_clock->advanceMs(step);
            left -= step;
            m_character->catchUp();
            QCoreApplication::processEvents();
            m_character->catchUp();
            QCoreApplication::processEvents();
        } while (left > 0);
    }

    QTemporaryDir m_dir;
    CharacterDefinition m_definition;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeEngine> m_engine;
    std::unique_ptr<SpeakingCharacter> m_character;
    QVector<AgentRequestPtr> m_completed;
    QStringList m_events;
};

QTEST_MAIN(TestSpeakingCharacter)
#include "tst_speakingcharacter.moc"
