// SPDX-License-Identifier: GPL-3.0-or-later
// Agent > Sleep Timer on the main window: its items, the minutes left in the status bar on a clock
// the test moves, and the reading it ends, after the piece being spoken or at the end of a chapter.
#include "tests/support/FakeCharacter.h"
#include "tests/support/MainFormFixture.h"

#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "speech/SleepTimer.h"
#include "tests/support/BookFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

namespace {
constexpr qint64 Minute = 60000; // milliseconds
} // namespace

class TestSleepTimerMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    CharacterScript m_script;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<FakeCharacter> m_character;
    qint64 m_now = 0;

    QList<QAction *> items() const
    {
        QList<QAction *> items;
        for (QAction *action : m_form->sleepTimerMenu()->actions()) {
            if (!action->isSeparator())
                items.append(action);
        }
        return items;
    }
    QAction *item(const QString &caption) const
    {
        for (QAction *action : items()) {
            if (action->text() == caption)
                return action;
        }
        return nullptr;
    }
    QStringList checkedItems() const
    {
        QStringList checked;
        for (QAction *action : items()) {
            if (action->isChecked())
                checked.append(action->text());
        }
        return checked;
    }
    QLabel *label() const { return m_form->findChild<QLabel *>(QStringLiteral("sleepTimerLabel")); }
    QString shown() const { return label()->isVisibleTo(m_form.get()) ? label()->text() : QString(); }

    void moveClock(qint64 ms)
    {
        m_now += ms;
        m_form->sleepTimer().refresh();
    }

    // The speech handed over last has finished, as the agent reports it.
    void finishPiece() { m_form->AgentRequestComplete(m_character->lastRequest); }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void init()
    {
        m_form = std::make_unique<TMainForm>();
        m_script = CharacterScript();
        m_character = std::make_unique<FakeCharacter>(m_script);
        m_form->characterControl().setCharacter(QString(), m_character.get());
        m_now = 1000000;
        m_form->sleepTimer().setClock([this] { return m_now; });
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        m_form.reset();
        m_character.reset();
        QCOMPARE(m_fixture->takeErrors(), QStringList());
    }

    void theItemsComeAfterTheAgentMenusOwnAndOneIsChecked()
    {
        const QList<QAction *> agent = m_form->agentMenuItem()->menu()->actions();
        QCOMPARE(agent.last(), m_form->sleepTimerMenu()->menuAction());
        QCOMPARE(m_form->sleepTimerMenu()->title(), QStringLiteral("Sl&eep Timer"));
        QCOMPARE(agent.first(), m_form->readFromCaretMenuItem2());
        QStringList captions;
        for (QAction *action : items()) {
            captions.append(action->text());
            QVERIFY(action->isCheckable());
            QVERIFY(action->actionGroup() && action->actionGroup()->isExclusive());
        }
        QCOMPARE(captions, (QStringList{"&Off", "&15 Minutes", "&30 Minutes", "&45 Minutes", "&60 Minutes",
                                        "End of &Chapter"}));
        QCOMPARE(checkedItems(), QStringList{"&Off"});
        QCOMPARE(shown(), QString());
        item(QStringLiteral("&30 Minutes"))->trigger();
        QCOMPARE(checkedItems(), QStringList{"&30 Minutes"});
        QCOMPARE(shown(), QStringLiteral("Sleep timer: 30 min left"));
        item(QStringLiteral("End of &Chapter"))->trigger();
        QCOMPARE(checkedItems(), QStringList{"End of &Chapter"});
        QCOMPARE(shown(), QStringLiteral("Sleep timer: end of chapter"));
        item(QStringLiteral("&Off"))->trigger();
        QCOMPARE(checkedItems(), QStringList{"&Off"});
        QCOMPARE(shown(), QString());
        QVERIFY(!m_form->sleepTimer().isRunning());
    }

    void theStatusBarCountsTheMinutesDown()
    {
        item(QStringLiteral("&15 Minutes"))->trigger();
        QCOMPARE(shown(), QStringLiteral("Sleep timer: 15 min left"));
        moveClock(59000);
        QCOMPARE(shown(), QStringLiteral("Sleep timer: 15 min left"));
        moveClock(1000);
        QCOMPARE(shown(), QStringLiteral("Sleep timer: 14 min left"));
        moveClock(13 * Minute + 30000);
        QCOMPARE(shown(), QStringLiteral("Sleep timer: 1 min left"));
        // The timer looks at its clock by itself too.
        m_now += 30000 - 1;
        QTRY_COMPARE(shown(), QStringLiteral("Sleep timer: 1 min left"));
        // Time that runs out while nothing is read turns the timer off.
        m_now += 1;
        QTRY_COMPARE(shown(), QString());
        QCOMPARE(checkedItems(), QStringList{"&Off"});
        QCOMPARE(m_script.log.filter(QStringLiteral("ReadReturn")), QStringList());
    }

    // Time up while a piece is spoken: the piece is heard to its end, the next is not started, the
    // reading ends as Pause ends it and the caret waits where the next piece starts.
    void timeUpEndsTheReadingAfterThePiece()
    {
        BookFixture::showText(m_form->lexoraMemo(), QStringLiteral("One here. Two there. Three."));
        m_form->lexoraMemo()->setSelStart(0);
        item(QStringLiteral("&15 Minutes"))->trigger();
        m_form->readFromCaretMenuItem2()->trigger();
        finishPiece();
        QCOMPARE(m_character->spoken.size(), 2);
        const qint32 next = m_form->readingChain().NextReadPos();
        moveClock(15 * Minute);
        QCOMPARE(shown(), QStringLiteral("Sleep timer: stopping after this piece"));
        QCOMPARE(checkedItems(), QStringList{"&15 Minutes"});
        QCOMPARE(m_script.log.filter(QStringLiteral("StopSpeaking")), QStringList());
        finishPiece();
        QCOMPARE(m_character->spoken.size(), 2);
        QVERIFY(!m_form->readingChain().SpeakRequest());
        // The last word is let play out of the device: the chain ends as Pause ends it, never
        // cutting what is still to be heard.
        QCOMPARE(m_script.log.filter(QStringLiteral("StopSpeaking")), QStringList());
        QCOMPARE(m_script.log.last(), QStringLiteral("Play(ReadReturn)"));
        QCOMPARE(m_form->lexoraMemo()->selStart(), next);
        QCOMPARE(m_form->lexoraMemo()->selLength(), 0);
        QCOMPARE(checkedItems(), QStringList{"&Off"});
        QCOMPARE(shown(), QString());
        QCOMPARE(m_form->statusBar()->currentMessage(), QStringLiteral("The sleep timer ended the reading."));
        // Reading on starts where the reading ended and goes on.
        m_form->continueAction()->trigger();
        finishPiece();
        QCOMPARE(m_character->spoken.size(), 4);
        QVERIFY(m_character->spoken.at(2).endsWith(QStringLiteral("three")));
    }

    // A reader who stops or goes on reading once the time is up has taken over: the timer is off.
    void readingOnAfterTimeUpIsNotEndedAgain()
    {
        BookFixture::showText(m_form->lexoraMemo(), QStringLiteral("One here. Two there. Three."));
        m_form->lexoraMemo()->setSelStart(0);
        item(QStringLiteral("&15 Minutes"))->trigger();
        m_form->readFromCaretMenuItem2()->trigger();
        moveClock(15 * Minute);
        m_form->stopAction()->trigger();
        QVERIFY(!m_form->sleepTimer().isRunning());
        // Continue reads the stopped piece again; its end leads on to the next piece.
        m_form->continueAction()->trigger();
        finishPiece();
        QCOMPARE(m_character->spoken.size(), 3);
        QVERIFY(m_form->readingChain().SpeakRequest());
    }

    // End of Chapter: the reading ends before the piece that would start at or beyond the next
    // chapter's start, the blank line before the heading not counted, so the next chapter's heading
    // is not read; the last chapter ends at the end of the book. Chapters are the tree's.
    void endOfChapterEndsBeforeTheNextChapter_data()
    {
        QTest::addColumn<QString>("from");  // the text the reading starts at
        QTest::addColumn<QString>("until"); // the text at which the reading ends (empty: the start)
        QTest::addColumn<int>("pieces");
        QTest::newRow("from inside the first chapter to the second") << "Alpha"
                                                                     << "CHAPTER II" << 2;
        QTest::newRow("from a chapter's heading to the next chapter") << "CHAPTER II"
                                                                      << "CHAPTER III" << 3;
        QTest::newRow("the last chapter ends at the end of the book") << "Epsilon" << QString() << 2;
    }
    void endOfChapterEndsBeforeTheNextChapter()
    {
        QFETCH(QString, from);
        QFETCH(QString, until);
        QFETCH(int, pieces);
        const QString text = QStringLiteral("Title page.\r\r CHAPTER I\r\rAlpha one. Beta two.\r\r"
                                            "CHAPTER II\r\rGamma three. Delta four.\r\r"
                                            "CHAPTER III\r\rEpsilon five.");
        TLexoraMemo *memo = m_form->lexoraMemo();
        BookFixture::showText(memo, text);
        BookFixture::addChapterNodes(m_form->treeView(), memo);
        QCOMPARE(m_form->treeView()->nodeCount(), 3);
        memo->setSelStart(qint32(text.indexOf(from)));
        item(QStringLiteral("End of &Chapter"))->trigger();
        m_form->readFromCaretMenuItem2()->trigger();
        for (int i = 0; i < 10 && m_form->readingChain().SpeakRequest(); ++i)
            finishPiece();
        QVERIFY(!m_form->readingChain().SpeakRequest());
        QCOMPARE(m_character->spoken.size(), pieces);
        // The caret waits where reading goes on: the blank line before the heading.
        const qint32 caret = memo->selStart();
        const qint32 heading = until.isEmpty() ? 0 : qint32(text.indexOf(until));
        QVERIFY2(caret <= heading && text.mid(caret, heading - caret).trimmed().isEmpty(),
                 qPrintable(QString::number(caret)));
        for (const QString &spoken : std::as_const(m_character->spoken))
            QVERIFY2(until.isEmpty() || !spoken.contains(until, Qt::CaseInsensitive), qPrintable(spoken));
        QCOMPARE(checkedItems(), QStringList{"&Off"});
        QVERIFY(m_script.log.endsWith(QStringLiteral("Play(ReadReturn)")));
    }
};

QTEST_MAIN(TestSleepTimerMenu)
#include "tst_sleeptimermenu.moc"
