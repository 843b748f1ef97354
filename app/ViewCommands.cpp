// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's View menu. It comes after the Help menu, so that every menu and access key the
// reader has always had stays where it was.
#include "app/FindBar.h"
#include "app/Lexora.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

void TMainForm::createViewMenu()
{
    viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    findAction = addCommand(viewMenu, QStringLiteral("&Find..."), "findAction", &TMainForm::showFindBar);
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findNextAction =
        addCommand(viewMenu, QStringLiteral("Find &Next"), "findNextAction", &TMainForm::findNext);
    findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    findPreviousAction = addCommand(viewMenu, QStringLiteral("Find &Previous"), "findPreviousAction",
                                    &TMainForm::findPrevious);
    findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
}

void TMainForm::showFindBar()
{
    findBar->open();
}

void TMainForm::findNext()
{
    findBar->findNext();
}

void TMainForm::findPrevious()
{
    findBar->findPrevious();
}
