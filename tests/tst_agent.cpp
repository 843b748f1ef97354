// SPDX-License-Identifier: GPL-3.0-or-later
// The agent control and its character collection: connecting on demand, loading and unloading by
// identifier, events passed on through the event loop, and the character's window on the desktop.
#include "tests/support/AcsTestCharacters.h"
#include "tests/support/FakeSpeech.h"
#include "tests/support/TestCharacters.h"

#include "common/LexoraError.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/screen/CharacterWindow.h"
#include "speech/agent/screen/WordBalloon.h"
#include "speech/agent/voice/AudioOutput.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Tests TAgent over a fake speech engine, a fake clock and null audio outputs, with a fresh agent
// built in init and dropped in cleanup. initTestCase writes one test character file into a
// temporary directory, and its path serves as both identifier and file in each load. The tests
// drive the character collection through Load, Character and Unload, and they watch the agent's
// signals with QSignalSpy. They find the character's window among the top-level widgets to check
// its flags, mask, balloon and mouse handling. Expected failures must be a LexoraError whose
// message holds a given phrase.
class TestAgent : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; the written file lasts as long as m_dir, which lives with the
    // test object.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = TestCharacters::write(m_dir.filePath(QStringLiteral("testy.acs")), TestCharacters::build());
    }

    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_engine = std::make_shared<FakeEngine>();
        AgentServices services;
        // The factory hands out the shared fake, so a test can set startError or samplesPerWord on
        // m_engine before a load starts the engine.
        services.engine = [this] { return m_engine; };
        m_outputs = 0;
        // Counts each audio output the agent asks for; m_outputs is zeroed just above so the count
        // covers only this test's agent.
        services.audio = [this](int) {
            ++m_outputs;
            return std::make_unique<NullAudioOutput>();
        };
        // The clock is shared with the test, so advanceMs moves the agent's animations forward
        // without real waiting.
        services.clock = m_clock;
        m_agent = std::make_unique<TAgent>(services, nullptr);
    }

    void cleanup() { m_agent.reset(); }

    void loadsByIdentifier()
    {
        TAgent &agent = *m_agent;
        // The spy is made before Load, so a completion delivered later through the event loop is
        // still caught.
        QSignalSpy completed(&agent, &TAgent::RequestComplete);
        QVERIFY(!agent.Connected());
        const AgentRequestPtr load = agent.Characters().Load(m_path, m_path);
        // Load connects the agent itself when it was not connected.
        QVERIFY(agent.Connected()); // on demand
        // Nothing is emitted inside Load; the completion arrives only once the event loop runs,
        // which QTRY_COMPARE lets it do.
        QCOMPARE(completed.size(), 0);
        QTRY_COMPARE(completed.size(), 1);
        // The signal's first argument is the very request object that Load returned.
        QCOMPARE(completed.at(0).at(0).value<AgentRequestPtr>(), load);

        // A QPointer turns null when the character object is destroyed, which is how the Unload
        // below is seen to delete it.
        QPointer<AgentCharacter> character = agent.Characters().Character(m_path);
        QVERIFY(character);
        QVERIFY(!character->Visible()); // loading does not show it
        expectFailure([&] { agent.Characters().Load(m_path, m_path); }, "is already loaded");
        expectFailure([&] { agent.Characters().Character(QStringLiteral("other")); }, "other is not loaded");
        // Unloading an identifier that was never loaded returns quietly, unlike Character, which
        // throws.
        agent.Characters().Unload(QStringLiteral("other")); // nothing to do, no failure
        agent.Characters().Unload(m_path);
        QVERIFY(!character);
        expectFailure([&] { agent.Characters().Character(m_path); }, "is not loaded");
        // Loaded again under the same identifier after the unload.
        agent.Characters().Load(m_path, m_path);
        QVERIFY(agent.Characters().Character(m_path));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("engineError");
        QTest::addColumn<QString>("message");
        // An empty engineError leaves the fake engine able to start, so only the file decides the
        // failure.
        QTest::newRow("missing character file") << "missing.acs" << QString() << "does not exist";
        QTest::newRow("no speech engine") << "testy.acs"
                                          << "The speech engine could not start"
                                          << "could not start";
        // An empty file column becomes a null key below rather than a path into the temporary
        // directory.
        QTest::newRow("no file given") << "" << QString() << "No character file";
    }

    void loadFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, engineError);
        QFETCH(QString, message);
        m_engine->startError = engineError;
        // Example: "missing.acs" gives a path in m_dir that does not exist, while "" gives a null
        // QString, which reaches the "No character file" case.
        const QString key = file.isEmpty() ? QString() : m_dir.filePath(file);
        expectFailure([&] { m_agent->Characters().Load(QStringLiteral("id"), key); }, message);
        // After each failure nothing is left loaded under "id".
        expectFailure([&] { m_agent->Characters().Character(QStringLiteral("id")); }, "is not loaded");
    }

    void disconnectingShutsDown()
    {
        QSignalSpy shutdown(m_agent.get(), &TAgent::Shutdown);
        m_agent->Characters().Load(m_path, m_path);
        QPointer<AgentCharacter> character = m_agent->Characters().Character(m_path);
        // Disconnecting destroys the character at once, so the QPointer is already null on the
        // next line.
        m_agent->setConnected(false);
        QVERIFY(!character);
        // Shutdown is not emitted inside setConnected; it comes later through the event loop.
        QCOMPARE(shutdown.size(), 0);
        QTRY_COMPARE(shutdown.size(), 1);
    }

    void windowStaysOutOfTheWay()
    {
        SpeakingCharacter &c = load();
        c.Show(true);
        CharacterWindow *window = windowOf();
        // Show only asks for the window; it becomes visible after the event loop runs.
        QTRY_VERIFY(window->isVisible());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::Tool));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(window->size(), TestCharacters::size);
        // Shaped to the round figure: the corners are outside.
        QVERIFY(!window->mask().isEmpty());
        // The point (16, 20) is the same point the click test presses, so those presses land on
        // the figure and not on a cut-away corner.
        QVERIFY(!window->mask().contains(QPoint(0, 0)));
        QVERIFY(window->mask().contains(QPoint(16, 20)));
        // (The offscreen platform activates every window it shows, so whether the focus stays in the
        // main window is seen only on a real X server, by the whole-program test.)
    }

    void clicks_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("moveBy");
        // Otherwise the number is the button the Click signal reports: 1 for left, 2 for right.
        QTest::addColumn<int>("reported"); // 0: no click
        QTest::newRow("right click reports button 2") << Qt::RightButton << QPoint() << 2;
        QTest::newRow("left click reports button 1") << Qt::LeftButton << QPoint() << 1;
        QTest::newRow("left drag moves the character and is no click")
            << Qt::LeftButton << QPoint(40, 25) << 0;
    }

    void clicks()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, moveBy);
        QFETCH(int, reported);
        SpeakingCharacter &c = load();
        c.setAutoPopupMenu(false);
        c.Show(true);
        CharacterWindow *window = windowOf();
        QTRY_VERIFY(window->isVisible());
        const QPoint start = window->pos();
        QSignalSpy clicked(m_agent.get(), &TAgent::Click);

        // Local (16, 20) lies inside the window's mask, as windowStaysOutOfTheWay checks.
        const QPoint local(16, 20);
        const QPoint global = window->mapToGlobal(local);
        // The press carries the button both as the changed button and among the held buttons; the
        // release carries it as changed with none held, as a real release does.
        sendMouse(window, QEvent::MouseButtonPress, global, button, button);
        if (!moveBy.isNull()) {
            // A drag is sent as two moves, first halfway and then to the full offset, with the
            // button still held.
            sendMouse(window, QEvent::MouseMove, global + moveBy / 2, Qt::NoButton, button);
            sendMouse(window, QEvent::MouseMove, global + moveBy, Qt::NoButton, button);
        }
        sendMouse(window, QEvent::MouseButtonRelease, global + moveBy, button, Qt::NoButton);

        // Checked without waiting, so the Click signal is emitted synchronously while the release
        // is handled.
        QCOMPARE(clicked.size(), reported ? 1 : 0);
        if (reported) {
            const QList<QVariant> args = clicked.at(0);
            // Arguments: 0 is the identifier, 1 the button number, 3 and 4 the global press
            // position as shorts; argument 2 is not checked.
            QCOMPARE(args.at(0).toString(), m_path);
            QCOMPARE(args.at(1).value<short>(), short(reported));
            QCOMPARE(args.at(3).value<short>(), short(global.x()));
            QCOMPARE(args.at(4).value<short>(), short(global.y()));
            QCOMPARE(window->pos(), start);
        } else {
            // A drag moves the window by exactly the mouse's offset, e.g. start + (40, 25), and
            // reports no click.
            QCOMPARE(window->pos(), start + moveBy);
        }
    }

    void hidingReportsTheHideEvent()
    {
        SpeakingCharacter &c = load();
        QSignalSpy hidden(m_agent.get(), &TAgent::Hide);
        c.Show(true);
        QTRY_VERIFY(windowOf()->isVisible());
        c.Play(QStringLiteral("Hide"));
        QTRY_COMPARE(c.currentAnimation(), QStringLiteral("Hide"));
        // The fake clock is moved on 250 ms so that the Hide animation can run to its end and the
        // character becomes hidden.
        m_clock->advanceMs(250);
        QTRY_VERIFY(!c.Visible());
        QVERIFY(!windowOf()->isVisible());
        QTRY_COMPARE(hidden.size(), 1);
        QCOMPARE(hidden.at(0).at(0).toString(), m_path);
        // The second argument is the cause of hiding, here HiddenByProgram because the program
        // played Hide.
        QCOMPARE(hidden.at(0).at(1).value<short>(), short(HiddenByProgram));
    }

    // The balloon shows the book's own letters, whatever the script.
    void balloonShowsTheWordsSpoken_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::newRow("English") << QStringLiteral("hello wide world");
        QTest::newRow("Cyrillic") << QStringLiteral("Глава первая, ёж и щука");
        QTest::newRow("Greek") << QStringLiteral("Ήταν μια ζεστή νύχτα");
        QTest::newRow("Chinese") << QStringLiteral("那是一个温暖的夜晚");
    }
    void balloonShowsTheWordsSpoken()
    {
        QFETCH(QString, spoken);
        SpeakingCharacter &c = load();
        c.Show(true);
        c.Speak(QStringLiteral("\\spd=140\\") + spoken, QString());
        WordBalloon *balloon = windowOf()->balloon();
        QTRY_VERIFY(balloon->isVisible());
        QCOMPARE(balloon->shownText(), spoken);
        // Above the character's visible pixels.
        QVERIFY(balloon->y() + balloon->height() <= windowOf()->y() + windowOf()->mask().boundingRect().y());
    }

    void balloonKeepsClearOfTheCharacter()
    {
        SpeakingCharacter &c = load();
        c.Show(true);
        CharacterWindow *window = windowOf();
        QTRY_VERIFY(window->isVisible());
        WordBalloon *balloon = window->balloon();
        const QRect screen = window->screen()->availableGeometry();
        // True when the balloon lies wholly on the available screen and does not overlap the
        // figure's mask bounds, moved to the window's global position.
        const auto clear = [&] {
            const QRect figure = window->mask().boundingRect().translated(window->geometry().topLeft());
            return screen.contains(balloon->geometry()) && !balloon->geometry().intersects(figure);
        };
        // One line first, so that the balloon has to grow to four where it stands.
        m_engine->samplesPerWord = 50;
        c.Speak(QStringLiteral("hello"), QString());
        QTRY_VERIFY(balloon->isVisible());
        // Thirty words of 7 letters joined by spaces, 239 characters in all, which the balloon
        // wraps to four lines, hence three newlines below.
        const QString fourLines = QStringLiteral("balloon ").repeated(30).trimmed();
        c.Speak(fourLines, QString());
        // 100 ms of fake time lets the second speech start before its text is checked.
        m_clock->advanceMs(100);
        QTRY_COMPARE(balloon->text(), fourLines);
        QCOMPARE(balloon->shownText().count(QLatin1Char('\n')), 3);
        QVERIFY(clear());
        // No room above at the top of the screen.
        window->move(screen.topLeft());
        // With the window at the screen's top-left corner there is no room above, so the balloon
        // is placed to the right of the character.
        QTRY_COMPARE(balloon->placement().side, BalloonSide::Right);
        QVERIFY(clear());
    }

    void genuineCharacterOnTheDesktop()
    {
        // A character file built from the ACS test reader's description, so the size, title, mask
        // and balloon style below come from that file.
        const QString path = AcsTestCharacters::write(m_dir.filePath(QStringLiteral("wizard.acs")),
                                                      AcsTestWriter::build(AcsTestCharacters::reader()));
        m_agent->Characters().Load(path, path);
        // One load asks for two audio outputs, as the comment says.
        QCOMPARE(m_outputs, 2); // speech, and the character's frame sounds
        auto *c = qobject_cast<SpeakingCharacter *>(m_agent->Characters().Character(path));
        c->Show(true);
        CharacterWindow *window = windowOf();
        QTRY_VERIFY(window->isVisible());
        // The window takes the character's own size from the file, 24 x 20, rather than the simple
        // test character's size.
        QCOMPARE(window->size(), QSize(24, 20));
        QCOMPARE(window->windowTitle(), QStringLiteral("Wizard"));
        // Shaped by the transparency of the rest pose: the body (10 x 6 at 0, 0) without its
        // transparent top-left pixel.
        QVERIFY(!window->mask().contains(QPoint(0, 0)));
        QVERIFY(window->mask().contains(QPoint(1, 0)));
        QVERIFY(window->mask().contains(QPoint(9, 5)));
        QVERIFY(!window->mask().contains(QPoint(10, 5)));

        // The balloon in the character's colours and font.
        WordBalloon *balloon = window->balloon();
        QCOMPARE(balloon->style().background, QColor(255, 255, 225));
        QCOMPARE(balloon->font().family(), QStringLiteral("Sans"));
        QCOMPARE(balloon->font().pixelSize(), 13);
        QVERIFY(balloon->font().italic());
        QCOMPARE(balloon->font().weight(), QFont::Bold);
        c->Speak(QStringLiteral("hello wide world"), QString());
        QTRY_VERIFY(balloon->isVisible());
        // Row 3 at mid width is inside the drawn balloon, so it must show the character's balloon
        // background.
        const QImage look = balloon->grab().toImage();
        QCOMPARE(look.pixelColor(look.width() / 2, 3), QColor(255, 255, 225));
    }

private:
    // Loads the test character under its path as identifier; Q_ASSERT checks the cast only in
    // debug builds.
    SpeakingCharacter &load()
    {
        m_agent->Characters().Load(m_path, m_path);
        auto *c = qobject_cast<SpeakingCharacter *>(m_agent->Characters().Character(m_path));
        Q_ASSERT(c);
        return *c;
    }

    // Returns the first top-level CharacterWindow, or nullptr when there is none; each test loads
    // a single character.
    CharacterWindow *windowOf() const
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *cw = qobject_cast<CharacterWindow *>(w))
                return cw;
        }
        return nullptr;
    }

    // The mouse moves on the screen; the window may move under it while dragging.
    static void sendMouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                          Qt::MouseButtons buttons)
    {
        // The local position is worked out from the window's place when the event is sent, so
        // during a drag the same global point maps to a new local one once the window has moved.
        QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        // sendEvent delivers the event synchronously, so the window has handled it when this
        // returns.
        QApplication::sendEvent(w, &event);
    }

    // Fails the test when the call returns normally, and also when the message lacks the expected
    // phrase, printing the actual message. Exceptions other than LexoraError are not caught.
    template <typename Call> static void expectFailure(Call call, const QString &message)
    {
        try {
            call();
            QFAIL("no failure");
        } catch (const LexoraError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Holds the test character file for the whole run; m_path is written once in initTestCase.
    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<FakeEngine> m_engine;
    std::unique_ptr<TAgent> m_agent;
    // The number of audio outputs asked for by the current test's agent.
    int m_outputs = 0;
};

// Builds the QApplication that the character windows need and runs every slot above.
QTEST_MAIN(TestAgent)
#include "tst_agent.moc"
