// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's book commands: opening a book (at start-up and on request) at its remembered
// place, saving its settings, and the commands that work on its text, its contents and the
// dialogs. Each throws on failure; the menu connections run it through the error boundary.
#include "app/Lexora.h"

#include "app/ErrorBoundary.h"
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
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <utility>

void TMainForm::openRememberedBook()
{
    TreeView->viewport()->update();
    if (LexoraMemo->FileName.isEmpty()) {
        // Told after FormCreate, as when a book is read, so that whoever listens has connected.
        QTimer::singleShot(0, this, &TMainForm::rememberedBookOpened);
        return;
    }
    LexoraMemo->LoadBook([this](bool loaded) {
        ErrorBoundary::run(this, [&] { rememberedBookLoaded(loaded); });
        emit rememberedBookOpened();
    });
}

void TMainForm::rememberedBookLoaded(bool loaded)
{
    // A damaged bookmark file costs the tree its later entries, never the reader's place.
    if (loaded || LexoraMemo->isBookShown())
        goToRememberedPlace();
    if (!loaded && LexoraMemo->isBookShown()) {
        reportDamagedBookmarks();
    } else if (!loaded) {
        // The book stays remembered, in case it comes back.
        ErrorBoundary::showError(this, tr("The book you were reading could not be opened: %1. It stays "
                                          "remembered; File > Open Book opens another")
                                           .arg(LexoraMemo->lastLoadError()));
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

void TMainForm::OpenBookMenuItemClick()
{
    // A cancelled choice leaves the shown book, its place, its tree and its files as they are.
    const QString chosen = OpenDialog();
    if (!chosen.isEmpty())
        openBook(chosen);
}

void TMainForm::openBook(const QString &path)
{
    // One book is read at a time; the latest asked for meanwhile (a launch, Recent Books) follows.
    if (LexoraMemo->isLoading()) {
        m_bookAfterLoad = path;
        return;
    }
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
    LexoraMemo->LoadBook([this, path, previous](bool loaded) {
        ErrorBoundary::run(this, [&] { bookLoaded(path, previous, loaded); });
        if (!m_bookAfterLoad.isEmpty() && isVisible())
            ErrorBoundary::run(this, [this] { openBook(std::exchange(m_bookAfterLoad, QString())); });
        m_bookAfterLoad.clear();
    });
}

void TMainForm::bookLoaded(const QString &path, const QString &previous, bool loaded)
{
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
    if (m_characterControl->AgentReady() && !m_characterControl->PuppetFile().isEmpty())
        m_characterControl->characterReload();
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

namespace {
// The dialogs are made the first time they are asked for: a start need not build windows most
// readings never open.
template <typename Dialog> Dialog *made(QPointer<Dialog> &dialog, QWidget *parent)
{
    if (!dialog)
        dialog = new Dialog(parent);
    return dialog;
}
} // namespace

void TMainForm::AddBookMarkMenuItemClick()
{
    made(InsertBookmarkName, this)->exec();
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
    made(SpeedDialog, this)->ScrollBar->setValue(m_readingChain->SpeechSpeed());
    SpeedDialog->exec();
    // Cancel has put the bar back where it started, so whatever the ending this is the right speed.
    m_readingChain->setSpeechSpeed(SpeedDialog->ScrollBar->value());
}

void TMainForm::AboutMenuItemClick()
{
    made(AboutBox, this)->show();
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
