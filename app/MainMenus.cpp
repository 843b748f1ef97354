// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menus: File, Agent, View and Help, the specified ones with their items,
// and the pop-up menus of the text, the contents and the character. Every command runs through
// the error boundary.
#include "app/Lexora.h"

#include "app/ErrorBoundary.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// Appends an action with the caption to the menu and gives it the object name, so findChild can
// look the action up by that name. When a handler is given, its triggered signal runs the handler
// wrapped by ErrorBoundary::guarded. The action is returned so the caller can keep it in a member
// and add a shortcut.
QAction *TMainForm::addCommand(QMenu *menu, const QString &caption, const char *objectName,
                               void (TMainForm::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    // A null handler gives an action with no connection at all.
    if (handler)
        connect(action, &QAction::triggered, this, ErrorBoundary::guarded(this, handler));
    return action;
}

// The menu bar shows its menus in the order of the addMenu calls: File, Agent, the View menu from
// createViewMenu, then Help. Within each menu, items follow the order of the calls here.
// LexoraMemo and TreeView are dereferenced below, so they must exist before this runs.
void TMainForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    // The action that stands for the whole File menu in the menu bar, as opposed to any of its
    // items.
    FileMenuItem = file->menuAction();
    OpenBookMenuItem =
        addCommand(file, QStringLiteral("Open &Book"), "OpenBookMenuItem", &TMainForm::OpenBookMenuItemClick);
    // The platform's standard Open key, which is Ctrl+O on most desktops.
    OpenBookMenuItem->setShortcut(QKeySequence::Open);
    SaveBooksettingsMenuItem =
        addCommand(file, QStringLiteral("&Save Book settings"), "SaveBooksettingsMenuItem",
                   &TMainForm::SaveBooksettingsMenuItemClick);
    // Separators are named too, so they can be found by object name like the items.
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    ChangeFontMenuItem2 = addCommand(file, QStringLiteral("Change &Font"), "ChangeFontMenuItem2",
                                     &TMainForm::ChangeFontMenuItemClick);
    // This item shares DeleteMenuItemClick with the contents pop-up's Delete below. Likewise, the
    // two Change Font items share one handler, and so do the two Add BookMark items.
    DeleteBookmarkMenuItem2 = addCommand(file, QStringLiteral("&Delete Bookmark"), "DeleteBookmarkMenuItem2",
                                         &TMainForm::DeleteMenuItemClick);
    AddBookMarkMenuItem2 = addCommand(file, QStringLiteral("&Add BookMark"), "AddBookMarkMenuItem2",
                                      &TMainForm::AddBookMarkMenuItemClick);
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    // Export Audiobook and Recent Books above Exit, as desktop file menus have them.
    m_exportAction = addCommand(file, QStringLiteral("Ex&port Audiobook…"), "ExportAudiobookMenuItem",
                                &TMainForm::exportAudiobook);
    // Called at this point so the Recent Books submenu sits after Export Audiobook and before
    // Exit.
    createRecentBooksMenu(file);
    ExitMenuClick =
        addCommand(file, QStringLiteral("E&xit"), "ExitMenuClick", &TMainForm::ExitMenuClickClick);

    QMenu *agent = menuBar()->addMenu(QStringLiteral("&Agent"));
    AgentMenuItem = agent->menuAction();
    ReadFromCaretMenuItem2 = addCommand(agent, QStringLiteral("&Read From Caret"), "ReadFromCaretMenuItem2",
                                        &TMainForm::ReadFromCaretMenuItemClick);
    SelectAgentMenuItem = addCommand(agent, QStringLiteral("&Select Agent"), "SelectAgentMenuItem",
                                     &TMainForm::SelectAgentMenuItemClick);
    ChangeSpeedMenuItem = addCommand(agent, QStringLiteral("&Change Speed"), "ChangeSpeedMenuItem",
                                     &TMainForm::ChangeSpeedMenuItemClick);
    // These three calls append further Agent items after Change Speed, in call order.
    createReadAloudCommands(agent);
    createVoiceMenu(agent);
    createSleepTimerMenu(agent);

    // View before Help, which the desktop's convention puts last.
    createViewMenu();
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenuItem = help->menuAction();
    AboutMenuItem =
        addCommand(help, QStringLiteral("&About"), "AboutMenuItem", &TMainForm::AboutMenuItemClick);
    ContentsMenuItem =
        addCommand(help, QStringLiteral("&Contents"), "ContentsMenuItem", &TMainForm::ContentsMenuItemClick);
    // F1 opens Contents, not About.
    ContentsMenuItem->setShortcut(QKeySequence(Qt::Key_F1));

    // Parented to the window so Qt deletes the menu with it. A QMenu created without addMenu
    // appears in no menu bar and shows only when popped up.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    ChangeFontMenuItem = addCommand(PopupMenu, QStringLiteral("Change &Font"), "ChangeFontMenuItem",
                                    &TMainForm::ChangeFontMenuItemClick);
    AddBookMarkMenuItem = addCommand(PopupMenu, QStringLiteral("Add &BookMark"), "AddBookMarkMenuItem",
                                     &TMainForm::AddBookMarkMenuItemClick);
    ReadFromCaretMenuItem = addCommand(PopupMenu, QStringLiteral("&Read From Caret"), "ReadFromCaretMenuItem",
                                       &TMainForm::ReadFromCaretMenuItemClick);
    // The text view gets the pop-up menu only after all three of its items are in place.
    LexoraMemo->setPopupMenu(PopupMenu);

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    DeleteMenuItem = addCommand(TreePopupMenu, QStringLiteral("Delete"), "DeleteMenuItem",
                                &TMainForm::DeleteMenuItemClick);
    // Runs after Delete is added and before the menu goes to the tree view.
    createUndoDeleteCommand();
    TreeView->setPopupMenu(TreePopupMenu);

    // The character's pop-up is only built here; nothing in this function hands it to a widget.
    AgentPopup = new QMenu(this);
    AgentPopup->setObjectName(QStringLiteral("AgentPopup"));
    ReadMenuItem =
        addCommand(AgentPopup, QStringLiteral("&Read"), "ReadMenuItem", &TMainForm::ReadMenuItemClick);
    PauseMenuItem =
        addCommand(AgentPopup, QStringLiteral("&Pause"), "PauseMenuItem", &TMainForm::PauseMenuItemClick);
    HideMenuItem =
        addCommand(AgentPopup, QStringLiteral("&Hide"), "HideMenuItem", &TMainForm::HideMenuItemClick);
}
