// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control of the speaking character and the reading chain. A guarded step
// swallows its failure; every other step lets it reach the error boundary, which skips the rest of
// the handler.
#include "app/Lexora.h"

#include "app/MessageBoxes.h"
#include "book/LexoraMemo.h"
#include "common/LexoraError.h"
#include "common/StringFns.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/base/AgentLog.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>
#include <QUrl>

namespace {

template <typename Step> void guarded(Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCDebug(lcAgent) << "guarded step failed:" << e.what();
    }
}

// The text of a failure as the error box would show it, for where it is shown some other way.
QString reasonOf(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const LexoraError *>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

// The speaking character is part of the program here, so the offer to get it leads to the help
// document's section on the character and speech set-up, found as Help > Contents finds the
// document.
void openCharacterHelp()
{
    QUrl url = QUrl::fromLocalFile(helpDocumentPath());
    url.setFragment(QStringLiteral("speaking-character"));
    ShellOpen(url.toString());
}

void loadPuppet(TAgent &agent)
{
    agent.Characters().Load(PuppetFile, PuppetFile);
    Character = agent.Characters().Character(PuppetFile);
    loadedCharacter().setAutoPopupMenu(false);
}

} // namespace

AgentCharacter &loadedCharacter()
{
    if (!Character)
        throw LexoraError(QCoreApplication::translate(
            "TMainForm", "No speaking character is loaded. Choose one with Agent > Select Agent"));
    return *Character;
}

void TMainForm::characterStartUp()
{
    try {
        if (PuppetFile.isEmpty())
            return;
        connect(Agent, &TAgent::Shutdown, this, &TMainForm::AgentShutdown, Qt::UniqueConnection);
        Agent->setConnected(true);
        loadPuppet(*Agent);
        AgentReady = true;
    } catch (const std::exception &e) {
        qCWarning(lcAgent) << "the speaking character did not start:" << e.what();
        AgentReady = false;
        ReadFromCaretMenuItem->setEnabled(false);
        // The question is the one users know; the real cause (often a damaged character file
        // rather than missing software) waits behind Show Details.
        if (MessageBoxes::ask(this, QMessageBox::Warning, QStringLiteral("Warning"),
                              QStringLiteral("Microsoft Agent was not installed. Do you want to get it now?"),
                              QMessageBox::Yes | QMessageBox::No, reasonOf(e)) == QMessageBox::Yes)
            openCharacterHelp();
    }
}

void TMainForm::characterReload()
{
    Agent->Characters().Unload(PuppetFile);
    loadPuppet(*Agent);
}

void TMainForm::characterUnload()
{
    Agent->Characters().Unload(PuppetFile);
}

void TMainForm::ReadFromCaretMenuItemClick()
{
    guarded([] {
        loadedCharacter().Show(false);
        loadedCharacter().Play(QStringLiteral("Read"));
    });
    ReadNextPiece();
}

void TMainForm::ReadMenuItemClick()
{
    // No Show: the character is on screen, since its pop-up menu was used.
    guarded([] { loadedCharacter().Play(QStringLiteral("Read")); });
    ReadNextPiece();
}

void TMainForm::PauseMenuItemClick()
{
    // The speech already handed over is not cancelled; only the chain ends.
    guarded([] { loadedCharacter().Play(QStringLiteral("ReadReturn")); });
    SpeakRequest.reset();
}

void TMainForm::stopReading()
{
    SpeakRequest.reset();
    if (!Character)
        return;
    guarded([] {
        loadedCharacter().StopSpeaking();
        loadedCharacter().Play(QStringLiteral("ReadReturn"));
    });
}

void TMainForm::createReadAloudCommands(QMenu *agent)
{
    // Function keys: the text view gives them no meaning, so they work wherever its caret is.
    ReadFromCaretMenuItem2->setShortcut(QKeySequence(Qt::Key_F5));
    agent->addSeparator();
    pauseAction = addCommand(agent, QStringLiteral("&Pause"), "pauseAction", &TMainForm::PauseMenuItemClick);
    pauseAction->setShortcut(QKeySequence(Qt::Key_F6));
    continueAction =
        addCommand(agent, QStringLiteral("C&ontinue"), "continueAction", &TMainForm::ReadMenuItemClick);
    continueAction->setShortcut(QKeySequence(Qt::Key_F7));
    stopAction = addCommand(agent, QStringLiteral("S&top"), "stopAction", &TMainForm::stopReading);
    stopAction->setShortcut(QKeySequence(Qt::Key_F8));
}

void TMainForm::HideMenuItemClick()
{
    loadedCharacter().Play(QStringLiteral("Hide"));
    SpeakRequest.reset();
}

void TMainForm::SelectAgentMenuItemClick()
{
    const QString chosen = OpenDialogAgent();
    if (chosen.isEmpty() || chosen == PuppetFile)
        return;
    // The working character goes only once the new file has proved to load, so that a damaged or
    // foreign file leaves the reader with the character it had.
    AgentCharacter *next = nullptr;
    bool nextLoaded = false;
    try {
        Agent->Characters().Load(chosen, chosen);
        nextLoaded = true;
        next = Agent->Characters().Character(chosen);
        if (!PuppetFile.isEmpty())
            Agent->Characters().Unload(PuppetFile);
    } catch (const std::exception &) {
        // Left loaded, the new character would make the collection refuse the same file next time.
        if (nextLoaded)
            guarded([this, &chosen] { Agent->Characters().Unload(chosen); });
        throw;
    }
    PuppetFile = chosen;
    Character = next;
    loadedCharacter().setAutoPopupMenu(false);
    loadedCharacter().Show(false);
    guarded([] { loadedCharacter().Play(QStringLiteral("Read")); });
}

void TMainForm::AgentClick(const QString &, short button, short, short x, short y)
{
    if (button == 2)
        AgentPopup->popup(QPoint(x, y));
}

void TMainForm::AgentHide(const QString &, short)
{
    SpeakRequest.reset();
}

void TMainForm::AgentRequestComplete(const AgentRequestPtr &request)
{
    // Loads, shows, plays and superseded speeches complete too; only the latest speech goes on.
    if (!request || request != SpeakRequest)
        return;
    if (!loadedCharacter().Visible())
        return;
    LexoraMemo->setSelStart(LexoraMemo->NextReadPos);
    ReadNextPiece();
}

void TMainForm::AgentShutdown()
{
    SpeakRequest.reset();
}
