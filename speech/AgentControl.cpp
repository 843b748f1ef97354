// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control of the speaking character and the reading chain.
#include "app/Lexora.h"

#include "book/LexoraMemo.h"
#include "speech/agent/TAgent.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

// Placeholders until the speaking character lands.
void TMainForm::characterStartUp() {}
void TMainForm::characterReload() {}
void TMainForm::characterUnload() {}
void TMainForm::ReadFromCaretMenuItemClick() { ReadNextPiece(); }
void TMainForm::ReadMenuItemClick() { ReadNextPiece(); }
void TMainForm::PauseMenuItemClick() { SpeakRequest.reset(); }
void TMainForm::HideMenuItemClick() { SpeakRequest.reset(); }
void TMainForm::SelectAgentMenuItemClick() {}
void TMainForm::AgentClick(const QString &, short button, short, short x, short y)
{
    if (button == 2)
        AgentPopup->popup(QPoint(x, y));
}
void TMainForm::AgentHide(const QString &, short) { SpeakRequest.reset(); }
void TMainForm::AgentRequestComplete(const AgentRequestPtr &) {}
void TMainForm::AgentShutdown() { SpeakRequest.reset(); }
