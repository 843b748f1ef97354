// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's View menu. It comes after the Help menu, so that every menu and access key the
// reader has always had stays where it was.
#include "app/FindBar.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "book/ReadingColors.h"
#include "common/IniFile.h"
#include "contents/LexoraTreeView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

void TMainForm::createViewMenu()
{
    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    m_viewMenu->setObjectName(QStringLiteral("viewMenu"));
    m_findAction = addCommand(m_viewMenu, QStringLiteral("&Find..."), "findAction", &TMainForm::showFindBar);
    m_findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findNextAction =
        addCommand(m_viewMenu, QStringLiteral("Find &Next"), "findNextAction", &TMainForm::findNext);
    m_findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    m_findPreviousAction = addCommand(m_viewMenu, QStringLiteral("Find &Previous"), "findPreviousAction",
                                      &TMainForm::findPrevious);
    m_findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    createZoomAndScreenCommands();
}

void TMainForm::showFindBar()
{
    m_findBar->open();
}

void TMainForm::findNext()
{
    m_findBar->findNext();
}

void TMainForm::findPrevious()
{
    m_findBar->findPrevious();
}

void TMainForm::createZoomAndScreenCommands()
{
    m_viewMenu->addSeparator();
    m_zoomInAction = addCommand(m_viewMenu, QStringLiteral("Zoom &In"), "zoomInAction", &TMainForm::zoomIn);
    m_zoomInAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    m_zoomOutAction =
        addCommand(m_viewMenu, QStringLiteral("Zoom &Out"), "zoomOutAction", &TMainForm::zoomOut);
    m_zoomOutAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    m_normalSizeAction =
        addCommand(m_viewMenu, QStringLiteral("&Normal Size"), "normalSizeAction", &TMainForm::normalSize);
    m_normalSizeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    m_viewMenu->addSeparator();
    m_fullScreenAction = addCommand(m_viewMenu, QStringLiteral("F&ull Screen"), "fullScreenAction",
                                    &TMainForm::toggleFullScreen);
    m_fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    m_fullScreenAction->setCheckable(true);
    m_nightReadingAction = addCommand(m_viewMenu, QStringLiteral("Night &Reading"), "nightReadingAction",
                                      &TMainForm::toggleNightReading);
    m_nightReadingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    m_nightReadingAction->setCheckable(true);
    m_flowingParagraphsAction = addCommand(m_viewMenu, QStringLiteral("&Flowing Paragraphs"),
                                           "flowingParagraphsAction", &TMainForm::toggleFlowingParagraphs);
    m_flowingParagraphsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    m_flowingParagraphsAction->setCheckable(true);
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
    m_fullScreenAction->setChecked(isFullScreen());
}

namespace {
const QString View = QStringLiteral("View");
const QString NightReading = QStringLiteral("NightReading");
const QString FlowingParagraphs = QStringLiteral("FlowingParagraphs");
} // namespace

void TMainForm::toggleFlowingParagraphs()
{
    LexoraMemo->setFlowingParagraphs(m_flowingParagraphsAction->isChecked());
}

bool TMainForm::isNightReading() const
{
    return m_nightChoice.value_or(ReadingColors::isDark(QApplication::palette()));
}

void TMainForm::toggleNightReading()
{
    m_nightChoice = m_nightReadingAction->isChecked();
    applyReadingColors();
}

void TMainForm::applyReadingColors()
{
    const bool night = isNightReading();
    m_nightReadingAction->setChecked(night);
    const QPalette page = ReadingColors::forPage(QApplication::palette(), night);
    LexoraMemo->setPagePalette(page);
    TreeView->setPagePalette(page);
}

void TMainForm::loadViewChoices()
{
    // Any other value than 0 or 1 (a hand-edited file) leaves the choice to the desktop.
    const qint32 night = IniFile->ReadNumber(View, NightReading, -1);
    if (night == 0 || night == 1)
        m_nightChoice = night == 1;
    applyReadingColors();
    const bool flowing = IniFile->ReadNumber(View, FlowingParagraphs, 0) == 1;
    m_flowingParagraphsAction->setChecked(flowing);
    LexoraMemo->setFlowingParagraphs(flowing);
}

void TMainForm::saveViewChoices()
{
    // Off is the default and is not written, so a settings file gains the key only once it is used.
    if (LexoraMemo->flowingParagraphs() || IniFile->ReadNumber(View, FlowingParagraphs, 0) != 0)
        IniFile->WriteNumber(View, FlowingParagraphs, LexoraMemo->flowingParagraphs() ? 1 : 0);
    // Nothing is written until the reader has chosen, so that the page goes on following the desktop.
    if (m_nightChoice)
        IniFile->WriteNumber(View, NightReading, *m_nightChoice ? 1 : 0);
}

void TMainForm::changeEvent(QEvent *event)
{
    // The desktop switched between light and dark while the reader runs. The views have palettes
    // of their own and would not follow; the window has none, so the application's new palette
    // reaches it as a change of its own (Qt 6 sends ApplicationPaletteChange to the application and
    // the child widgets, not to a window).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyReadingColors();
    QMainWindow::changeEvent(event);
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
    const qsizetype length = LexoraMemo->textLength();
    QString chapter;
    try {
        // The chapter the caret is in, a heading at the caret included (ChapterAt, for Add
        // BookMark, finds the node before it).
        if (QTreeWidgetItem *node = TreeView->nodeContaining(caret)) {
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
