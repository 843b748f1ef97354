// SPDX-License-Identifier: GPL-3.0-or-later
// The speaking character's contract, with a fake engine, the null audio output and a clock the
// test moves: requests run one at a time in order, every completion and event comes through the
// event loop, speech lasts as long as its audio by the clock, hiding ends with the Hide event.
#include "FakeSpeech.h"
#include "TestCharacters.h"

#include "speech/agent/AudioOutput.h"
#include "speech/agent/CharacterFile.h"
#include "speech/agent/SpeakingCharacter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using Requests = std::function<AgentRequestPtr(SpeakingCharacter &)>;
// Lets a function that makes a request serve as a column of the data-driven tests below.
Q_DECLARE_METATYPE(Requests)

class SpeakingCharacterTest : public QObject
{
    Q_OBJECT

private slots:
    // The definition is loaded once for every test from a character file written into the
    // temporary folder; each test still gets a fresh character in init.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_definition = CharacterFile::load(
            TestCharacters::write(m_dir.filePath(QStringLiteral("testy.acs")), TestCharacters::build()));
    }

    // Every test starts with a new clock and a new engine, so times and engine calls never carry
    // over. The character only sees time move when runFor moves the clock.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_engine = std::make_shared<FakeEngine>();
        m_character = std::make_unique<SpeakingCharacter>(QStringLiteral("testy"), m_definition, m_engine,
                                                          std::make_unique<NullAudioOutput>(), m_clock);
        m_completed.clear();
        m_events.clear();
        // Completions and Hide events go into the same list, so showAndHide can check that the
        // Hide event comes before the completion.
        connect(m_character.get(), &SpeakingCharacter::requestCompleted, this,
                [this](const AgentRequestPtr &r) {
                    m_completed.append(r);
                    m_events << QStringLiteral("complete");
                });
        connect(m_character.get(), &SpeakingCharacter::hidden, this,
                [this](short cause) { m_events << QStringLiteral("hidden %1").arg(cause); });
    }

    // Destroying the character here ends any request still running before the next test makes a
    // new one.
    void cleanup() { m_character.reset(); }

    void requestsRunInOrder()
    {
        SpeakingCharacter &c = *m_character;
        const AgentRequestPtr show = c.Show(false);
        const AgentRequestPtr read = c.Play(QStringLiteral("Read"));
        const AgentRequestPtr speak = c.Speak(QStringLiteral("\\spd=200\\one two"), QString());
        const AgentRequestPtr back = c.Play(QStringLiteral("ReadReturn"));
        QVERIFY(m_completed.isEmpty());
        QVERIFY(c.Visible() == false); // nothing has run inside the calls

        // Show lasts 300 ms. At 290 ms nothing is done; by 310 ms both Show and the looping Read,
        // which completes as soon as it starts, are done.
        runFor(290);
        QCOMPARE(m_completed.size(), 0); // still showing (300 ms)
        runFor(20);
        QCOMPARE(m_completed, (QVector<AgentRequestPtr>{show, read}));
        QCOMPARE(c.currentAnimation(), QStringLiteral("Read"));
        // The speech starts at about 300 ms and lasts 600 ms, so at 900 ms it is still going and
        // by 920 ms it has completed.
        runFor(590); // two words of 300 ms
        QCOMPARE(m_completed.size(), 2);
        runFor(20);
        QCOMPARE(m_completed.size(), 3);
        QCOMPARE(c.currentAnimation(), QStringLiteral("ReadReturn"));
        // ReadReturn plays for about 200 ms, and then the character falls back to Idle.
        runFor(210);
        QCOMPARE(m_completed, (QVector<AgentRequestPtr>{show, read, speak, back}));
        QCOMPARE(c.currentAnimation(), QStringLiteral("Idle"));
        // Only Speak reaches the engine; the animations never do.
        QCOMPARE(m_engine->calls.size(), 1);
    }

    // In each row, the request is one that completes without lasting: a fast Show, or something a
    // hidden character cannot carry out.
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

    // catchUp finds the completion due after the clock moves but only posts it. QTRY_COMPARE then
    // spins the event loop until the completion arrives, showing that it is never delivered from
    // inside catchUp.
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

    // 150 is the voice's own speed in these rows. A tag of 0, or one that is not a number, leaves
    // the speed at 150, and a malformed tag stays in the spoken text.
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
        // The balloon shows the same text the engine is given, without a valid tag.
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
        // The three words take 300 ms each, 900 ms in all. In "one two three" the second word
        // starts at 4 with length 3, and the third starts at 8.
        runFor(310);
        QCOMPARE(c.balloonWordStart(), 4);
        QCOMPARE(c.balloonWordLength(), 3);
        runFor(300);
        QCOMPARE(c.balloonWordStart(), 8);
        runFor(280);                      // 890 ms of 900
        QVERIFY(m_completed.size() == 1); // only the Show
        // By 910 ms the speech has completed and no mouth is shown (-1).
        runFor(20);
        QCOMPARE(m_completed.size(), 2);
        QCOMPARE(c.currentMouth(), -1);
    }

    // Both speeches are queued at once. The second must start at the exact time the first ended
    // and last 300'000 units for its one word, so no gap or overlap builds up.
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

    // Without audio the speech still lasts about 100 ms: nothing has completed at 90 ms, and it
    // has completed by 110 ms.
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
        // The animation is named in lower case and still behaves like Hide(), with the program as
        // the cause.
        QTest::newRow("Play(\"Hide\")")
            << Requests([](SpeakingCharacter &c) { return c.Play(QStringLiteral("hide")); })
            << QStringLiteral("hidden %1").arg(HiddenByProgram);
        QTest::newRow("Hide()") << Requests([](SpeakingCharacter &c) { return c.Hide(); })
                                << QStringLiteral("hidden %1").arg(HiddenByProgram);
        // A hide by the user makes no request, so the check on the last completion below is
        // skipped for this row.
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
        // The Hide event must come after the animation ends, not when it starts.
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

    // A looping animation completes as soon as it starts: two completions at 0 ms, with the fast
    // Show. It then keeps playing, so after 2 s the picture is no longer the opening frame.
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
        // The second Read completes without the animation going back to its first frame.
        runFor(10);
        QCOMPARE(m_completed.size(), 3);
        QVERIFY(c.currentImage() != openingPicture);
    }

    // Each row's call must throw at once. startError is handed to the fake engine and is empty for
    // rows where the engine works.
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

    // A refused call queues nothing, so even after 500 ms no completion arrives.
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

    // Destroying the character in the middle of speech must not deliver a completion later, even
    // after the event loop has run for 20 ms.
    void unloadWhileSpeaking()
    {
        m_character->Speak(QStringLiteral("one two three"), QString());
        runFor(100);
        m_character.reset();
        QTest::qWait(20);
        QVERIFY(m_completed.isEmpty());
    }

private:
    // Moves the clock on in small steps, letting the character and the event loop follow.
    void runFor(int ms)
    {
        // Moves the clock in steps of at most 10 ms; runFor(0) still makes one step of zero, so
        // work that is already due is found. catchUp and processEvents run twice per step because
        // catchUp only posts what is due. The second round lets the next queued request start
        // within the same step after the first round's completions are delivered.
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

    // Holds the character file written in initTestCase. It is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    CharacterDefinition m_definition;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeEngine> m_engine;
    // A unique pointer, so that cleanup and unloadWhileSpeaking can destroy the character at a
    // chosen moment.
    std::unique_ptr<SpeakingCharacter> m_character;
    QVector<AgentRequestPtr> m_completed;
    QStringList m_events;
};

QTEST_MAIN(SpeakingCharacterTest)
#include "SpeakingCharacterTest.moc"
