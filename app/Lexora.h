// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookContents.h"
#include "book/BookLayout.h"
#include "common/TextEncoding.h"
#include "speech/agent/base/Agent.h"

#include <QFont>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class AudiobookExport;
class ExportProgress;
class FindBar;
class QAction;
class QActionGroup;
class QLabel;
class QFrame;
class QMenu;
class QProgressBar;
class QSplitter;
class CharacterControl;
class ReadingChain;
class SleepTimer;
class TAboutBox;
class TAgent;
class TInsertBookmarkName;
class TIniFile;
class TLexoraMemo;
class TLexoraTreeView;
class TSpeedDialog;
struct VoiceId;

// The main window: the book text view on the left, the contents tree on the right, the menus, and
// the dispatch of every command to the subsystems. Each handler is a short sequence of calls; every
// handler runs through the error boundary, which shows its failure and skips its remaining steps.
//
// The window only wires: reading aloud is the ReadingChain's and the speaking character the
// CharacterControl's (speech/), both owned by the window, which hands them the text view and a
// question box and runs their commands and the agent's events through the boundary. It keeps no
// public data; its parts are reached through accessors.
//
// Where the members live: the layout, creation and the window's size in app/Lexora.cpp; the menus
// in app/MainMenus.cpp; the book commands in app/BookCommands.cpp; closing and the end of the
// session in app/FormClose.cpp; LoadSettings, SaveSettings and the window's place on the screen in
// app/Settings.cpp; the reading commands in app/AgentCommands.cpp; the View menu in
// app/ViewCommands.cpp, Recent Books in app/RecentBooksMenu.cpp, Agent > Voice in app/VoiceMenu.cpp,
// Agent > Sleep Timer in app/SleepTimerMenu.cpp, Undo Delete in app/UndoDelete.cpp.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // When the remembered book is opened: within FormCreate, or once the window is up, so that the
    // window shows at once however large the book (the program's own start). The character's
    // start-up follows the book either way. Every step that touches the book keeps its order.
    enum class RememberedBook { OpenInCreation, OpenOnceShown };

    // Builds the layout and runs FormCreate.
    explicit TMainForm(QWidget *parent = nullptr, RememberedBook when = RememberedBook::OpenInCreation);
    ~TMainForm() override;
    // The dialogs of Add BookMark, Change Speed and About. Without this, each is made the first time
    // its command shows it; a test may hand in its own.
    void setDialogs(TInsertBookmarkName *insertBookmarkName, TSpeedDialog *speedDialog, TAboutBox *aboutBox);

    // The window's parts and commands, by the names they have always had; tests trigger and
    // inspect them. The lower-case accessor of a specified name returns that member.
    QFrame *leftPanel() const { return LeftPanel; }
    TLexoraMemo *lexoraMemo() const { return LexoraMemo; }
    TLexoraTreeView *treeView() const { return TreeView; }
    TAgent *agent() const { return Agent; }
    TIniFile *iniFile() const { return IniFile.get(); }
    QAction *addBookMarkMenuItem() const { return AddBookMarkMenuItem; }
    QAction *readFromCaretMenuItem() const { return ReadFromCaretMenuItem; }
    QAction *openBookMenuItem() const { return OpenBookMenuItem; }
    QAction *agentMenuItem() const { return AgentMenuItem; }
    QAction *selectAgentMenuItem() const { return SelectAgentMenuItem; }
    QAction *exitMenuClick() const { return ExitMenuClick; }
    QAction *saveBooksettingsMenuItem() const { return SaveBooksettingsMenuItem; }
    QAction *changeSpeedMenuItem() const { return ChangeSpeedMenuItem; }
    QAction *deleteMenuItem() const { return DeleteMenuItem; }
    QMenu *agentPopup() const { return AgentPopup; }
    QAction *readMenuItem() const { return ReadMenuItem; }
    QAction *pauseMenuItem() const { return PauseMenuItem; }
    QAction *hideMenuItem() const { return HideMenuItem; }
    QAction *aboutMenuItem() const { return AboutMenuItem; }
    QAction *contentsMenuItem() const { return ContentsMenuItem; }
    QAction *addBookMarkMenuItem2() const { return AddBookMarkMenuItem2; }
    QAction *readFromCaretMenuItem2() const { return ReadFromCaretMenuItem2; }
    QAction *deleteBookmarkMenuItem2() const { return DeleteBookmarkMenuItem2; }
    QAction *pauseAction() const { return m_pauseAction; }
    QAction *continueAction() const { return m_continueAction; }
    QAction *stopAction() const { return m_stopAction; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QAction *findAction() const { return m_findAction; }
    QAction *findNextAction() const { return m_findNextAction; }
    QAction *findPreviousAction() const { return m_findPreviousAction; }
    // Made when it is first wanted: most readings never search, and a start need not pay for it.
    FindBar *findBar();
    QAction *fullScreenAction() const { return m_fullScreenAction; }
    QAction *nightReadingAction() const { return m_nightReadingAction; }
    QAction *flowingParagraphsAction() const { return m_flowingParagraphsAction; }
    QMenu *recentBooksMenu() const { return m_recentBooksMenu; }
    QMenu *voiceMenu() const { return m_voiceMenu; }
    QMenu *encodingMenu() const { return m_encodingMenu; }
    QMenu *sleepTimerMenu() const { return m_sleepTimerMenu; }
    SleepTimer &sleepTimer() const { return *m_sleepTimer; }
    QAction *undoDeleteMenuItem() const { return m_undoDeleteMenuItem; }

    // The file and font dialogs; tests replace them. An empty path means the user cancelled.
    void setOpenDialog(std::function<QString()> dialog) { OpenDialog = std::move(dialog); }
    void setOpenDialogAgent(std::function<QString()> dialog) { OpenDialogAgent = std::move(dialog); }
    void setFontDialog(std::function<bool(QFont &chosen)> dialog) { FontDialog = std::move(dialog); }
    // Asked when the shown book's bookmarks, changed since they were read or written, cannot be
    // saved and the book is about to go (another book opens, or the window closes): question says
    // so, goOn is the caption of the button that goes on anyway, losing them. True to go on, false to
    // stay with the book. Tests replace it.
    void setLoseBookmarksBox(std::function<bool(const QString &question, const QString &goOn)> box)
    {
        LoseBookmarksBox = std::move(box);
    }

    // Width of LeftPanel, the pane that holds the text view.
    int leftPanelWidth() const;
    void setLeftPanelWidth(int width);
    // The width "LeftPanelWidth" stores: LeftPanel's in the normal window with the contents shown,
    // also while the window is maximised or full screen or the contents are hidden.
    int storedLeftPanelWidth() const;
    // Size of the window with its frame, the size the settings file stores. Until the frame is
    // known (before the window is shown, or without a window manager) it is the window's own size;
    // once the frame shows up, the window is resized so that the frame keeps the size asked for.
    QSize outerSize() const;
    void setOuterSize(const QSize &size);
    // No window or panel is made larger than this: the desktop, or a 4096-pixel square if larger.
    QSize largestWindowSize() const;

    // Creation and closing sequences (app/Lexora.cpp and app/FormClose.cpp; the settings in
    // app/Settings.cpp).
    void FormCreate();
    // Throws when a step fails; the close is then abandoned. After one failed close each step that
    // fails again is shown and skipped instead, so that the next close always ends the program.
    // Bookmarks that cannot be saved do not stop it: LoseBookmarksBox asks whether to close anyway;
    // returns false when the user chose to stay.
    bool FormClose();
    // The session ends (the process was asked to end, the session manager asks for the data, or the
    // display is gone): saves what Exit saves, the book settings and then the settings, with no box
    // waiting for a user who is gone; failures go to stderr. When final, the window counts as closed
    // and nothing is saved again at the end. Returns false when a large book is still being read,
    // and nothing was saved yet.
    bool endSession(bool final);
    void LoadSettings();
    void SaveSettings();

    // Command handlers (app/BookCommands.cpp). They throw on failure; the menu connections run them
    // through the boundary. A cancelled Open Book changes nothing.
    void OpenBookMenuItemClick();
    // Opens the book at path as Open Book does: the shown book's settings are saved first (a failed
    // save throws and the shown book stays), the new one is read on a worker and, once in place,
    // goes to its remembered place and has its settings saved (bookLoaded). When the book cannot be
    // read, that is shown and the shown book stays current. Asked while a book is being read, it
    // opens path once that one is in place.
    void openBook(const QString &path);
    void SaveBooksettingsMenuItemClick();
    // What SaveBooksettingsMenuItemClick does, but the bookmark file's failure comes back as its
    // message instead of being thrown (empty when none). The reading place is stored whatever
    // happens to the bookmarks; a failure to store it throws. What the bookmark save did that the
    // user should know (another reader's bookmarks taken in, contents not kept) goes to the status
    // bar, or to stderr at the end of the session.
    QString saveBookSettings();
    void ChangeFontMenuItemClick();
    void DeleteMenuItemClick();
    void AddBookMarkMenuItemClick();
    void ExitMenuClickClick();
    void ChangeSpeedMenuItemClick();
    void AboutMenuItemClick();
    void ContentsMenuItemClick();
    void TreeViewClick();

    // Reading aloud and the speaking character (app/AgentCommands.cpp): each command is carried out
    // by the reading chain or the character control, which the window owns.
    ReadingChain &readingChain() const { return *m_readingChain; }
    CharacterControl &characterControl() const { return *m_characterControl; }
    void ReadNextPiece();
    void ReadFromCaretMenuItemClick();
    void ReadMenuItemClick();
    void PauseMenuItemClick();
    void HideMenuItemClick();
    void SelectAgentMenuItemClick();
    void AgentClick(const QString &characterId, short button, short shift, short x, short y);
    void AgentHide(const QString &characterId, short cause);
    void AgentRequestComplete(const AgentRequestPtr &request);
    void AgentShutdown();
    // Agent menu items after the character's own ones: Pause and Continue
    // do what the character's Pause and Read do; Stop also silences the speech at once. Each has a
    // function key, as has Read From Caret; none takes the keyboard from the text.
    void stopReading();
    // The Agent menu's Pause (F6): silent at once, Continue reads the piece again from its start.
    void pauseReadingAtOnce();

    // View menu: app/ViewCommands.cpp. Find opens the find bar under the text view, Find Next and
    // Find Previous go on from the caret; the bar itself lives in LeftPanel below LexoraMemo.
    void showFindBar();
    void findNext();
    void findPrevious();
    // Zoom steps the text size (what "FontHeight" stores); Normal Size goes back to the size last
    // chosen in Change Font (or read at start-up). Full Screen toggles; Escape also leaves it, and
    // the settings keep the normal window's place and size.
    void zoomIn();
    void zoomOut();
    void normalSize();
    void toggleFullScreen();
    // Night reading: light text on a dark page in the text view and the tree. Until the reader
    // chooses, it follows the desktop (on when the desktop's palette is dark); a choice is kept in
    // the settings file's own section "View".
    void toggleNightReading();
    bool isNightReading() const;
    // Flowing paragraphs: the line breaks inside a paragraph shown as spaces and the paragraph
    // justified, every position unchanged. Off until chosen; kept in "View" once turned on.
    void toggleFlowingParagraphs();
    // View > Contents: shows or hides the contents tree; hidden, the text takes the whole window.
    // Shown until chosen otherwise; the choice is kept in "View".
    void toggleContentsPane();
    // View > Reading Style: margins, line spacing and the longest line, asked for through the
    // reading style dialog (tests replace it; false means cancelled). Until chosen the page has
    // BookLayout::PageStyle::comfortable(); a choice is kept in the section "ReadingStyle".
    void chooseReadingStyle();
    QAction *readingStyleAction() const { return m_readingStyleAction; }
    void setReadingStyleDialog(std::function<bool(BookLayout::PageStyle &style)> dialog)
    {
        m_readingStyleDialog = std::move(dialog);
    }
    QAction *contentsPaneAction() const { return m_contentsPaneAction; }

    // File > Recent Books (app/RecentBooksMenu.cpp), after the File menu's own items: the last ten
    // books opened, newest first; a book that is gone is taken off the list with a message.
    void fillRecentBooksMenu();

    // File > Export Audiobook… (app/ExportMenu.cpp): asks for a folder (through the folder dialog,
    // which tests replace; empty means cancelled) and speaks the shown book into it, a file per
    // top-level node of the contents, in the background; the progress window shows how far it is.
    // While one runs, the item shows its window again.
    void exportAudiobook();
    void setExportFolderDialog(std::function<QString(const QString &start)> dialog)
    {
        m_exportFolderDialog = std::move(dialog);
    }
    // The program the export's workers run (this program unless set); empty: the export runs in
    // this process.
    void setExportWorkerProgram(const QString &program) { m_exportWorkerProgram = program; }
    AudiobookExport *audiobookExport() const { return m_export.get(); }
    ExportProgress *exportProgress() const;
    void openRecentBook(const QString &path);

    // The status bar (app/ViewCommands.cpp): the chapter the caret is in and the place in the book;
    // the tree selects that chapter too, unless it has the keyboard.
    void showPlace();
    // The window's title names the book shown: "alice.txt — Lexora Reader".
    void updateWindowTitle();

    // Agent > Voice (app/VoiceMenu.cpp), after the Agent menu's other items: the character's own
    // voice, Flite's English voices and eSpeak NG's by language with their variants, one checked.
    // The choice speaks from the next piece on; the settings file keeps it in its own section "Voice".
    void chooseVoice(const VoiceId &voice);

    // Agent > Sleep Timer (app/SleepTimerMenu.cpp), after the Agent menu's other items: Off, 15 to
    // 60 minutes or the end of the chapter, one checked, never stored. When the time is up the
    // piece being spoken is finished and the reading ends as Stop ends it; the status bar shows the
    // minutes left while a timer runs.
    void chooseSleepTimer(int minutes);
    void chooseSleepAtEndOfChapter();
    // Where the book's chapters start, for End of Chapter: the top-level nodes of a tree that has
    // chapters; none (the book is one chapter) for a tree of bookmarks only.
    QVector<qint32> chapterStarts() const;

    // Undo Delete in the tree's pop-up menu, Ctrl+Z anywhere in the window (app/UndoDelete.cpp):
    // puts back what the newest Delete removed, one deletion further back each time, until another
    // book is shown.
    void UndoDeleteMenuItemClick();

    // View > Encoding (app/EncodingMenu.cpp), after the View menu's other items: "Automatic" and
    // the encodings a book may be read in, one checked. A choice reads the shown book again in it,
    // the caret where it was; the settings file keeps it per book in the section "Encodings" (the
    // book's path as the key, as the reading positions have it). "Automatic" removes the key. The
    // status bar shows the encoding the shown book was read in.
    void chooseEncoding(std::optional<TextEncoding::Encoding> encoding);
    // The encoding chosen for the book at path; none for "Automatic".
    std::optional<TextEncoding::Encoding> chosenEncoding(const QString &path) const;
    // chooseEncoding's steps once the book has been read again (loaded) or has failed: the caret back
    // at caret and the book's settings saved. Throws when the book itself could not be read.
    void bookReread(int caret, bool loaded);

signals:
    // The remembered book's start-up steps are done (whether or not it opened).
    void rememberedBookOpened();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The page follows the desktop's colours as they change.
    void changeEvent(QEvent *event) override;

private:
    // Layout components and the specified commands.
    QFrame *LeftPanel = nullptr;
    QFrame *RightPanel = nullptr;
    TLexoraMemo *LexoraMemo = nullptr;
    QSplitter *Splitter = nullptr;
    TLexoraTreeView *TreeView = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *ChangeFontMenuItem = nullptr;
    QAction *AddBookMarkMenuItem = nullptr;
    QAction *ReadFromCaretMenuItem = nullptr;
    QAction *FileMenuItem = nullptr;
    QAction *OpenBookMenuItem = nullptr;
    QAction *AgentMenuItem = nullptr;
    QAction *SelectAgentMenuItem = nullptr;
    QAction *ExitMenuClick = nullptr;
    QAction *SaveBooksettingsMenuItem = nullptr;
    QAction *ChangeSpeedMenuItem = nullptr;
    QMenu *TreePopupMenu = nullptr;
    QAction *DeleteMenuItem = nullptr;
    TAgent *Agent = nullptr;
    QMenu *AgentPopup = nullptr;
    QAction *ReadMenuItem = nullptr;
    QAction *PauseMenuItem = nullptr;
    QAction *HideMenuItem = nullptr;
    QAction *HelpMenuItem = nullptr;
    QAction *AboutMenuItem = nullptr;
    QAction *ContentsMenuItem = nullptr;
    QAction *AddBookMarkMenuItem2 = nullptr;
    QAction *ReadFromCaretMenuItem2 = nullptr;
    QAction *ChangeFontMenuItem2 = nullptr;
    QAction *DeleteBookmarkMenuItem2 = nullptr;

    std::unique_ptr<TIniFile> IniFile;

    // The file and font dialogs and the box that asks about bookmarks that cannot be saved.
    std::function<QString()> OpenDialog;
    std::function<QString()> OpenDialogAgent;
    std::function<bool(QFont &chosen)> FontDialog;
    std::function<bool(const QString &question, const QString &goOn)> LoseBookmarksBox;

    // The commands added to the specified menus.
    QAction *m_pauseAction = nullptr;
    QAction *m_continueAction = nullptr;
    QAction *m_stopAction = nullptr;
    QMenu *m_viewMenu = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_findNextAction = nullptr;
    QAction *m_findPreviousAction = nullptr;
    FindBar *m_findBar = nullptr;
    QAction *m_zoomInAction = nullptr;
    QAction *m_zoomOutAction = nullptr;
    QAction *m_normalSizeAction = nullptr;
    QAction *m_fullScreenAction = nullptr;
    QAction *m_nightReadingAction = nullptr;
    QAction *m_flowingParagraphsAction = nullptr;
    QAction *m_contentsPaneAction = nullptr;
    QAction *m_readingStyleAction = nullptr;
    std::function<bool(BookLayout::PageStyle &style)> m_readingStyleDialog;
    bool m_readingStyleKept = false; // stored or chosen, so the settings file keeps it
    void loadReadingStyle();
    void saveReadingStyle();
    int m_hiddenTreeWidth = 0;   // the contents' width when they were hidden
    bool m_contentsShown = true; // (a panel of a window not yet shown counts as hidden)
    // The size asked for when the window was resized to make room for its frame, and its width
    // before; framingDone() tells whether that resize has now come, and takes it in.
    std::optional<QSize> m_framingSize;
    int m_framingWidth = 0;
    bool framingDone();
    QMenu *m_recentBooksMenu = nullptr;
    QMenu *m_voiceMenu = nullptr;
    QMenu *m_encodingMenu = nullptr;
    QActionGroup *m_encodingGroup = nullptr;
    QLabel *m_encodingLabel = nullptr;
    QMenu *m_sleepTimerMenu = nullptr;
    QActionGroup *m_sleepTimerGroup = nullptr;
    QLabel *m_sleepTimerLabel = nullptr;
    SleepTimer *m_sleepTimer = nullptr;
    QAction *m_undoDeleteMenuItem = nullptr;

    void createLayout();
    void createEncodingMenu();
    void createSleepTimerMenu(QMenu *agent);
    // The sleep timer asked before each next piece, once the reading chain is made.
    void wireSleepTimer();
    // The minutes left in the status bar and the check in Agent > Sleep Timer.
    void showSleepTimer();
    // A timer whose time is up waits for the piece being read; once the reader starts, pauses or
    // stops the reading, there is nothing left for it to end.
    void dropSpentSleepTimer();
    void createUndoDeleteCommand();
    // The encoding in the status bar and the check in View > Encoding, for the shown book.
    void showEncoding();
    void createMenus();
    void createViewMenu();
    void createReadAloudCommands(QMenu *agent);
    void createRecentBooksMenu(QMenu *file);
    void createZoomAndScreenCommands();
    void applyReadingColors();
    // The View menu's choices, in the settings file's section of their own.
    void loadViewChoices();
    void saveViewChoices();
    QAction *addCommand(QMenu *menu, const QString &caption, const char *objectName,
                        void (TMainForm::*handler)());
    void createVoiceMenu(QMenu *agent);
    void fillVoiceMenu();
    QAction *addVoiceItem(QMenu *menu, const QString &caption, const VoiceId &voice);
    void loadVoiceChoice();
    void saveVoiceChoice();
    // Each book's language goes to the agent once the book is in place, and the character's own voice
    // item says when a voice of that language reads this book instead.
    void followBookLanguage();
    void showOwnVoiceCaption();
    QActionGroup *m_voiceGroup = nullptr;
    bool m_voiceKept = false; // a voice was stored or chosen, so the settings file keeps one

    void keepOuterSize();
    // Runs one step of the close; see FormClose.
    void closeStep(const std::function<void()> &step);
    // Tells the user once that the book's bookmark file could not be read whole.
    void reportDamagedBookmarks();
    // Caret to the shown book's remembered position (1 when none is stored), centred once shown.
    void goToRememberedPlace();
    // FormCreate's book steps: the remembered book loaded and the caret put at its place; a failure
    // is reported once the book has been tried. rememberedBookOpened follows, after FormCreate.
    void openRememberedBook();
    void rememberedBookLoaded(bool loaded);
    // openBook's steps once the book at path has been read (loaded) or has failed; previous is the
    // book that was current before. Throws when the book itself could not be read.
    void bookLoaded(const QString &path, const QString &previous, bool loaded);
    QString m_bookAfterLoad; // the book asked for while another was being read
    // The status bar's sign that a large book is being read and laid out.
    void showBookLoading(bool loading);
    // Wires the book document the view shows to the contents tree, which it refills and saves, and
    // to the commands that need the book, which wait while one is read.
    void connectBookDocument();
    std::unique_ptr<BookContents> m_treeContents;
    QHash<QAction *, bool> m_enabledBeforeLoad; // the commands disabled while a book is read
    // Gives the window the stored outer geometry as WindowPlacement::placed makes it: whole on the
    // screen it overlaps most, at a usable size. A stored position on a screen that is not there now
    // (an unplugged one) is kept for the settings file until the user moves the window.
    void placeWindow(qint32 left, qint32 top, qint32 width, qint32 height);
    // The window's position as the settings file is to store it.
    QPoint storedPosition() const;

    // Says what the user should know about a bookmark save; at the end of the session on stderr.
    void reportBookmarkSave(const QString &text);

    QPointer<TInsertBookmarkName> InsertBookmarkName;
    QPointer<TSpeedDialog> SpeedDialog;
    QPointer<TAboutBox> AboutBox;
    CharacterControl *m_characterControl = nullptr;
    ReadingChain *m_readingChain = nullptr;
    // Export Audiobook.
    QAction *m_exportAction = nullptr;
    std::function<QString(const QString &start)> m_exportFolderDialog;
    std::optional<QString> m_exportWorkerProgram;
    std::unique_ptr<AudiobookExport> m_export;
    QPointer<ExportProgress> m_exportProgress;
    QFont m_fontDialogFont;
    bool m_closeFailed = false;
    bool m_closed = false;              // the closing saves are done; nothing more is saved
    bool m_sessionEnding = false;       // no box may wait for the user
    std::optional<QPoint> m_storedPos;  // stored position of a window brought onto a screen
    std::optional<QRect> m_normalFrame; // place and outer size before full screen
    int m_chosenFontHeight = 0;         // the size Normal Size goes back to
    std::optional<bool> m_nightChoice;  // night reading as chosen; none: as the desktop
    QLabel *m_placeLabel = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QProgressBar *m_loadingBar = nullptr;
    RememberedBook m_rememberedBook = RememberedBook::OpenInCreation;
    QPoint m_shownPos;                      // where it was brought
    std::optional<QSize> m_outerSizeWanted; // outer size asked for, kept until the frame is known
    QSize m_frameApplied;                   // frame width and height when it was last applied
};
