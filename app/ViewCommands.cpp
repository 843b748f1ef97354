// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's View menu. It comes after the Help menu, so that every menu and access key the
// reader has always had stays where it was.
#include "app/FindBar.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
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
    createZoomAndScreenCommands();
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

void TMainForm::createZoomAndScreenCommands()
{
    viewMenu->addSeparator();
    zoomInAction = addCommand(viewMenu, QStringLiteral("Zoom &In"), "zoomInAction", &TMainForm::zoomIn);
    zoomInAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOutAction = addCommand(viewMenu, QStringLiteral("Zoom &Out"), "zoomOutAction", &TMainForm::zoomOut);
    zoomOutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    normalSizeAction =
        addCommand(viewMenu, QStringLiteral("&Normal Size"), "normalSizeAction", &TMainForm::normalSize);
    normalSizeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    viewMenu->addSeparator();
    fullScreenAction = addCommand(viewMenu, QStringLiteral("F&ull Screen"), "fullScreenAction",
                                  &TMainForm::toggleFullScreen);
    fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    fullScreenAction->setCheckable(true);
}

void TMainForm::zoomIn()
{
    LexoraMemo->zoomBy(1);
}

void TMainForm::zoomOut()
{
    LexoraMemo->zoomBy(-1);
}

void TMainForm::normalSize()
{
    LexoraMemo->setLogicalFontHeight(m_chosenFontHeight);
}

void TMainForm::toggleFullScreen()
{
    if (isFullScreen()) {
        showNormal();
    } else {
        // The settings keep the normal window, not the screen it fills meanwhile.
        m_normalFrame = QRect(storedPosition(), outerSize());
        showFullScreen();
    }
    fullScreenAction->setChecked(isFullScreen());
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches the window only when no widget in it wanted the key (the find bar and the
    // tree's caption editor take theirs).
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        toggleFullScreen();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::showPlace()
{
    if (!LexoraMemo->isBookShown()) {
        m_placeLabel->clear();
        return;
    }
    const qint32 caret = LexoraMemo->selStart();
    const qsizetype length = LexoraMemo->wholeText().size();
    QString chapter;
    try {
        if (QTreeWidgetItem *node = TreeView->ChapterAt(caret)) {
            chapter = node->text(0);
            // The contents follow the reader, but never take the keyboard or move under the user.
            if (!TreeView->hasFocus() && TreeView->selectedNode() != node) {
                TreeView->setSelectedNode(node);
                TreeView->scrollToItem(node);
            }
        }
    } catch (const std::exception &) {
        // A tree with chapters that were all deleted has no chapter to name.
    }
    const int percent = length > 0 ? int(qint64(caret) * 100 / length) : 0;
    m_placeLabel->setText(chapter.isEmpty() ? tr("%1%").arg(percent)
                                            : tr("%1 \u2014 %2%").arg(chapter).arg(percent));
}
