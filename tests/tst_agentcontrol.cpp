// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control of the speaking character, against a character that records every
// call and fails where a row says: the start-up and its download offer, the reading commands with
// their guarded and unguarded steps, the chain on completion, the agent's events, Select Agent,
// the reload and unload, and the choice of voice in Agent > Voice.
#include "tests/support/FakeCharacter.h"
#include "tests/support/MainFormFixture.h"
#include "tests/support/TestCharacters.h"

#include "app/Lexora.h"
#include "app/MessageBoxes.h"
#include "book/LexoraMemo.h"
#include "common/StringFns.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "speech/agent/agent/TAgent.h"
#include "tests/support/BookFixture.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests CharacterControl and ReadingChain inside TMainForm, with TAgent's character collection
// swapped for FakeCharacters that all play from one CharacterScript. The script records each call
// in log, fails the calls its failing list names, and reports visible and audible as set.
// initTestCase installs the fake factory, a message-box asker that records each question and
// answers m_answer, and a shell opener that records its target. init builds a fresh TMainForm over
// a short text with the caret at 0. Errors shown to the user are gathered by MainFormFixture, and
// two tests use one form with the real collection kept for the whole run.
const QString puppet = QStringLiteral("/chars/owl.acs");
const QString other = QStringLiteral("/chars/cat.acs");

// The ways a test can give a command; trigger turns each one into the menu item or key it stands
// for.
enum class Command {
    ReadFromCaretPopup,
    ReadFromCaretMenu,
    Read,
    Pause,
    Hide,
    Stop,
    // The function keys, pressed in the text view.
    KeyReadFromCaret,
    KeyPause,
    KeyContinue,
    KeyStop
};

} // namespace

// Registers Command so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(Command)

class TestAgentControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        // Every TAgent built after this gets a FakeCharacters, including the one in each form made
        // by init.
        TAgent::setCharactersFactoryForTesting(fakeFactory());
        MessageBoxes::setAskerForTesting([this](QMessageBox::Icon icon, const QString &caption,
                                                const QString &text, QMessageBox::StandardButtons buttons,
                                                const QString &details) {
            // Each question is kept as "icon|caption|text|buttons", the same shape theOffer
            // builds, so a whole offer compares as one string.
            m_questions << QStringLiteral("%1|%2|%3|%4").arg(int(icon)).arg(caption, text).arg(int(buttons));
            m_details << details;
            // The answer the current row chose; init sets it back to No.
            return m_answer;
        });
        // Records the target and reports success without opening anything.
        setShellOpenerForTesting([this](const QString &target) {
            m_opened << target;
            return true;
        });
    }

    void cleanupTestCase()
    {
        // The real-collection form goes first, while the test hooks and the fixture it was made
        // with still exist.
        m_realForm.reset();
        TAgent::setCharactersFactoryForTesting({});
        MessageBoxes::setAskerForTesting({});
        setShellOpenerForTesting({});
        m_fixture.reset();
    }

    void init()
    {
        // A fresh script, so log, failing, visible and audible left by the last test are gone.
        m_script = CharacterScript();
        // Discards errors collected by an earlier test, so errors() sees only this one's.
        m_fixture->takeErrors();
        m_questions.clear();
        m_details.clear();
        m_opened.clear();
        m_answer = QMessageBox::No;
        m_form = std::make_unique<TMainForm>();
        BookFixture::showText(m_form->lexoraMemo(),
                              QStringLiteral("One piece. Another piece.\r\rA new paragraph."));
        m_form->lexoraMemo()->setSelStart(0);
    }

    void cleanup() { m_form.reset(); }

    void startUp_data()
    {
        QTest::addColumn<QString>("puppetFile");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("offered"); // the offer's details text; null: no offer
        QTest::addColumn<bool>("helpOpened");

        // The three calls of a full start-up, in order: load, fetch the character, switch its own
        // pop-up menu off.
        const QStringList fullLoad{"Load(" + puppet + "," + puppet + ")", "Character(" + puppet + ")",
                                   "AutoPopupMenu(false)"};
        const QString loadFailed = "fake failure of Load(" + puppet + "," + puppet + ")";
        QTest::newRow("empty Puppet: nothing is attempted and nothing is said")
            << QString() << QStringList() << int(QMessageBox::No) << QStringList() << false << false
            << QString() << false;
        QTest::newRow("the character loads and stays hidden")
            << puppet << QStringList() << int(QMessageBox::No) << fullLoad << true << true << QString()
            << false;
        // When Load fails only its own call is logged; nothing after it is tried.
        QTest::newRow("a load that fails offers the download once, with why; No does nothing more")
            << puppet << QStringList{"Load"} << int(QMessageBox::No) << fullLoad.mid(0, 1) << false << false
            << loadFailed << false;
        QTest::newRow("Yes opens the help on the speaking character")
            << puppet << QStringList{"Load"} << int(QMessageBox::Yes) << fullLoad.mid(0, 1) << false << false
            << loadFailed << true;
        // Here all three calls are made and the character is kept, but the start-up is not counted
        // as ready.
        QTest::newRow("a failure after the character was fetched keeps it but not ready; the offer says why")
            << puppet << QStringList{"AutoPopupMenu(false)"} << int(QMessageBox::No) << fullLoad << false
            << true << QStringLiteral("fake failure of AutoPopupMenu(false)") << false;
    }

    void startUp()
    {
        QFETCH(QString, puppetFile);
        QFETCH(QStringList, failing);
        QFETCH(int, answer);
        QFETCH(QStringList, log);
        QFETCH(bool, ready);
        QFETCH(bool, loaded);
        QFETCH(QString, offered);
        QFETCH(bool, helpOpened);
        // The file is set before the start-up, which reads it.
        control().setPuppetFile(puppetFile);
        m_script.failing = failing;
        m_answer = QMessageBox::StandardButton(answer);

        control().characterStartUp();

        QCOMPARE(m_script.log, log);
        QCOMPARE(control().AgentReady(), ready);
        QCOMPARE(bool(control().Character()), loaded);
        // The agent is connected whenever a file is given, even when loading it fails.
        QCOMPARE(m_form->agent()->Connected(), !puppetFile.isEmpty());
        if (offered.isNull()) {
            QVERIFY(m_questions.isEmpty());
        } else {
            // Exactly one offer, with the failure's text in its details.
            QCOMPARE(m_questions, QStringList{theOffer()});
            QCOMPARE(m_details, QStringList{offered});
        }
        // Only the text view's pop-up item is disabled; the Agent menu's item stays.
        QCOMPARE(m_form->readFromCaretMenuItem()->isEnabled(), offered.isNull());
        QVERIFY(m_form->readFromCaretMenuItem2()->isEnabled());
        QCOMPARE(m_opened.size(), helpOpened ? 1 : 0);
        // Yes sends the help page's speaking-character section to the shell opener.
        if (helpOpened)
            QVERIFY2(m_opened.at(0).endsWith(QLatin1String("help.htm#speaking-character")),
                     qPrintable(m_opened.at(0)));
        // A failed start-up asks the question instead of showing an error box.
        QVERIFY(m_fixture->errors().isEmpty());
    }

    // Uses the same refused files as selectAgentWithTheRealComponent.
    void startUpWithTheRealComponent_data() { badCharacterFiles(); }

    void startUpWithTheRealComponent()
    {
        // Through the real collection: the same offer, and the details say what is wrong with the file.
        QFETCH(QString, file);
        QFETCH(QString, cause);
        TMainForm &form = formWithTheRealComponent();
        form.characterControl().setPuppetFile(file);
        form.characterControl().characterStartUp();
        QCOMPARE(m_questions, QStringList{theOffer()});
        QCOMPARE(m_details.size(), 1);
        // The details must name both the file and the reason the real collection gave.
        QVERIFY2(m_details.at(0).contains(file) && m_details.at(0).contains(cause),
                 qPrintable(m_details.at(0)));
        QVERIFY(!form.characterControl().AgentReady());
        QVERIFY(!form.characterControl().Character());
        // formWithTheRealComponent enables this item each time, so this proves the current row's
        // failed start-up disabled it.
        QVERIFY(!form.readFromCaretMenuItem()->isEnabled());
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void shutdownIsAttachedByTheStartUp()
    {
        chain().setSpeakRequest(std::make_shared<AgentRequest>());
        emit m_form->agent()->Shutdown();
        // Before the start-up, Shutdown is not yet connected to the chain, so the request
        // survives.
        QVERIFY(chain().SpeakRequest()); // not attached yet
        control().setPuppetFile(puppet);
        control().characterStartUp();
        emit m_form->agent()->Shutdown();
        // After the start-up, Shutdown drops the chain's speech request.
        QVERIFY(!chain().SpeakRequest());
    }

    void commands_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("reads");         // goes on to ReadNextPiece
        QTest::addColumn<bool>("forgetsSpeech"); // SpeakRequest becomes none
        QTest::addColumn<bool>("error");

        const QStringList showRead{"Show(false)", "Play(Read)"};
        QTest::newRow("Read From Caret (pop-up): show, read, speak")
            << Command::ReadFromCaretPopup << QStringList() << showRead << true << false << false;
        QTest::newRow("Read From Caret (Agent menu): same handler")
            << Command::ReadFromCaretMenu << QStringList() << showRead << true << false << false;
        // Show failing stops Play from being tried, yet the reading still goes on to speak.
        QTest::newRow("Read From Caret: a failed Show skips Play, reading goes on")
            << Command::ReadFromCaretPopup << QStringList{"Show(false)"} << QStringList{"Show(false)"} << true
            << false << false;
        QTest::newRow("Read From Caret: a failed Play is ignored")
            << Command::ReadFromCaretPopup << QStringList{"Play(Read)"} << showRead << true << false << false;
        QTest::newRow("Read: no Show")
            << Command::Read << QStringList() << QStringList{"Play(Read)"} << true << false << false;
        QTest::newRow("Read: a failed Play is ignored")
            << Command::Read << QStringList{"Play(Read)"} << QStringList{"Play(Read)"} << true << false
            << false;
        QTest::newRow("Pause: closes the book and ends the chain, nothing cancelled")
            << Command::Pause << QStringList() << QStringList{"Play(ReadReturn)"} << false << true << false;
        QTest::newRow("Pause: a failed Play still ends the chain")
            << Command::Pause << QStringList{"Play(ReadReturn)"} << QStringList{"Play(ReadReturn)"} << false
            << true << false;
        QTest::newRow("Hide: plays Hide and ends the chain")
            << Command::Hide << QStringList() << QStringList{"Play(Hide)"} << false << true << false;
        // Unlike Pause, a Hide whose Play fails is reported and leaves the chain as it was.
        QTest::newRow("Hide: a failed Play is shown and the chain kept")
            << Command::Hide << QStringList{"Play(Hide)"} << QStringList{"Play(Hide)"} << false << false
            << true;
        // The Speak call fails after Play, so one error is shown and SpeakRequest stays the
        // earlier object.
        QTest::newRow("a failed speech is shown and the previous request kept")
            << Command::Read << QStringList{"Speak"} << QStringList{"Play(Read)"} << true << false << true;
        const QStringList stop{"StopSpeaking", "Play(ReadReturn)"};
        QTest::newRow("Stop: silences the speech, closes the book, ends the chain")
            << Command::Stop << QStringList() << stop << false << true << false;
        // StopSpeaking failing skips the closing Play and shows no error, but the chain still
        // ends.
        QTest::newRow("Stop: a character that cannot stop still has its chain ended, quietly")
            << Command::Stop << QStringList{"StopSpeaking"} << stop.mid(0, 1) << false << true << false;
        QTest::newRow("F5 reads from the caret")
            << Command::KeyReadFromCaret << QStringList() << showRead << true << false << false;
        QTest::newRow("F6 pauses at once: silences the speech as Stop does")
            << Command::KeyPause << QStringList() << stop << false << true << false;
        QTest::newRow("F6: a character that cannot stop still has its chain ended, quietly")
            << Command::KeyPause << QStringList{"StopSpeaking"} << stop.mid(0, 1) << false << true << false;
        QTest::newRow("F7 continues as Read does")
            << Command::KeyContinue << QStringList() << QStringList{"Play(Read)"} << true << false << false;
        QTest::newRow("F8 stops") << Command::KeyStop << QStringList() << stop << false << true << false;
    }

    void commands()
    {
        QFETCH(Command, command);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, log);
        QFETCH(bool, reads);
        QFETCH(bool, forgetsSpeech);
        QFETCH(bool, error);
        startedUp();
        // A distinct request object, so a new speech can be told apart from the one set here.
        const AgentRequestPtr before = std::make_shared<AgentRequest>();
        chain().setSpeakRequest(before);
        m_script.failing = failing;

        trigger(command);

        // The log's head is the command's own calls; ReadNextPiece's speech follows.
        QCOMPARE(m_script.log.mid(0, log.size()), log);
        const QStringList rest = m_script.log.mid(log.size());
        QCOMPARE(m_fixture->errors().size(), error ? 1 : 0);
        if (forgetsSpeech) {
            QVERIFY(!chain().SpeakRequest());
        } else if (reads && !error) {
            QCOMPARE(rest.size(), 1);
            // The caret is at 0, so the first piece is spoken, with the speed tag in front.
            QVERIFY(rest.at(0).startsWith(QLatin1String("Speak(\\spd=140\\one piece,)")));
            // A successful speech replaces the chain's request with the one it returns.
            QVERIFY(chain().SpeakRequest() && chain().SpeakRequest() != before);
        } else {
            // With no new speech and no ending, including a failed Speak, the request set before
            // is kept.
            QCOMPARE(chain().SpeakRequest(), before);
        }
        // Commands that do not read must make no further calls after their own.
        if (!reads)
            QVERIFY(rest.isEmpty());
        // The keys leave the keyboard with the text, so that reading can be steered and the caret
        // moved without reaching for the mouse.
        if (m_form->isVisible())
            QCOMPARE(QApplication::focusWidget(), m_form->lexoraMemo());
    }

    // Stop works with no character: it makes no calls and shows nothing, but still clears the
    // chain.
    void stopWithNoCharacterLoaded()
    {
        chain().setSpeakRequest(std::make_shared<AgentRequest>());
        trigger(Command::Stop);
        QVERIFY(m_fixture->errors().isEmpty());
        QVERIFY(m_script.log.isEmpty());
        QVERIFY(!chain().SpeakRequest());
    }

    void readingWithNoCharacterLoaded()
    {
        // The Agent menu's Read From Caret stays enabled after a failed start-up.
        trigger(Command::ReadFromCaretMenu);
        // Reading without a character is reported once and nothing reaches the collection.
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY(m_script.log.isEmpty());
        QVERIFY(!chain().SpeakRequest());
    }

    void pauseThenReadSpeaksThePieceAgain()
    {
        startedUp();
        // Index 11 is the start of "Another piece.", so both speeches below are of that piece.
        m_form->lexoraMemo()->setSelStart(11);
        trigger(Command::ReadFromCaretPopup);
        trigger(Command::Pause);
        trigger(Command::Read);
        QStringList speeches = m_script.log.filter(QStringLiteral("Speak("));
        QCOMPARE(speeches.size(), 2);
        // Read after Pause speaks the same piece again rather than moving on.
        QCOMPARE(speeches.at(1), speeches.at(0));
        QVERIFY(chain().SpeakRequest());
    }

    void pauseKeyThenContinueKeySpeaksThePieceAgainFromItsStart()
    {
        startedUp();
        m_form->lexoraMemo()->setSelStart(11);
        trigger(Command::KeyReadFromCaret);
        // The selection start once F5 has taken the piece, which F6 then F7 must bring back.
        const int pieceStart = m_form->lexoraMemo()->selStart();
        trigger(Command::KeyPause);
        QVERIFY(m_script.log.contains(QStringLiteral("StopSpeaking")));
        QVERIFY(!chain().SpeakRequest());
        trigger(Command::KeyContinue);
        const QStringList speeches = m_script.log.filter(QStringLiteral("Speak("));
        QCOMPARE(speeches.size(), 2);
        QCOMPARE(speeches.at(1), speeches.at(0));
        QCOMPARE(m_form->lexoraMemo()->selStart(), pieceStart);
        QVERIFY(chain().SpeakRequest());
    }

    void speechThatCannotBeHeardIsSaidOnScreenOnce()
    {
        startedUp();
        // The fake now reports speech that cannot be heard.
        m_script.audible = false;
        QSignalSpy said(&chain(), &ReadingChain::soundUnavailable);
        trigger(Command::KeyReadFromCaret);
        // The first unheard speech is reported once, with a status bar message starting "No
        // sound".
        QCOMPARE(said.size(), 1);
        QVERIFY(m_form->statusBar()->currentMessage().startsWith(QStringLiteral("No sound")));
        trigger(Command::KeyStop);
        trigger(Command::KeyReadFromCaret);
        // A second reading after Stop does not report again; the notice is given once per window.
        QCOMPARE(said.size(), 1);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void completion_data()
    {
        QTest::addColumn<QString>(
            "which"); // the completed request: "current", "superseded", "other", "after pause"
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<bool>("continues");
        QTest::addColumn<bool>("error");
        QTest::newRow("the latest speech, character visible: on to the next piece")
            << "current" << true << QStringList() << true << false;
        QTest::newRow("the latest speech, character hidden: the chain stops")
            << "current" << false << QStringList() << false << false;
        QTest::newRow("a superseded speech is ignored")
            << "superseded" << true << QStringList() << false << false;
        QTest::newRow("a load, show or play is ignored")
            << "other" << true << QStringList() << false << false;
        QTest::newRow("after Pause nothing matches")
            << "after pause" << true << QStringList() << false << false;
        QTest::newRow("Visible failing is shown")
            << "current" << true << QStringList{"Visible"} << false << true;
    }

    void completion()
    {
        QFETCH(QString, which);
        QFETCH(bool, visible);
        QFETCH(QStringList, failing);
        QFETCH(bool, continues);
        QFETCH(bool, error);
        startedUp();
        m_script.visible = visible;
        m_script.failing = failing;
        TLexoraMemo *memo = m_form->lexoraMemo();
        memo->setSelStart(0);
        // The first nine characters, "One piece", stand selected as the piece being spoken, and
        // the next piece starts at 10.
        memo->setSelLength(9);
        chain().setNextReadPos(10);
        const AgentRequestPtr superseded = std::make_shared<AgentRequest>();
        const AgentRequestPtr current = std::make_shared<AgentRequest>();
        // After Pause the chain holds no request, so even the current one completing matches
        // nothing.
        chain().setSpeakRequest(which == QLatin1String("after pause") ? nullptr : current);
        // Example: "superseded" sends an object the chain never held, so the completion must be
        // ignored.
        const AgentRequestPtr completed = which == QLatin1String("superseded") ? superseded
                                          : which == QLatin1String("other") ? std::make_shared<AgentRequest>()
                                                                            : current;

        emit m_form->agent()->RequestComplete(completed);

        QCOMPARE(m_fixture->errors().size(), error ? 1 : 0);
        if (continues) {
            // Going on selects the next piece from position 10 and speaks it, giving the chain a
            // new request.
            QCOMPARE(memo->selStart(), 10);
            QCOMPARE(m_script.log.filter(QStringLiteral("Speak(")).size(), 1);
            QVERIFY(chain().SpeakRequest() != current);
        } else {
            // Otherwise the selection and the chain's request stay as they were, and nothing is
            // spoken.
            QCOMPARE(memo->selStart(), 0);
            QCOMPARE(memo->selLength(), 9);
            QVERIFY(m_script.log.filter(QStringLiteral("Speak(")).isEmpty());
            QCOMPARE(chain().SpeakRequest(), which == QLatin1String("after pause") ? nullptr : current);
        }
    }

    void events_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("forgetsSpeech");
        QTest::addColumn<bool>("popsUp");
        // A Hide event for another character and an arbitrary cause, 7, still ends the chain.
        QTest::newRow("Hide event, any character and cause") << "hide" << true << false;
        QTest::newRow("Shutdown") << "shutdown" << true << false;
        QTest::newRow("right click pops up the menu at the click") << "right" << false << true;
        QTest::newRow("left click does nothing") << "left" << false << false;
    }

    void events()
    {
        QFETCH(QString, event);
        QFETCH(bool, forgetsSpeech);
        QFETCH(bool, popsUp);
        startedUp();
        chain().setSpeakRequest(std::make_shared<AgentRequest>());
        TAgent *agent = m_form->agent();
        if (event == QLatin1String("hide"))
            emit agent->Hide(QStringLiteral("someone else"), 7);
        else if (event == QLatin1String("shutdown"))
            emit agent->Shutdown();
        else
            emit agent->Click(puppet, event == QLatin1String("right") ? 2 : 1, 0, 120, 90);
        QCOMPARE(bool(chain().SpeakRequest()), !forgetsSpeech);
        QCOMPARE(m_form->agentPopup()->isVisible(), popsUp);
        if (popsUp)
            QCOMPARE(m_form->agentPopup()->pos(), QPoint(120, 90));
        // The pop-up is closed so that the next row starts with it hidden.
        m_form->agentPopup()->hide();
    }

    void selectAgent_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("loaded");  // what the collection holds afterwards
        // find with an empty name gives none, as the column's comment says.
        QTest::addColumn<QString>("characterOf"); // whose character is in use; empty: none
        QTest::addColumn<QString>("error");       // the error box's text; empty: no box

        const QString loadOther = "Load(" + other + "," + other + ")";
        const QString checkOther = "Character(" + other + ")";
        const QString unloadPuppet = "Unload(" + puppet + ")";
        const QStringList showReading{"AutoPopupMenu(false)", "Show(false)", "Play(Read)"};
        // An empty chosen file means the open dialog was cancelled.
        QTest::newRow("cancelled: nothing") << puppet << QString() << QStringList() << QStringList() << puppet
                                            << QStringList{puppet} << puppet << QString();
        QTest::newRow("the file already loaded: nothing, not even Show")
            << puppet << puppet << QStringList() << QStringList() << puppet << QStringList{puppet} << puppet
            << QString();
        // The new file is loaded and its character fetched before the old one is unloaded, and
        // only then is it set up and shown reading.
        QTest::newRow("another file: loaded and checked before the previous one goes, then shown reading")
            << puppet << other << QStringList()
            << (QStringList{loadOther, checkOther, unloadPuppet} + showReading) << other << QStringList{other}
            << other << QString();
        QTest::newRow("the first character: nothing to unload")
            << QString() << other << QStringList() << (QStringList{loadOther, checkOther} + showReading)
            << other << QStringList{other} << other << QString();
        QTest::newRow("a damaged or foreign file: the previous character stays and the box says why")
            << puppet << other << QStringList{"Load"} << QStringList{loadOther} << puppet
            << QStringList{puppet} << puppet << "fake failure of " + loadOther + ".";
        QTest::newRow("a damaged file as the first character: still none")
            << QString() << other << QStringList{"Load"} << QStringList{loadOther} << QString()
            << QStringList() << QString() << "fake failure of " + loadOther + ".";
        // Character failing after a good Load unloads the new file again, leaving the old
        // character in use.
        QTest::newRow("a file that loads but gives no character: let go again, the previous one stays")
            << puppet << other << QStringList{"Character"}
            << QStringList{loadOther, checkOther, "Unload(" + other + ")"} << puppet << QStringList{puppet}
            << puppet << "fake failure of " + checkOther + ".";
        // The old one failing to unload also unloads the new file, so only the old one stays in
        // the collection.
        QTest::newRow("the previous one failing to unload: the new one let go again, the previous one kept")
            << puppet << other << QStringList{unloadPuppet}
            << QStringList{loadOther, checkOther, unloadPuppet, "Unload(" + other + ")"} << puppet
            << QStringList{puppet} << puppet << "fake failure of " + unloadPuppet + ".";
        // The log stops at Show, since its failure keeps Play from being tried, yet the switch
        // stands.
        QTest::newRow("a failed Show after the switch is shown and the new character kept")
            << puppet << other << QStringList{"Show(false)"}
            << (QStringList{loadOther, checkOther, unloadPuppet} + showReading.mid(0, 2)) << other
            << QStringList{other} << other << QStringLiteral("fake failure of Show(false).");
        QTest::newRow("a failed Play is ignored") << QString() << other << QStringList{"Play(Read)"}
                                                  << (QStringList{loadOther, checkOther} + showReading)
                                                  << other << QStringList{other} << other << QString();
    }

    void selectAgent()
    {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, log);
        QFETCH(QString, after);
        QFETCH(QStringList, loaded);
        QFETCH(QString, characterOf);
        QFETCH(QString, error);
        FakeCharacters &characters = fakeCharacters();
        control().setPuppetFile(before);
        if (!before.isEmpty()) {
            // The earlier character is set up straight in the fake collection and the control,
            // without a start-up, so AgentReady stays false.
            characters.Load(before, before);
            control().setCharacter(before, characters.Character(before));
        }
        // Cleared so that the log holds only Select Agent's calls.
        m_script.log.clear();
        m_script.failing = failing;
        const AgentRequestPtr speech = std::make_shared<AgentRequest>();
        chain().setSpeakRequest(speech);
        // The open dialog returns the row's file at once, without showing anything.
        m_form->setOpenDialogAgent([chosen] { return chosen; });

        m_form->selectAgentMenuItem()->trigger();

        QCOMPARE(m_script.log, log);
        QCOMPARE(control().PuppetFile(), after);
        QCOMPARE(characters.loadedIds(), loaded);
        QCOMPARE(control().Character(), characters.find(characterOf));
        // Error texts end with a full stop after the failure's message.
        QCOMPARE(m_fixture->errors(), error.isEmpty() ? QStringList() : QStringList{error});
        // Select Agent neither starts reading, nor ends it, nor makes the start-up's state.
        QCOMPARE(chain().SpeakRequest(), speech);
        QVERIFY(!control().AgentReady());
    }

    void selectAgentWithTheRealComponent_data() { badCharacterFiles(); }

    void selectAgentWithTheRealComponent()
    {
        // A file the real collection refuses: the box names the file and what is wrong with it, and
        // the previous choice stays.
        QFETCH(QString, file);
        QFETCH(QString, cause);
        TMainForm &form = formWithTheRealComponent();
        // The real form is never started up, so it holds no character at any point.
        form.characterControl().setPuppetFile(puppet);
        form.setOpenDialogAgent([file] { return file; });
        form.selectAgentMenuItem()->trigger();
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(m_fixture->errors().at(0).contains(file) && m_fixture->errors().at(0).contains(cause),
                 qPrintable(m_fixture->errors().at(0)));
        // The file refused leaves the earlier choice as the puppet file.
        QCOMPARE(form.characterControl().PuppetFile(), puppet);
        QVERIFY(!form.characterControl().Character());
    }

    void reloadAndUnload()
    {
        startedUp();
        control().characterReload();
        // Reload unloads and then does a full start-up load; it does not show the character.
        QCOMPARE(m_script.log, (QStringList{"Unload(" + puppet + ")", "Load(" + puppet + "," + puppet + ")",
                                            "Character(" + puppet + ")", "AutoPopupMenu(false)"}));
        m_script.log.clear();
        control().characterUnload();
        // Unload makes only the one Unload call.
        QCOMPARE(m_script.log, QStringList{"Unload(" + puppet + ")"});
    }

    void openBookReloadsTheCharacter()
    {
        QTemporaryDir books;
        const QString book = books.filePath(QStringLiteral("tale.txt"));
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A small book file for the open dialog below to return.
        file.write("header\n*END*\nafter\nOnce upon a time.\n");
        file.close();
        startedUp();
        m_form->setOpenDialog([book] { return book; });
        m_form->openBookMenuItem()->trigger();
        // Waits until the form has finished opening the book.
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_script.log.mid(0, 2),
                 (QStringList{"Unload(" + puppet + ")", "Load(" + puppet + "," + puppet + ")"}));
        // Opening a book reloads the character but does not show it.
        QVERIFY(!m_script.log.contains(QStringLiteral("Show(false)")));
    }

    void voiceMenuComesAfterTheAgentMenusItems()
    {
        const QList<QAction *> items = m_form->agentMenuItem()->menu()->actions();
        // Ten items: three commands, a separator, Pause, Continue and Stop, a separator, Voice,
        // then the sleep timer.
        QCOMPARE(items.size(), 10);
        QCOMPARE(items.mid(0, 3),
                 (QList<QAction *>{m_form->readFromCaretMenuItem2(), m_form->selectAgentMenuItem(),
                                   m_form->changeSpeedMenuItem()}));
        QCOMPARE(items.mid(4, 3),
                 (QList<QAction *>{m_form->pauseAction(), m_form->continueAction(), m_form->stopAction()}));
        QVERIFY(items.at(3)->isSeparator() && items.at(7)->isSeparator());
        QCOMPARE(items.at(8), m_form->voiceMenu()->menuAction());
        QCOMPARE(items.at(8)->text(), QStringLiteral("&Voice"));
        // The sleep timer came after the voice, so the voice kept its place.
        QCOMPARE(items.at(9), m_form->sleepTimerMenu()->menuAction());
        // Every item keeps an access key of its own.
        QSet<QChar> keys;
        for (const QAction *item : items) {
            if (item->isSeparator())
                continue;
            const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(item->text()));
            // Records the lower-case letter after the first ampersand of each item.
            keys.insert(item->text().at(amp + 1).toLower());
        }
        // Eight items that are not separators and eight distinct keys mean no two items share one.
        QCOMPARE(keys.size(), 8);
    }

    void voiceMenuListsTheVoices()
    {
        // Empty settings, so no voice has been chosen.
        restartWith(QByteArray());
        // The character's own voice is the item whose data is empty.
        QCOMPARE(voiceItem({"The Character's Own Voice"})->data().toString(), QString());
        QCOMPARE(voiceItem({"US English, female (Flite slt)"})->data().toString(),
                 QStringLiteral("flite:slt"));
        QCOMPARE(voiceItem({"US English, male, older style (Flite kal16)"})->data().toString(),
                 QStringLiteral("flite:kal16"));
        // eSpeak NG's by language, each voice with its variants.
        QCOMPARE(voiceItem({"English", "English (America)", "female3"})->data().toString(),
                 QStringLiteral("espeak:en-US+f3"));
        QCOMPARE(voiceItem({"English", "English (Scotland)", "Standard"})->data().toString(),
                 QStringLiteral("espeak:en-GB-scotland"));
        // A language of one voice lists the variants at once.
        QCOMPARE(voiceItem({"German", "male3"})->data().toString(), QStringLiteral("espeak:de+m3"));
        // Only the own voice is checked among the items made while walking the menus.
        QCOMPARE(checkedVoices(), QStringList{QString()});
    }

    void choosingAVoice_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("voice");
        QTest::newRow("a Flite voice") << QStringList{"US English, female (Flite slt)"} << "flite:slt";
        QTest::newRow("an eSpeak NG voice with a variant")
            << QStringList{"English", "English (Great Britain)", "female3"} << "espeak:en+f3";
        QTest::newRow("an eSpeak NG voice as it is")
            << QStringList{"English", "English (America)", "Standard"} << "espeak:en-US";
        QTest::newRow("the variant of a language of one voice")
            << QStringList{"German", "male3"} << "espeak:de+m3";
        QTest::newRow("the character's own voice again") << QStringList{"The Character's Own Voice"} << "";
    }

    void choosingAVoice()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, voice);
        restartWith(QByteArray());
        // Closing writes the settings; with no choice made, they have no Voice section.
        m_form->FormClose();
        const QByteArray unchosen = readSettings();
        QVERIFY(!unchosen.contains("[Voice]"));
        // Another voice first, so that every row changes the choice.
        voiceItem({"US English, male (Flite rms)"})->trigger();
        // The row's voice is chosen after a different one, so every row, the own voice included,
        // really changes the choice.
        voiceItem(path)->trigger();
        // Exactly one voice is checked, and the agent is given the same voice.
        QCOMPARE(checkedVoices(), QStringList{voice});
        QCOMPARE(m_form->agent()->voice().toString(), voice);

        // Kept in a section of its own after everything the file has always held.
        m_form->FormClose();
        // The file is the earlier bytes with the Voice section appended; for the own voice Name is
        // left empty.
        QCOMPARE(readSettings(), unchosen + "\n[Voice]\nName=" + voice.toUtf8() + "\n");
        // A new window over the saved file brings back the voice and its checked item.
        restartWith(readSettings());
        QCOMPARE(m_form->agent()->voice().toString(), voice);
        QVERIFY(voiceItem(path)->isChecked());
        QCOMPARE(checkedVoices(), QStringList{voice});
    }

    void storedVoiceAtStart_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the "Voice" section's Name; null: no section
        QTest::addColumn<QString>("atStart");   // the voice the agent is given at start
        QTest::addColumn<QStringList>("path");  // the item checked once the menu is opened
        QTest::addColumn<QString>("saved");     // what the close writes; null: no section
        QTest::addColumn<QString>("warning");   // part of the warning logged; empty: none
        QTest::newRow("nothing stored: the character's own voice, nothing written")
            << QByteArray() << "" << QStringList{"The Character's Own Voice"} << QString() << "";
        QTest::newRow("a Flite voice") << QByteArray("flite:awb") << "flite:awb"
                                       << QStringList{"Scottish English, male (Flite awb)"} << "flite:awb"
                                       << "";
        QTest::newRow("a hand-edited case: the engine's spelling once listed")
            << QByteArray("espeak:EN+F3") << "espeak:EN+F3"
            << QStringList{"English", "English (Great Britain)", "female3"} << "espeak:en+f3"
            << "";
        QTest::newRow("a voice no longer installed gives way once the voices are listed")
            << QByteArray("espeak:xx-gone+f3") << "espeak:xx-gone+f3"
            << QStringList{"The Character's Own Voice"} << ""
            << "espeak:xx-gone+f3 is not installed";
        QTest::newRow("text that names no voice gives way at once")
            << QByteArray("Samantha") << "" << QStringList{"The Character's Own Voice"} << ""
            << "Samantha";
    }

    void storedVoiceAtStart()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, atStart);
        QFETCH(QStringList, path);
        QFETCH(QString, saved);
        QFETCH(QString, warning);
        // The warning is escaped so that it is matched as plain text anywhere in the message.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        // A minimal Main section, with a Voice section added after it only when the row stores
        // one.
        QByteArray settings("[Main]\nFontHeight=10\n");
        if (!stored.isNull())
            settings += "\n[Voice]\nName=" + stored + "\n";
        restartWith(settings);
        // Text that names no voice is refused before the agent gets it; a voice that only might
        // exist is passed on as stored.
        QCOMPARE(m_form->agent()->voice().toString(), atStart);
        // Opening the menus can correct the choice: e.g. "espeak:EN+F3" is checked as English
        // (Great Britain), female3.
        QVERIFY(voiceItem(path)->isChecked());
        QCOMPARE(checkedVoices().size(), 1);
        m_form->FormClose();
        const QByteArray bytes = readSettings();
        // A null saved means no section at all, while an empty one means the section is written
        // with an empty Name.
        if (saved.isNull())
            QVERIFY2(!bytes.contains("[Voice]"), bytes.constData());
        else
            QVERIFY2(bytes.endsWith("[Voice]\nName=" + saved.toUtf8() + "\n"), bytes.constData());
    }

    // A book in another language is read by the voice of its language while the character's own
    // voice is chosen, and the own voice's item says so; an English book keeps the character's.
    void theBooksLanguageReadsIt_data()
    {
        QTest::addColumn<QByteArray>("book");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ownCaption");
        QTest::newRow("a Russian book")
            << QStringLiteral("Глава первая\n\nБыла тёплая ночь. Он долго шёл по дороге и думал о том, что "
                              "сказала ему мать.\n")
                   .toUtf8()
            << "ru"
            << "The Character's Own Voice (Russian for This Book)";
        QTest::newRow("a German book")
            << QByteArray("Es war eine warme Nacht. Er ging lange auf der Stra\xc3\x9f"
                          "e und dachte an das, was ihm die Mutter gesagt hatte. Ich wei\xc3\x9f nicht, ob "
                          "er noch da war, und der Hund auch nicht.\n")
            << "de"
            << "The Character's Own Voice (German for This Book)";
        QTest::newRow("an English book") << QByteArray("It was a warm night, and he had walked for a long "
                                                       "time with his mother.\n")
                                         << "en"
                                         << "The Character's Own Voice";
    }
    void theBooksLanguageReadsIt()
    {
        QFETCH(QByteArray, book);
        QFETCH(QString, language);
        QFETCH(QString, ownCaption);
        QTemporaryDir books;
        const QString path = books.filePath(QStringLiteral("book.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(book);
        file.close();
        m_form->setOpenDialog([path] { return path; });
        m_form->openBookMenuItem()->trigger();
        // Waits until the book is opened and its language found.
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_form->agent()->bookLanguage(), language);
        QCOMPARE(ownVoiceCaption(), ownCaption);
        // The next book says its own language, the menu already filled.
        BookFixture::showText(m_form->lexoraMemo(),
                              QStringLiteral("And then he said that she was not there."));
        // Showing new text sets the language again, and the own voice's caption changes with it.
        QCOMPARE(m_form->agent()->bookLanguage(), QStringLiteral("en"));
        QCOMPARE(ownVoiceCaption(), QStringLiteral("The Character's Own Voice"));
    }

    void aVoiceChosenFromTheKeyboardLeavesTheKeyboardWithTheText()
    {
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->lexoraMemo()->setFocus();
        QMenu *menu = m_form->voiceMenu();
        menu->popup(m_form->mapToGlobal(QPoint(20, 20)));
        QTRY_VERIFY(menu->isVisible());
        QAction *slt = voiceItem({"US English, female (Flite slt)"});
        menu->setActiveAction(slt);
        // Return chooses the active item, as a user at the keyboard would.
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(checkedVoices(), QStringList{"flite:slt"});
        // Once the menu closes the focus must return to the text view.
        QTRY_COMPARE(QApplication::focusWidget(), m_form->lexoraMemo());
    }

private:
    // The settings file in the fixture's configuration directory.
    QString iniPath() const { return m_fixture->configPath() + QStringLiteral("/Lexora.ini"); }

    QByteArray readSettings() const
    {
        QFile ini(iniPath());
        // Gives an empty array when the file cannot be opened.
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    }

    // A new window over a settings file that holds bytes.
    void restartWith(const QByteArray &bytes)
    {
        // The old window goes before the file is overwritten, so the new window starts from these
        // bytes.
        m_form.reset();
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(bytes) == bytes.size());
        ini.close();
        m_form = std::make_unique<TMainForm>();
    }

    // The item at the end of path in Agent > Voice (captions without their access-key marks), each
    // menu on the way filled as opening it does; fails the test when there is none.
    QAction *voiceItem(const QStringList &path)
    {
        QMenu *menu = m_form->voiceMenu();
        QAction *found = nullptr;
        for (const QString &caption : path) {
            if (!menu)
                break;
            // Emitting aboutToShow fills the menu as opening it would, since its items are made
            // then.
            emit menu->aboutToShow();
            const QList<QAction *> actions = menu->actions();
            const auto it = std::find_if(actions.begin(), actions.end(), [&caption](const QAction *a) {
                // Captions are compared with their ampersands removed, so the path need not give
                // access keys.
                return QString(a->text()).remove(QLatin1Char('&')) == caption;
            });
            found = it == actions.end() ? nullptr : *it;
            // A step that matches nothing, or an item with no submenu before the path's end, ends
            // the walk with no result.
            menu = found ? found->menu() : nullptr;
        }
        if (!found)
            qFatal("no voice item %s", qPrintable(path.join(QLatin1String(" > "))));
        return found;
    }

    // The caption of the character's own voice in Agent > Voice, without its access-key mark.
    QString ownVoiceCaption()
    {
        QMenu *menu = m_form->voiceMenu();
        emit menu->aboutToShow();
        for (const QAction *a : menu->actions()) {
            // The own voice is the top-level item that is neither a separator nor a submenu and
            // has empty data.
            if (!a->isSeparator() && !a->menu() && a->data().toString().isEmpty())
                return QString(a->text()).remove(QLatin1Char('&'));
        }
        return QString();
    }

    // The voices checked among the items made so far.
    QStringList checkedVoices() const
    {
        QStringList checked;
        // findChildren searches nested children too, so the voices in submenus made so far are
        // included.
        for (const QAction *a : m_form->voiceMenu()->findChildren<QAction *>()) {
            if (a->isChecked())
                checked << a->data().toString();
        }
        return checked;
    }

    static QString theOffer()
    {
        // Built in the asker's record shape: icon, caption, text and buttons.
        return QStringLiteral("%1|Warning|Microsoft Agent was not installed. Do you want to get it now?|%2")
            .arg(int(QMessageBox::Warning))
            .arg(int(QMessageBox::Yes | QMessageBox::No));
    }

    // Every agent's collection plays from the one script the test sets up.
    TAgent::CharactersFactory fakeFactory()
    {
        return [this](TAgent &) { return std::make_unique<FakeCharacters>(m_script); };
    }

    CharacterControl &control() { return m_form->characterControl(); }
    ReadingChain &chain() { return m_form->readingChain(); }

    // The agent's collection is a fake in every form made while the fake factory is installed;
    // dynamic_cast on a reference throws otherwise.
    FakeCharacters &fakeCharacters() { return dynamic_cast<FakeCharacters &>(m_form->agent()->Characters()); }

    // A main window whose agent has the real character collection, which reads the files. One
    // serves the whole run: the speech engine the collection starts hangs when libespeak-ng is
    // terminated a second time in one process.
    TMainForm &formWithTheRealComponent()
    {
        // The factory is cleared only while this form is built, so it gets the real collection and
        // forms made later still get fakes.
        if (!m_realForm) {
            TAgent::setCharactersFactoryForTesting({});
            m_realForm = std::make_unique<TMainForm>();
            TAgent::setCharactersFactoryForTesting(fakeFactory());
        }
        // Enabled each time, so a test sees only what its own start-up does to it.
        m_realForm->readFromCaretMenuItem()->setEnabled(true);
        return *m_realForm;
    }

    // Files the real collection refuses, each with words of the reason it gives.
    void badCharacterFiles()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cause");
        const auto write = [this](const QString &name, const QByteArray &bytes) {
            return TestCharacters::write(m_fixture->filePath(name), bytes);
        };
        QTest::newRow("a file that is not there")
            << m_fixture->filePath(QStringLiteral("nothere.acs")) << "does not exist";
        QTest::newRow("an empty file") << write(QStringLiteral("empty.acs"), QByteArray()) << "is empty";
        QTest::newRow("a foreign file")
            << write(QStringLiteral("book.acs"), QByteArrayLiteral("Once upon a time.\r\n"))
            << "is not a character file that Lexora Reader can read";
        // The first 30 bytes of a valid test character file.
        QTest::newRow("a character file cut short")
            << write(QStringLiteral("cut.acs"), TestCharacters::build().left(30)) << "ends early";
    }

    void startedUp()
    {
        control().setPuppetFile(puppet);
        control().characterStartUp();
        // The start-up must have succeeded; the log is then cleared so a test sees only its own
        // calls.
        QVERIFY(control().AgentReady());
        m_script.log.clear();
    }

    void trigger(Command command)
    {
        switch (command) {
        case Command::ReadFromCaretPopup:
            m_form->readFromCaretMenuItem()->trigger();
            break;
        case Command::ReadFromCaretMenu:
            m_form->readFromCaretMenuItem2()->trigger();
            break;
        case Command::Read:
            m_form->readMenuItem()->trigger();
            break;
        case Command::Pause:
            m_form->pauseMenuItem()->trigger();
            break;
        case Command::Hide:
            m_form->hideMenuItem()->trigger();
            break;
        case Command::Stop:
            m_form->stopAction()->trigger();
            break;
        case Command::KeyReadFromCaret:
            pressInText(Qt::Key_F5);
            break;
        case Command::KeyPause:
            pressInText(Qt::Key_F6);
            break;
        case Command::KeyContinue:
            pressInText(Qt::Key_F7);
            break;
        case Command::KeyStop:
            pressInText(Qt::Key_F8);
            break;
        }
    }

    void pressInText(Qt::Key key)
    {
        // The window is shown, made active and its text view focused, so the key goes where a user
        // would press it.
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->lexoraMemo()->setFocus();
        QTest::keyClick(m_form->lexoraMemo(), key);
    }

    std::unique_ptr<MainFormFixture> m_fixture;
    CharacterScript m_script;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<TMainForm> m_realForm;
    QStringList m_questions;
    QStringList m_details;
    QStringList m_opened;
    QMessageBox::StandardButton m_answer = QMessageBox::No;
};

QTEST_MAIN(TestAgentControl)
#include "tst_agentcontrol.moc"
