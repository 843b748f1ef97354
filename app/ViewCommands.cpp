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
    nightReadingAction = addCommand(viewMenu, QStringLiteral("Night &Reading"), "nightReadingAction",
                                    &TMainForm::toggleNightReading);
    nightReadingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    nightReadingAction->setCheckable(true);
    flowingParagraphsAction = addCommand(viewMenu, QStringLiteral("&Flowing Paragraphs"),
                                         "flowingParagraphsAction", &TMainForm::toggleFlowingParagraphs);
    flowingParagraphsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    flowingParagraphsAction->setCheckable(true);
    // The page follows the desktop's colours as they change (see eventFilter).
    qApp->installEventFilter(this);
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

namespace {
const QString View = QStringLiteral("View");
const QString NightReading = QStringLiteral("NightReading");
const QString FlowingParagraphs = QStringLiteral("FlowingParagraphs");
} // namespace

void TMainForm::toggleFlowingParagraphs()
{
    LexoraMemo->setFlowingParagraphs(flowingParagraphsAction->isChecked());
}

bool TMainForm::isNightReading() const
{
    return m_nightChoice.value_or(ReadingColors::isDark(QApplication::palette()));
}

void TMainForm::toggleNightReading()
{
    m_nightChoice = nightReadingAction->isChecked();
    applyReadingColors();
}

void TMainForm::applyReadingColors()
{
    const bool night = isNightReading();
    nightReadingAction->setChecked(night);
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
    flowingParagraphsAction->setChecked(flowing);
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

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // The desktop switched between light and dark while the reader runs. The application hears of
    // it; a window whose views have palettes of their own may not.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        applyReadingColors();
    return QMainWindow::eventFilter(watched, event);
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
