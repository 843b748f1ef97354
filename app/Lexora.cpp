// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's making: its parts laid out, the reading chain and the character control made
// and wired, the dialogs of the commands, the creation sequence, and the window's size and place.
#include "app/Lexora.h"

#include "app/ErrorBoundary.h"
#include "app/FindBar.h"
#include "app/MessageBoxes.h"
#include "app/PanelSplitter.h"
#include "app/TreeContents.h"
#include "book/BookDocument.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/StringFns.h"
#include "contents/LexoraTreeView.h"
#include "dialogs/InsertBookmark.h"
#include "dialogs/SpeedUnit.h"
#include "dialogs/UAboutBox.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/export/AudiobookExport.h"

#include <QApplication>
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
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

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
    m_characterControl = new CharacterControl(this);
    Agent = m_characterControl->Agent();
    m_readingChain = new ReadingChain(LexoraMemo, m_characterControl, this);
    wireSleepTimer();
    connect(m_readingChain, &ReadingChain::soundUnavailable, this,
            [this](const QString &message) { statusBar()->showMessage(message, 30000); });
    m_characterControl->setWarningQuestion(
        [this](const QString &caption, const QString &question, const QString &details) {
            return MessageBoxes::ask(this, QMessageBox::Warning, caption, question,
                                     QMessageBox::Yes | QMessageBox::No, details) == QMessageBox::Yes;
        });
    // Reading From Caret in the text view's menu would only fail again.
    connect(m_characterControl, &CharacterControl::startUpFailed, ReadFromCaretMenuItem,
            [this] { ReadFromCaretMenuItem->setEnabled(false); });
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

    ErrorBoundary::run(this, [this] { FormCreate(); });
}

TMainForm::~TMainForm()
{
    // A book being read uses the contents tree, which goes with this window before the view does.
    LexoraMemo->document()->cancelLoad();
    LexoraMemo->document()->setContents(nullptr);
}

void TMainForm::setDialogs(TInsertBookmarkName *insertBookmarkName, TSpeedDialog *speedDialog,
                           TAboutBox *aboutBox)
{
    InsertBookmarkName = insertBookmarkName;
    SpeedDialog = speedDialog;
    AboutBox = aboutBox;
}

void TMainForm::createLayout()
{
    move(41, 69);
    Splitter = new PanelSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(17);
    Splitter->setChildrenCollapsible(false);

    LeftPanel = new QFrame(Splitter);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    LeftPanel->setMinimumWidth(30);
    auto *leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(1, 1, 1, 1);
    LexoraMemo = new TLexoraMemo(LeftPanel);
    LexoraMemo->setObjectName(QStringLiteral("LexoraMemo"));
    LexoraMemo->setAccessibleName(tr("Book"));
    leftLayout->addWidget(LexoraMemo);

    RightPanel = new QFrame(Splitter);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    auto *rightLayout = new QHBoxLayout(RightPanel);
    rightLayout->setContentsMargins(1, 1, 1, 1);
    TreeView = new TLexoraTreeView(RightPanel);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setAccessibleName(tr("Contents"));
    rightLayout->addWidget(TreeView);

    Splitter->addWidget(LeftPanel);
    Splitter->addWidget(RightPanel);
    // The splitter settles what the window's own making and frame change on the contents; room the
    // user or the window manager gives or takes goes to the text (resizeEvent).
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
    m_framingSize = *m_outerSizeWanted - frame;
    m_framingWidth = width();
    resize(*m_framingSize);
    framingDone();
}

bool TMainForm::framingDone()
{
    // The frame is the window's, not room the user gave or took: the text keeps its width and the
    // contents give or take what the frame does (hidden, they do so once shown). A shown window
    // gets its new size later, in a resize event.
    if (!m_framingSize || size() != *m_framingSize)
        return false;
    if (!m_contentsShown)
        m_hiddenTreeWidth = qMax(0, m_hiddenTreeWidth + width() - m_framingWidth);
    m_framingSize.reset();
    return true;
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The window grew or shrank on the screen (the user, maximised, full screen): the text takes
    // the room, the contents keep their width.
    if (!framingDone() && isVisible() && event->oldSize().isValid() && m_contentsShown) {
        const int gained = width() - event->oldSize().width();
        if (gained != 0)
            setLeftPanelWidth(leftPanelWidth() + gained);
    }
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
    m_readingChain->setLineBreak(QString(QChar(13)));
    connectBookDocument();
    if (m_rememberedBook == RememberedBook::OpenOnceShown) {
        // Queued now, so that it comes before anything a launch queues once the window is up.
        QTimer::singleShot(0, this, [this] { ErrorBoundary::run(this, [this] { openRememberedBook(); }); });
    } else {
        openRememberedBook();
    }
    m_readingChain->setSpeechSpeed(140);
    TreeView->viewport()->update();
    if (!m_characterControl->PuppetFile().isEmpty()) {
        if (m_rememberedBook == RememberedBook::OpenOnceShown) {
            // After the remembered book, as in this order, and so after the window has shown: the
            // character's start-up loads its file and starts a speech engine, holding this thread
            // some 50 ms, and the window and the book need neither. The book in place is painted
            // first (its repaint waits behind every other event). A reader closing meanwhile does
            // not start it.
            connect(
                this, &TMainForm::rememberedBookOpened, this,
                [this] {
                    if (isHidden())
                        return;
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
                    ErrorBoundary::run(this, [this] { m_characterControl->characterStartUp(); });
                },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        } else {
            m_characterControl->characterStartUp();
        }
    }
    m_readingChain->setParagraphBreak(QString(2, QChar(13)));
}

void TMainForm::connectBookDocument()
{
    BookDocument *book = LexoraMemo->document();
    m_treeContents = std::make_unique<TreeContents>(TreeView, LexoraMemo);
    book->setContents(m_treeContents.get());
    followBookLanguage();
    // The commands that need the book wait while one is read; each comes back as it was.
    connect(book, &BookDocument::loadingChanged, this, [this](bool loading) {
        if (!loading) {
            updateWindowTitle();
            for (auto it = m_enabledBeforeLoad.cbegin(); it != m_enabledBeforeLoad.cend(); ++it)
                it.key()->setEnabled(it.value());
            m_enabledBeforeLoad.clear();
            return;
        }
        for (QAction *command : {OpenBookMenuItem, SaveBooksettingsMenuItem, AddBookMarkMenuItem,
                                 AddBookMarkMenuItem2, DeleteMenuItem, DeleteBookmarkMenuItem2, ReadMenuItem,
                                 ReadFromCaretMenuItem, ReadFromCaretMenuItem2, m_findAction,
                                 m_findNextAction, m_findPreviousAction, m_flowingParagraphsAction}) {
            if (command && !m_enabledBeforeLoad.contains(command)) {
                m_enabledBeforeLoad.insert(command, command->isEnabled());
                command->setEnabled(false);
            }
        }
    });
}
