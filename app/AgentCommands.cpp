// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side of reading aloud: the Agent menu's and the character's commands, wired to
// the reading chain and the character control that carry them out.
#include "app/Lexora.h"

#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "speech/SleepTimer.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPoint>

void TMainForm::ReadNextPiece()
{
    m_readingChain->ReadNextPiece();
}

void TMainForm::ReadFromCaretMenuItemClick()
{
    dropSpentSleepTimer();
    m_readingChain->readFromCaret();
}

void TMainForm::ReadMenuItemClick()
{
    dropSpentSleepTimer();
    m_readingChain->readOn();
}

void TMainForm::PauseMenuItemClick()
{
    dropSpentSleepTimer();
    m_readingChain->pause();
}

void TMainForm::pauseReadingAtOnce()
{
    dropSpentSleepTimer();
    m_readingChain->pauseAtOnce();
}

void TMainForm::stopReading()
{
    dropSpentSleepTimer();
    m_readingChain->stop();
}

void TMainForm::HideMenuItemClick()
{
    dropSpentSleepTimer();
    m_readingChain->hide();
}

void TMainForm::SelectAgentMenuItemClick()
{
    m_characterControl->selectCharacter(OpenDialogAgent());
}

void TMainForm::createReadAloudCommands(QMenu *agent)
{
    // Function keys: the text view gives them no meaning, so they work wherever its caret is.
    ReadFromCaretMenuItem2->setShortcut(QKeySequence(Qt::Key_F5));
    agent->addSeparator();
    // The menu's Pause silences at once; the character's own pop-up Pause lets the sentence finish.
    m_pauseAction =
        addCommand(agent, QStringLiteral("&Pause"), "pauseAction", &TMainForm::pauseReadingAtOnce);
    m_pauseAction->setShortcut(QKeySequence(Qt::Key_F6));
    m_continueAction =
        addCommand(agent, QStringLiteral("C&ontinue"), "continueAction", &TMainForm::ReadMenuItemClick);
    m_continueAction->setShortcut(QKeySequence(Qt::Key_F7));
    m_stopAction = addCommand(agent, QStringLiteral("S&top"), "stopAction", &TMainForm::stopReading);
    m_stopAction->setShortcut(QKeySequence(Qt::Key_F8));
}

void TMainForm::AgentClick(const QString &, short button, short, short x, short y)
{
    if (button == 2)
        AgentPopup->popup(QPoint(x, y));
}

void TMainForm::AgentHide(const QString &, short)
{
    m_readingChain->AgentHide();
}

void TMainForm::AgentRequestComplete(const AgentRequestPtr &request)
{
    m_readingChain->AgentRequestComplete(request);
}

void TMainForm::AgentShutdown()
{
    m_readingChain->AgentShutdown();
}
