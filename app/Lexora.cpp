// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Lexora.h"

#include "app/ErrorBoundary.h"
#include "app/FindBar.h"
#include "app/TreeContents.h"
#include "book/BookDocument.h"
#include "book/BookText.h"
#include "book/FontHeight.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/LexoraError.h"
#include "common/RecentBooks.h"
#include "common/SafeFile.h"
#include "common/StringFns.h"
#include "contents/LexoraTreeView.h"
#include "dialogs/InsertBookmark.h"
#include "dialogs/SpeedUnit.h"
#include "dialogs/UAboutBox.h"
#include "speech/agent/agent/TAgent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

QString LineBreak;
QString PuppetFile;
QPointer<AgentCharacter> Character;
AgentRequestPtr SpeakRequest;
bool AgentReady = false;
TMainForm *MainForm = nullptr;

namespace {
// Confirming a file in either file dialog makes its folder the current directory, where the
// relative "help.htm" of Help > Contents is then looked up.
QString runFileDialog(QWidget *parent, const QString &filter, const QString &initialDir)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), initialDir, filter);
    if (!path.isEmpty())
        QDir::setCurrent(QFileInfo(path).absolutePath());
    return path;
}
} // namespace

TMainForm::TMainForm(QWidget *parent, RememberedBook when) : QMainWindow(parent), m_rememberedBook(when)
{
    setWindowTitle(QStringLiteral("Lexora Reader"));
    createLayout();
    createMenus();
    Agent = new TAgent(this);
    connect(Agent, &TAgent::Click, this,
            [this](const QString &id, short button, short shift, short x, short y) {
                ErrorBoundary::run(this, [&] { AgentClick(id, button, shift, x, y); });
            });
    connect(Agent, &TAgent::Hide, this, [this](const QString &id, short cause) {
        ErrorBoundary::run(this, [&] { AgentHide(id, cause); });
    });
    connect(Agent, &TAgent::RequestComplete, this, [this](const AgentRequestPtr &request) {
        ErrorBoundary::run(this, [&] { AgentRequestComplete(request); });
    });

    m_fontDialogFont = QApplication::font();
    m_fontDialogFont.setPixelSize(11);
    OpenDialog = [this] { return runFileDialog(this, QStringLiteral("Text files (*.txt)"), QString()); };
    OpenDialogAgent = [this] {
        return runFileDialog(this, QStringLiteral("Microsoft Agent Characters (*.acs)"),
                             shippedDataPath(QStringLiteral("characters")));
    };
    LoseBookmarksBox = [this](const QString &question, const QString &goOn) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Lexora Reader"), question,
                        QMessageBox::NoButton, this);
        const QAbstractButton *go = box.addButton(goOn, QMessageBox::DestructiveRole);
        QPushButton *stay = box.addButton(tr("&Stay"), QMessageBox::RejectRole);
        box.setDefaultButton(stay);
        box.setEscapeButton(stay);
        box.exec();
        return box.clickedButton() == go;
    };
    FontDialog = [this](QFont &chosen) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, chosen, this);
        if (ok)
            chosen = f;
        return ok;
    };

    MainForm = this;
    ErrorBoundary::run(this, [this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::createLayout()
{
    move(41, 69);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(17);
    Splitter->setChildrenCollapsible(false);
    // A raised bar, so the handle can be seen and grabbed.
    Splitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle { background: palette(button); border: 1px solid palette(mid);"
        " border-left-color: palette(light); border-top-color: palette(light); margin: 0 4px; }"));

    LeftPanel = new QFrame(Splitter);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    LeftPanel->setMinimumWidth(30);
    auto *leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(1, 1, 1, 1);
    LexoraMemo = new TLexoraMemo(LeftPanel);
    LexoraMemo->setObjectName(QStringLiteral("LexoraMemo"));
    leftLayout->addWidget(LexoraMemo);
    findBar = new FindBar(LexoraMemo, LeftPanel);
    findBar->setObjectName(QStringLiteral("findBar"));
    findBar->hide();
    leftLayout->addWidget(findBar);

    RightPanel = new QFrame(Splitter);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    auto *rightLayout = new QHBoxLayout(RightPanel);
    rightLayout->setContentsMargins(1, 1, 1, 1);
    TreeView = new TLexoraTreeView(RightPanel);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    rightLayout->addWidget(TreeView);

    Splitter->addWidget(LeftPanel);
    Splitter->addWidget(RightPanel);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    setCentralWidget(Splitter);
    resize(812, 554 + menuBar()->sizeHint().height());
    setLeftPanelWidth(450);

    setTabOrder(LexoraMemo, TreeView);
    LexoraMemo->setFocus();
    connect(TreeView, &TLexoraTreeView::Click, this, ErrorBoundary::guarded(this, &TMainForm::TreeViewClick));

    // The place is shown once the caret has settled: the reading chain and CharsAt move it and back.
    m_placeLabel = new QLabel(this);
    m_placeLabel->setObjectName(QStringLiteral("placeLabel"));
    statusBar()->addPermanentWidget(m_placeLabel);
    auto *placeTimer = new QTimer(this);
    placeTimer->setSingleShot(true);
    placeTimer->setInterval(50);
    connect(placeTimer, &QTimer::timeout, this, &TMainForm::showPlace);
    connect(LexoraMemo, &TLexoraMemo::cursorPositionChanged, placeTimer, qOverload<>(&QTimer::start));

    m_loadingLabel = new QLabel(this);
    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingBar = new QProgressBar(this);
    m_loadingBar->setObjectName(QStringLiteral("loadingBar"));
    m_loadingBar->setRange(0, 0); // how far the layout has come is not known: a busy bar
    m_loadingBar->setMaximumWidth(160);
    m_loadingBar->setTextVisible(false);
    statusBar()->addWidget(m_loadingLabel);
    statusBar()->addWidget(m_loadingBar);
    showBookLoading(false);
    connect(LexoraMemo, &TLexoraMemo::loadingChanged, this, &TMainForm::showBookLoading);
}

void TMainForm::showBookLoading(bool loading)
{
    // A book that is in place within a moment needs no sign; it would only flicker.
    if (loading) {
        m_loadingLabel->setText(tr("Opening %1\u2026").arg(QFileInfo(LexoraMemo->FileName).fileName()));
        QTimer::singleShot(150, m_loadingBar, [this] {
            if (LexoraMemo->isLoading()) {
                m_loadingLabel->show();
                m_loadingBar->show();
            }
        });
        return;
    }
    m_loadingLabel->hide();
    m_loadingBar->hide();
}

QAction *TMainForm::addCommand(QMenu *menu, const QString &caption, const char *objectName,
                               void (TMainForm::*handler)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    if (handler)
        connect(action, &QAction::triggered, this, ErrorBoundary::guarded(this, handler));
    return action;
}

void TMainForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenuItem = file->menuAction();
    OpenBookMenuItem =
        addCommand(file, QStringLiteral("Open &Book"), "OpenBookMenuItem", &TMainForm::OpenBookMenuItemClick);
    SaveBooksettingsMenuItem =
        addCommand(file, QStringLiteral("&Save Book settings"), "SaveBooksettingsMenuItem",
                   &TMainForm::SaveBooksettingsMenuItemClick);
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    ChangeFontMenuItem2 = addCommand(file, QStringLiteral("Change &Font"), "ChangeFontMenuItem2",
                                     &TMainForm::ChangeFontMenuItemClick);
    DeleteBookmarkMenuItem2 = addCommand(file, QStringLiteral("&Delete Bookmark"), "DeleteBookmarkMenuItem2",
                                         &TMainForm::DeleteMenuItemClick);
    AddBookMarkMenuItem2 = addCommand(file, QStringLiteral("&Add BookMark"), "AddBookMarkMenuItem2",
                                      &TMainForm::AddBookMarkMenuItemClick);
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    ExitMenuClick =
        addCommand(file, QStringLiteral("E&xit"), "ExitMenuClick", &TMainForm::ExitMenuClickClick);
    createRecentBooksMenu(file);

    QMenu *agent = menuBar()->addMenu(QStringLiteral("&Agent"));
    AgentMenuItem = agent->menuAction();
    ReadFromCaretMenuItem2 = addCommand(agent, QStringLiteral("&Read From Caret"), "ReadFromCaretMenuItem2",
                                        &TMainForm::ReadFromCaretMenuItemClick);
    SelectAgentMenuItem = addCommand(agent, QStringLiteral("&Select Agent"), "SelectAgentMenuItem",
                                     &TMainForm::SelectAgentMenuItemClick);
    ChangeSpeedMenuItem = addCommand(agent, QStringLiteral("&Change Speed"), "ChangeSpeedMenuItem",
                                     &TMainForm::ChangeSpeedMenuItemClick);
    createReadAloudCommands(agent);
    createVoiceMenu(agent);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenuItem = help->menuAction();
    AboutMenuItem =
        addCommand(help, QStringLiteral("&About"), "AboutMenuItem", &TMainForm::AboutMenuItemClick);
    ContentsMenuItem =
        addCommand(help, QStringLiteral("&Contents"), "ContentsMenuItem", &TMainForm::ContentsMenuItemClick);
    createViewMenu();

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    ChangeFontMenuItem = addCommand(PopupMenu, QStringLiteral("Change &Font"), "ChangeFontMenuItem",
                                    &TMainForm::ChangeFontMenuItemClick);
    AddBookMarkMenuItem = addCommand(PopupMenu, QStringLiteral("Add &BookMark"), "AddBookMarkMenuItem",
                                     &TMainForm::AddBookMarkMenuItemClick);
    ReadFromCaretMenuItem = addCommand(PopupMenu, QStringLiteral("&Read From Caret"), "ReadFromCaretMenuItem",
                                       &TMainForm::ReadFromCaretMenuItemClick);
    LexoraMemo->setPopupMenu(PopupMenu);

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    DeleteMenuItem = addCommand(TreePopupMenu, QStringLiteral("Delete"), "DeleteMenuItem",
                                &TMainForm::DeleteMenuItemClick);
    TreeView->setPopupMenu(TreePopupMenu);

    AgentPopup = new QMenu(this);
    AgentPopup->setObjectName(QStringLiteral("AgentPopup"));
    ReadMenuItem =
        addCommand(AgentPopup, QStringLiteral("&Read"), "ReadMenuItem", &TMainForm::ReadMenuItemClick);
    PauseMenuItem =
        addCommand(AgentPopup, QStringLiteral("&Pause"), "PauseMenuItem", &TMainForm::PauseMenuItemClick);
    HideMenuItem =
        addCommand(AgentPopup, QStringLiteral("&Hide"), "HideMenuItem", &TMainForm::HideMenuItemClick);
}

int TMainForm::leftPanelWidth() const
{
    return LeftPanel->width();
}

void TMainForm::setLeftPanelWidth(int panelWidth)
{
    // The splitter cannot cope with widths near the integer limit; no panel is wider than a window.
    panelWidth = qBound(LeftPanel->minimumWidth(), panelWidth, largestWindowSize().width());
    const int total = qMax(Splitter->width(), width());
    Splitter->setSizes({panelWidth, qMax(1, total - panelWidth - Splitter->handleWidth())});
    LeftPanel->resize(panelWidth, LeftPanel->height());
}

QSize TMainForm::largestWindowSize() const
{
    // A window is never made larger than the whole desktop (but a
    // 4096-pixel square is always allowed): a damaged file must not ask for gigabytes of window.
    QSize limit(4096, 4096);
    if (const QScreen *s = screen())
        limit = limit.expandedTo(s->virtualSize());
    return limit;
}

QSize TMainForm::outerSize() const
{
    return frameGeometry().size();
}

void TMainForm::setOuterSize(const QSize &wanted)
{
    const QSize size = wanted.boundedTo(largestWindowSize());
    m_outerSizeWanted = size;
    m_frameApplied = frameGeometry().size() - this->size();
    resize(size - m_frameApplied);
}

void TMainForm::keepOuterSize()
{
    // The frame's size is known only once the window system has framed the window; until then the
    // outer size asked for is kept in mind, so that a start and a close without a change by the
    // user write back what was read, with a window manager or without.
    if (!m_outerSizeWanted || !windowHandle() ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QSize frame = frameGeometry().size() - size();
    if (frame == m_frameApplied) {
        // The size changed without the frame: the user or the window manager chose it.
        if (outerSize() != *m_outerSizeWanted)
            m_outerSizeWanted.reset();
        return;
    }
    m_frameApplied = frame;
    resize(*m_outerSizeWanted - frame);
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    keepOuterSize();
}

void TMainForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    keepOuterSize();
}

void TMainForm::FormCreate()
{
    LoadSettings();
    LineBreak = QString(QChar(13));
    connectBookDocument();
    if (m_rememberedBook == RememberedBook::OpenOnceShown) {
        // Queued now, so that it comes before anything a launch queues once the window is up.
        QTimer::singleShot(0, this, [this] {
            ErrorBoundary::run(this, [this] { openRememberedBook(); });
            emit rememberedBookOpened();
        });
    } else {
        openRememberedBook();
        QTimer::singleShot(0, this, &TMainForm::rememberedBookOpened);
    }
    SpeechSpeed = 140;
    TreeView->viewport()->update();
    if (!PuppetFile.isEmpty())
        characterStartUp();
    ParagraphBreak = QString(2, QChar(13));
}

void TMainForm::connectBookDocument()
{
    BookDocument *book = LexoraMemo->document();
    m_treeContents = std::make_unique<TreeContents>(TreeView, LexoraMemo);
    book->setContents(m_treeContents.get());
    // The commands that need the book wait while one is read; each comes back as it was.
    connect(book, &BookDocument::loadingChanged, this, [this](bool loading) {
        if (!loading) {
            for (auto it = m_enabledBeforeLoad.cbegin(); it != m_enabledBeforeLoad.cend(); ++it)
                it.key()->setEnabled(it.value());
            m_enabledBeforeLoad.clear();
            return;
        }
        for (QAction *command : {OpenBookMenuItem, SaveBooksettingsMenuItem, AddBookMarkMenuItem,
                                 AddBookMarkMenuItem2, DeleteMenuItem, DeleteBookmarkMenuItem2, ReadMenuItem,
                                 ReadFromCaretMenuItem, ReadFromCaretMenuItem2, findAction, findNextAction,
                                 findPreviousAction, flowingParagraphsAction}) {
            if (command && !m_enabledBeforeLoad.contains(command)) {
                m_enabledBeforeLoad.insert(command, command->isEnabled());
                command->setEnabled(false);
            }
        }
    });
}

void TMainForm::openRememberedBook()
{
    if (!LexoraMemo->FileName.isEmpty()) {
        const bool loaded = LexoraMemo->LoadBook();
        // A damaged bookmark file costs the tree its later entries, never the reader's place.
        if (loaded || LexoraMemo->isBookShown())
            goToRememberedPlace();
        if (!loaded && LexoraMemo->isBookShown()) {
            QTimer::singleShot(0, this, [this] { reportDamagedBookmarks(); });
        } else if (!loaded) {
            // Said once the window is up; the book stays remembered, in case it comes back.
            QTimer::singleShot(0, this, [this, reason = LexoraMemo->lastLoadError()] {
                ErrorBoundary::showError(
                    this, tr("The book you were reading could not be opened: %1. It stays remembered; "
                             "File > Open Book opens another")
                              .arg(reason));
            });
        }
    }
    TreeView->viewport()->update();
}

void TMainForm::goToRememberedPlace()
{
    const qint32 pos =
        IniFile->ReadNumber(QStringLiteral("Main"), LexoraMemo->FileName, 1, IniText::KeyMatch::Exact);
    LexoraMemo->setSelStart(pos);
    // The reader expects to see where reading stopped, not what the load left in view.
    QTimer::singleShot(0, LexoraMemo, [memo = LexoraMemo] { memo->centerCursor(); });
}

void TMainForm::reportDamagedBookmarks()
{
    QString reason = LexoraMemo->lastLoadError();
    if (reason.size() > 200)
        reason = reason.left(200) + QChar(0x2026);
    const QString bookmarks = BookText::bookmarkFileName(LexoraMemo->FileName);
    QString target;
    QString refusal;
    // A backup is promised only where the file may be written at all.
    if (!SafeFile::writeTarget(bookmarks, &target, &refusal)) {
        ErrorBoundary::showError(this, tr("The bookmark file %1 could not be read (%2). It stays as it is: "
                                          "Lexora Reader does not write it, so bookmarks added now are "
                                          "not kept")
                                           .arg(QDir::toNativeSeparators(bookmarks), reason));
        return;
    }
    ErrorBoundary::showError(
        this,
        tr("The bookmark file %1 could not be read whole (%2). The contents show the entries before the "
           "fault. The file stays as it is until you change the contents; it is then kept beside the "
           "new one as a backup")
            .arg(QDir::toNativeSeparators(bookmarks), reason));
}

void TMainForm::closeStep(const std::function<void()> &step)
{
    if (!m_closeFailed)
        step();
    else
        ErrorBoundary::run(this, step);
}

bool TMainForm::FormClose()
{
    if (AgentReady && !PuppetFile.isEmpty())
        closeStep([this] { characterUnload(); });
    bool stay = false;
    closeStep([this, &stay] {
        const QString failed = saveBookSettings();
        if (failed.isEmpty())
            return;
        // While the session ends no one is there to answer: what can be saved is.
        if (m_sessionEnding || qApp->isSavingSession()) {
            std::fprintf(stderr, "Lexora Reader: %s\n", qPrintable(ErrorBoundary::boxText(failed)));
            return;
        }
        // The reading place is stored; only the new bookmarks are at stake, and the user decides.
        stay = !LoseBookmarksBox(
            tr("%1\n\nThe bookmarks of %2 have changed, and the change cannot be "
               "saved. Close anyway and lose it?")
                .arg(ErrorBoundary::boxText(failed), QFileInfo(LexoraMemo->FileName).fileName()),
            tr("&Close Anyway"));
    });
    if (stay)
        return false;
    closeStep([this] { SaveSettings(); });
    m_closed = true;
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Once the session has ended everything is saved; the window only goes.
    if (m_closed) {
        event->accept();
        return;
    }
    // A close request can arrive while a large book is being laid out; it is taken up once the
    // book is in place.
    // The window goes at once, so the user sees the close taken.
    if (LexoraMemo->isLoading()) {
        event->ignore();
        hide();
        QTimer::singleShot(100, this, [this] { close(); });
        return;
    }
    bool closed = false;
    const bool failed = !ErrorBoundary::run(this, [&] { closed = FormClose(); });
    if (closed) {
        event->accept();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    if (isHidden())
        show();
    // The failure was shown and the window stays open, so nothing is lost unseen; a user who closes
    // again has seen it and is not kept in a window that can never close. A user who chose to stay
    // has seen nothing fail.
    if (failed)
        m_closeFailed = true;
    event->ignore();
}

bool TMainForm::endSession(bool final)
{
    if (m_closed)
        return true;
    if (LexoraMemo->isLoading())
        return false;
    m_sessionEnding = true;
    const auto attempt = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Lexora Reader: %s\n", e.what());
        }
    };
    attempt([this] {
        const QString failed = saveBookSettings();
        if (!failed.isEmpty())
            throw LexoraError(failed);
    });
    attempt([this] { SaveSettings(); });
    m_sessionEnding = false;
    if (final)
        m_closed = true;
    return true;
}

void TMainForm::OpenBookMenuItemClick()
{
    // A cancelled choice leaves the shown book, its place, its tree and its files as they are.
    const QString chosen = OpenDialog();
    if (!chosen.isEmpty())
        openBook(chosen);
}

void TMainForm::openBook(const QString &path)
{
    // The shown book's bookmarks and place are kept before another book replaces it. Bookmarks that
    // cannot be saved are the user's to give up, or to stay with.
    const QString failed = saveBookSettings();
    if (!failed.isEmpty() &&
        !LoseBookmarksBox(tr("%1\n\nThe bookmarks of %2 have changed, and the change cannot be saved. "
                             "Open %3 anyway and lose it?")
                              .arg(ErrorBoundary::boxText(failed), QFileInfo(LexoraMemo->FileName).fileName(),
                                   QFileInfo(path).fileName()),
                          tr("&Open Anyway")))
        return;
    const QString previous = LexoraMemo->FileName;
    LexoraMemo->FileName = path;
    const bool loaded = LexoraMemo->LoadBook();
    if (!loaded && !LexoraMemo->isBookShown()) {
        // The book itself did not load: whatever was current (the shown book, a remembered one
        // that is not shown, or none) stays current and remembered, so the saves that follow never
        // file a tree or a caret under the new name, nor remember a book that is not there.
        LexoraMemo->FileName = previous;
        throw LexoraError(LexoraMemo->lastLoadError());
    }
    goToRememberedPlace();
    if (!loaded)
        reportDamagedBookmarks();
    if (AgentReady && !PuppetFile.isEmpty())
        characterReload();
    SaveBooksettingsMenuItemClick();
    RecentBooks(*IniFile).add(path);
}

void TMainForm::SaveBooksettingsMenuItemClick()
{
    const QString failed = saveBookSettings();
    if (!failed.isEmpty())
        throw LexoraError(failed);
}

QString TMainForm::saveBookSettings()
{
    QString failed;
    try {
        const TLexoraTreeView::SaveResult saved = LexoraMemo->SaveBookmarks();
        const QString bookmarks = QDir::toNativeSeparators(BookText::bookmarkFileName(LexoraMemo->FileName));
        if (saved.othersKept == 1)
            reportBookmarkSave(tr("A bookmark another Lexora Reader added to %1 was kept").arg(bookmarks));
        else if (saved.othersKept > 1)
            reportBookmarkSave(tr("%1 bookmarks another Lexora Reader added to %2 were kept")
                                   .arg(saved.othersKept)
                                   .arg(bookmarks));
        if (!saved.notWritten.isEmpty())
            reportBookmarkSave(tr("The contents could not be kept in %1 (%2); they are found in the book "
                                  "again next time")
                                   .arg(bookmarks, saved.notWritten));
    } catch (const LexoraError &e) {
        failed = e.message();
    }
    // The place in the book is kept whatever becomes of the bookmarks. Without a book shown there
    // is no reading position to keep.
    if (LexoraMemo->isBookShown())
        IniFile->WriteNumber(QStringLiteral("Main"), LexoraMemo->FileName, LexoraMemo->selStart(),
                             IniText::KeyMatch::Exact);
    return failed;
}

void TMainForm::reportBookmarkSave(const QString &text)
{
    if (m_sessionEnding)
        std::fprintf(stderr, "Lexora Reader: %s.\n", qPrintable(text));
    else
        statusBar()->showMessage(text, 20000);
}

void TMainForm::ChangeFontMenuItemClick()
{
    QFont chosen = m_fontDialogFont;
    if (!FontDialog(chosen))
        return;
    m_fontDialogFont = chosen;
    const qreal points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / 96.0;
    LexoraMemo->setViewFont(chosen, FontHeight::fromPoints(points));
    m_chosenFontHeight = LexoraMemo->logicalFontHeight();
}

void TMainForm::DeleteMenuItemClick()
{
    TreeView->DeleteNode(TreeView->selectedNode());
}

void TMainForm::AddBookMarkMenuItemClick()
{
    InsertBookmarkName->exec();
    const QString name = InsertBookmarkName->BookmarkName;
    if (!name.isEmpty()) {
        TreeView->setSelectedNode(TreeView->ChapterAt(LexoraMemo->selStart()));
        TreeView->AddBookmark(TreeView->selectedNode(), LexoraMemo->selStart(), name);
    }
    TreeView->setFocus();
}

void TMainForm::ExitMenuClickClick()
{
    close();
}

void TMainForm::ChangeSpeedMenuItemClick()
{
    SpeedDialog->ScrollBar->setValue(SpeechSpeed);
    SpeedDialog->exec();
    // Cancel has put the bar back where it started, so whatever the ending this is the right speed.
    SpeechSpeed = SpeedDialog->ScrollBar->value();
}

void TMainForm::AboutMenuItemClick()
{
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

void TMainForm::ContentsMenuItemClick()
{
    const QString help = helpDocumentPath();
    if (!ShellOpen(help))
        throw LexoraError(
            tr("No application could open the help document %1").arg(QDir::toNativeSeparators(help)));
}

void TMainForm::TreeViewClick()
{
    // A click with no node selected (an empty tree) goes nowhere.
    if (!TreeView->selectedNode())
        return;
    LexoraMemo->GoToPosition(-1);
    LexoraMemo->GoToPosition(TreeView->SelectedPosition());
}
