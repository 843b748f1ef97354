// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's View menu, between Agent and Help, with an access key no other menu has, so
// every menu and access key the reader has always had still does what it did.
#include "app/FindBar.h"
#include "app/Lexora.h"
#include "book/BookDocument.h"
#include "book/LexoraMemo.h"
#include "book/ReadingColors.h"
#include "common/IniFile.h"
#include "contents/LexoraTreeView.h"
#include "dialogs/ReadingStyle.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>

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
    createEncodingMenu();
}

FindBar *TMainForm::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(LexoraMemo, LeftPanel);
        m_findBar->setObjectName(QStringLiteral("findBar"));
        m_findBar->hide();
        LeftPanel->layout()->addWidget(m_findBar);
    }
    return m_findBar;
}

void TMainForm::showFindBar()
{
    findBar()->open();
}

void TMainForm::findNext()
{
    findBar()->findNext();
}

void TMainForm::findPrevious()
{
    findBar()->findPrevious();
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
    m_readingStyleAction = addCommand(m_viewMenu, QStringLiteral("Reading &Style..."), "readingStyleAction",
                                      &TMainForm::chooseReadingStyle);
    m_viewMenu->addSeparator();
    m_contentsPaneAction = addCommand(m_viewMenu, QStringLiteral("&Contents"), "contentsPaneAction",
                                      &TMainForm::toggleContentsPane);
    m_contentsPaneAction->setShortcut(QKeySequence(Qt::Key_F9));
    m_contentsPaneAction->setCheckable(true);
    m_contentsPaneAction->setChecked(true);
}

void TMainForm::chooseReadingStyle()
{
    if (!m_readingStyleDialog) {
        m_readingStyleDialog = [this](BookLayout::PageStyle &style) {
            ReadingStyleDialog dialog(this);
            dialog.setStyle(style);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            style = dialog.style();
            return true;
        };
    }
    BookLayout::PageStyle style = LexoraMemo->pageStyle();
    if (!m_readingStyleDialog(style))
        return;
    LexoraMemo->setPageStyle(style);
    m_readingStyleKept = true;
}

namespace {
const QString ReadingStyle = QStringLiteral("ReadingStyle");
const QString Margin = QStringLiteral("Margin");
const QString LineSpacing = QStringLiteral("LineSpacing");
const QString LineLength = QStringLiteral("LineLength");
constexpr qint32 NotStored = -1;
} // namespace

void TMainForm::loadReadingStyle()
{
    // The spacing is stored in hundredths: the settings file holds whole numbers.
    BookLayout::PageStyle style = BookLayout::PageStyle::comfortable();
    const qint32 margin = IniFile->ReadNumber(ReadingStyle, Margin, NotStored);
    const qint32 spacing = IniFile->ReadNumber(ReadingStyle, LineSpacing, NotStored);
    const qint32 length = IniFile->ReadNumber(ReadingStyle, LineLength, NotStored);
    m_readingStyleKept = margin != NotStored || spacing != NotStored || length != NotStored;
    if (margin != NotStored)
        style.margin = margin;
    if (spacing != NotStored)
        style.lineSpacing = spacing / 100.0;
    if (length != NotStored)
        style.maxLineChars = length;
    LexoraMemo->setPageStyle(style);
}

void TMainForm::saveReadingStyle()
{
    if (!m_readingStyleKept)
        return;
    const BookLayout::PageStyle &style = LexoraMemo->pageStyle();
    IniFile->WriteNumber(ReadingStyle, Margin, style.margin);
    IniFile->WriteNumber(ReadingStyle, LineSpacing, qint32(qRound(style.lineSpacing * 100)));
    IniFile->WriteNumber(ReadingStyle, LineLength, style.maxLineChars);
}

void TMainForm::toggleContentsPane()
{
    const bool show = m_contentsPaneAction->isChecked();
    if (show == m_contentsShown)
        return;
    m_contentsShown = show;
    if (show) {
        RightPanel->show();
        setLeftPanelWidth(width() - Splitter->handleWidth() - m_hiddenTreeWidth);
    } else {
        m_hiddenTreeWidth = qMax(0, width() - Splitter->handleWidth() - leftPanelWidth());
        // The keyboard stays in the book rather than going nowhere.
        if (TreeView->hasFocus())
            LexoraMemo->setFocus();
        RightPanel->hide();
    }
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
const QString Contents = QStringLiteral("Contents");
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
    m_contentsPaneAction->setChecked(IniFile->ReadNumber(View, Contents, 1) != 0);
    toggleContentsPane();
    loadReadingStyle();
}

void TMainForm::saveViewChoices()
{
    // Off is the default and is not written, so a settings file gains the key only once it is used.
    if (LexoraMemo->flowingParagraphs() || IniFile->ReadNumber(View, FlowingParagraphs, 0) != 0)
        IniFile->WriteNumber(View, FlowingParagraphs, LexoraMemo->flowingParagraphs() ? 1 : 0);
    // Shown is the default, written only once the contents were hidden.
    if (!m_contentsShown || IniFile->ReadNumber(View, Contents, 1) != 1)
        IniFile->WriteNumber(View, Contents, m_contentsShown ? 1 : 0);
    // Nothing is written until the reader has chosen, so that the page goes on following the desktop.
    if (m_nightChoice)
        IniFile->WriteNumber(View, NightReading, *m_nightChoice ? 1 : 0);
    saveReadingStyle();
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

void TMainForm::updateWindowTitle()
{
    const QString program = QStringLiteral("Lexora Reader");
    // The book whose text is shown, whatever name a failed open left behind.
    const QString shown = LexoraMemo->document()->path();
    setWindowTitle(
        shown.isEmpty() ? program : QStringLiteral("%1 \u2014 %2").arg(QFileInfo(shown).fileName(), program));
}

void TMainForm::showPlace()
{
    updateWindowTitle();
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
