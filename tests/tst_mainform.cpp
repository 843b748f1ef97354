// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's book commands: open, tree click, delete, contents, and what is saved when.
#include "tests/support/MainFormFixture.h"

#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/RecentBooks.h"
#include "common/StringFns.h"
#include "contents/LexoraTreeView.h"
#include "speech/ReadingChain.h"
#include "tests/support/BookFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <new>
#include <sys/stat.h>

class TestMainForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    TMainForm *m_form = nullptr;

    // Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
    // empty file compare equal. The tests use it to compare bookmark (.bmk) files byte for byte
    // before and after a command.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens a book the way the user does. The dialog is replaced by a lambda that returns path,
    // the Open Book action is triggered, and settle waits for the form to finish loading. A
    // failing QVERIFY here only leaves this helper, so the test is marked failed but the caller
    // goes on.
    void openBook(const QString &path)
    {
        m_form->setOpenDialog([path] { return path; });
        m_form->openBookMenuItem()->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
    }

private slots:
    // The fixture is made and checked before any window exists. The window is shown and waited for
    // until exposed, so the focus, scrolling and position checks below work on real geometry.
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        m_form = new TMainForm;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
    }
    // The window is deleted before the fixture it reads from is reset. The shell opener is reset
    // to empty so the stub from contentsOpensTheHelpDocument does not reach the next test.
    void cleanup()
    {
        delete m_form;
        setShellOpenerForTesting({});
        m_fixture.reset();
    }

    // The state a new window starts in: no text, no tree nodes, a reading speed of 140, a
    // paragraph break of two carriage returns and a line break of one, and the menu captions with
    // their & mnemonics.
    void startsEmptyWithTheMenus()
    {
        QCOMPARE(m_form->lexoraMemo()->textLength(), 0);
        QCOMPARE(m_form->treeView()->nodeCount(), 0);
        QCOMPARE(m_form->readingChain().SpeechSpeed(), 140);
        QCOMPARE(m_form->readingChain().ParagraphBreak(), QString(2, QChar(13)));
        QCOMPARE(m_form->readingChain().LineBreak(), QString(QChar(13)));
        QCOMPARE(m_form->openBookMenuItem()->text(), QStringLiteral("Open &Book"));
        QCOMPARE(m_form->exitMenuClick()->text(), QStringLiteral("E&xit"));
        QCOMPARE(m_form->deleteMenuItem()->text(), QStringLiteral("Delete"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Lexora Reader"));
    }

    // Five chapters give five nodes. Selecting the third (index 2) and emitting Click must put the
    // caret at its place, give the text view the focus, and scroll so the line under point (5, 5)
    // of the view is the chapter's line.
    void treeClickPutsTheChapterAtTheTop()
    {
        openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), 5));
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(m_form->treeView()->nodeCount(), 5);
        BookPlaceItem *third = m_form->treeView()->nodeAt(2);
        m_form->treeView()->setSelectedNode(third);
        emit m_form->treeView()->Click();
        QCOMPARE(m_form->lexoraMemo()->selStart(), third->place.Position);
        // QTRY_ waits because focus and scrolling may only take effect once the event loop has
        // run.
        QTRY_VERIFY(m_form->lexoraMemo()->hasFocus());
        const TextStore &store = m_form->lexoraMemo()->store();
        QTRY_COMPARE(store.lineAt(m_form->lexoraMemo()->positionAt(QPoint(5, 5))),
                     store.lineAt(third->place.Position));
    }

    // With no node selected, the click must leave the caret at 4 and report no error.
    void treeClickWithoutSelectionDoesNothing()
    {
        BookFixture::showText(m_form->lexoraMemo(), QStringLiteral("some text"));
        m_form->lexoraMemo()->setSelStart(4);
        emit m_form->treeView()->Click();
        QCOMPARE(m_form->lexoraMemo()->selStart(), 4);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    // A missing file opened after a good book gives exactly one error, which names the file and
    // ends with a full stop. The shown book and its two nodes stay, and no gone.bmk is created for
    // the path that failed.
    void failedOpenKeepsTheShownBookCurrent()
    {
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        openBook(tale);
        openBook(m_fixture->filePath(QStringLiteral("gone.txt")));
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY(m_fixture->errors().first().contains(QStringLiteral("gone.txt")));
        QVERIFY(m_fixture->errors().first().endsWith(QLatin1Char('.')));
        QCOMPARE(m_form->lexoraMemo()->FileName, tale);
        QCOMPARE(m_form->treeView()->nodeCount(), 2);
        QVERIFY(!QFile::exists(m_fixture->filePath(QStringLiteral("gone.bmk"))));
    }

    // A program or an image chosen as a book is refused with a message that names it; nothing is
    // written beside it and the book remembered stays the one it was, with or without a book shown.
    void openingABinaryFileWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("bookShown");
        // The explicit lengths (24 here, 29 below) are needed because the literals contain zero
        // bytes, and QByteArray would otherwise stop at the first one.
        const QByteArray elf("\x7f"
                             "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0",
                             24);
        const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29);
        // Each header is repeated 100 times, so the file is more than a bare header.
        QTest::newRow("a program, while a book is shown") << elf.repeated(100) << true;
        QTest::newRow("a PNG image renamed .txt, while a book is shown") << png.repeated(100) << true;
        QTest::newRow("a program, with no book shown") << elf.repeated(100) << false;
    }
    // The bytes are written as binary.txt, so the extension cannot tell the form it is not a book.
    // After the open, the file name, the shown state and the node count must be what they were
    // before it.
    void openingABinaryFileWritesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, bookShown);
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        if (bookShown)
            openBook(tale);
        // Holds tale when it is shown; otherwise it holds whatever an empty form holds.
        const QString before = m_form->lexoraMemo()->FileName;
        const QString binary = m_fixture->filePath(QStringLiteral("binary.txt"));
        QFile f(binary);
        // The write must store every byte, or the row would test a shorter file.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        openBook(binary);
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(
            m_fixture->errors().first().contains(QStringLiteral("binary.txt does not look like a text book")),
            qPrintable(m_fixture->errors().first()));
        QVERIFY(!QFile::exists(m_fixture->filePath(QStringLiteral("binary.bmk"))));
        QCOMPARE(m_form->lexoraMemo()->FileName, before);
        QCOMPARE(m_form->lexoraMemo()->isBookShown(), bookShown);
        QCOMPARE(m_form->treeView()->nodeCount(), bookShown ? 2 : 0);
        // Saved at close, as the settings are: the binary file is not what a start reopens.
        m_form->saveBooksettingsMenuItem()->trigger();
        QVERIFY(!QFile::exists(m_fixture->filePath(QStringLiteral("binary.bmk"))));
        // A -1 back from the default means [Main] holds no place under the binary's path.
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), binary, -1), -1);
    }

    // An empty path from the dialog stands for Cancel. The unsaved deletion, the selection and the
    // caret at 200 are set up beforehand, so that a reload or a save would show.
    void cancelledOpenChangesNothing()
    {
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 3);
        openBook(tale);
        // The bookmark file as it was written when tale was opened, kept to prove that the cancel
        // does not rewrite it.
        const QByteArray savedTree = readAll(m_fixture->filePath(QStringLiteral("tale.bmk")));
        m_form->treeView()->DeleteNode(m_form->treeView()->nodeAt(0));
        m_form->treeView()->setSelectedNode(m_form->treeView()->nodeAt(1));
        m_form->lexoraMemo()->setSelStart(200);
        m_form->setOpenDialog([] { return QString(); });
        m_form->openBookMenuItem()->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QVERIFY(m_fixture->errors().isEmpty());
        // Not reloaded, not saved: the unsaved deletion, the selection and the caret are as they were.
        QCOMPARE(m_form->treeView()->nodeCount(), 2);
        QCOMPARE(m_form->treeView()->selectedNode(), m_form->treeView()->nodeAt(1));
        QCOMPARE(m_form->lexoraMemo()->selStart(), 200);
        QCOMPARE(readAll(m_fixture->filePath(QStringLiteral("tale.bmk"))), savedTree);
        // The ini still holds 1, the place stored at opening, not the caret's 200, so a cancel
        // stores no place either.
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), tale, -1), 1);
    }

    // Switching from tale to other stores tale's caret in the ini. Coming back restores that caret
    // and the added bookmark from tale.bmk.
    void switchingBooksKeepsBothBooksState()
    {
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 5);
        const QString other = m_fixture->writeBook(QStringLiteral("other.txt"), 2);
        openBook(tale);
        // A new book opens at its first place, not at the end the chapter scan leaves.
        QCOMPARE(m_form->lexoraMemo()->selStart(), 1);
        // The first place is written to the ini as soon as the book opens.
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), tale, -1), 1);
        const qint32 third = m_form->treeView()->nodeAt(2)->place.Position;
        m_form->lexoraMemo()->setSelStart(third + 40);
        // A bookmark named mine is added under the third chapter's node at the caret, so the tree
        // grows from 5 to 6 nodes.
        m_form->treeView()->AddBookmark(m_form->treeView()->nodeAt(2), third + 40, QStringLiteral("mine"));
        QCOMPARE(m_form->treeView()->nodeCount(), 6);

        openBook(other);
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(m_form->treeView()->nodeCount(), 2);
        // Opening other wrote tale's caret, third + 40, into the ini.
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), tale, -1), third + 40);

        openBook(tale);
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(m_form->lexoraMemo()->selStart(), third + 40);
        QCOMPARE(m_form->treeView()->nodeCount(), 6);
        // mine comes back at index 3, straight after the chapter node it was added under.
        QCOMPARE(m_form->treeView()->nodeAt(3)->text(0), QStringLiteral("mine"));
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), tale, -1), third + 40);
    }

    void aFailedSaveKeepsTheShownBook_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("staying keeps the shown book and its new bookmark") << false;
        QTest::newRow("opening anyway gives up the new bookmark only") << true;
    }
    // The bookmark file cannot be saved, so opening another book must ask whether to give up the
    // new bookmark. Either answer keeps the stored place.
    void aFailedSaveKeepsTheShownBook()
    {
        QFETCH(bool, goOn);
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        const QString other = m_fixture->writeBook(QStringLiteral("other.txt"), 3);
        openBook(tale);
        // A folder where the bookmark file goes cannot be replaced by it.
        const QString bookmarks = m_fixture->filePath(QStringLiteral("tale.bmk"));
        QVERIFY(QFile::remove(bookmarks));
        QVERIFY(QDir(m_fixture->path()).mkdir(QStringLiteral("tale.bmk")));
        // A top-level bookmark at 30 changes the tree, so switching books has something it must
        // save.
        m_form->treeView()->AddBookmark(nullptr, 30, QStringLiteral("mine"));
        m_form->lexoraMemo()->setSelStart(77);
        QStringList asked;
        // The stub records the question and the go-on caption, and answers with the row's goOn
        // instead of showing a box.
        m_form->setLoseBookmarksBox([&](const QString &question, const QString &goOnCaption) {
            asked << question << goOnCaption;
            return goOn;
        });
        openBook(other);
        // The user is asked, with the reason, instead of being shown a failure.
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(asked.size(), 2);
        // The question starts with the save error, which names the bookmark path, and also names
        // the book about to be opened.
        QVERIFY2(asked[0].startsWith(QStringLiteral("Cannot create file ") + bookmarks),
                 qPrintable(asked[0]));
        QVERIFY2(asked[0].contains(QStringLiteral("other.txt")), qPrintable(asked[0]));
        QCOMPARE(asked[1], QStringLiteral("&Open Anyway"));
        // The place in the book is kept whatever becomes of the bookmarks.
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), tale, -1), 77);
        // Staying keeps tale shown; going on shows other.
        QCOMPARE(m_form->lexoraMemo()->FileName, goOn ? other : tale);
        // Both outcomes have three nodes: tale's two chapters plus mine, or other's three
        // chapters. The text of node 2 tells them apart.
        QCOMPARE(m_form->treeView()->nodeCount(), 3);
        QCOMPARE(m_form->treeView()->nodeAt(2)->text(0),
                 goOn ? QStringLiteral("CHAPTER 3") : QStringLiteral("mine"));
    }

    void closingWithBookmarksThatCannotBeSavedAsks_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("staying keeps the window open") << false;
        QTest::newRow("closing anyway stores the place and the settings") << true;
    }
    // Closing with an unsaved bookmark that cannot be written asks once. close() returns the
    // answer, and the window stays visible only when the user stays.
    void closingWithBookmarksThatCannotBeSavedAsks()
    {
        QFETCH(bool, goOn);
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        openBook(tale);
        QVERIFY(QFile::remove(m_fixture->filePath(QStringLiteral("tale.bmk"))));
        QVERIFY(QDir(m_fixture->path()).mkdir(QStringLiteral("tale.bmk")));
        m_form->treeView()->AddBookmark(nullptr, 30, QStringLiteral("mine"));
        m_form->lexoraMemo()->setSelStart(55);
        int asked = 0;
        // The answer is yes only for the "&Close Anyway" caption, so a box with another caption
        // would keep the window open and fail the goOn row.
        m_form->setLoseBookmarksBox([&](const QString &, const QString &goOnCaption) {
            ++asked;
            return goOnCaption == QStringLiteral("&Close Anyway") && goOn;
        });
        QCOMPARE(m_form->close(), goOn);
        QCOMPARE(asked, 1);
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(m_form->isVisible(), !goOn);
        // A new TIniFile on the settings file shows what the close wrote there.
        const TIniFile ini(m_fixture->configPath() + QStringLiteral("/Lexora.ini"));
        // The place 55 is stored whether or not the window closes. The book's FileName is
        // remembered only when it does close.
        QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), tale, -1), 55);
        QCOMPARE(ini.ReadText(QStringLiteral("Main"), QStringLiteral("FileName"), QString()),
                 goOn ? tale : QString());
    }

    void anUnchangedTreeIsNotWrittenAgain()
    {
        // A book whose bookmark file cannot be written (a read-only folder; here a folder in its
        // place) never keeps the reader in it while its contents are unchanged.
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        // No lose-bookmarks stub is installed here, and the test expects no error, because nothing
        // in the tree changed after opening.
        const QString other = m_fixture->writeBook(QStringLiteral("other.txt"), 1);
        openBook(tale);
        QVERIFY(QFile::remove(m_fixture->filePath(QStringLiteral("tale.bmk"))));
        QVERIFY(QDir(m_fixture->path()).mkdir(QStringLiteral("tale.bmk")));
        m_form->lexoraMemo()->setSelStart(40);
        // Both this save and the one made when switching books find the tree as it was loaded. At
        // the end, tale.bmk is still the folder, and only the place 40 has gone to the ini.
        m_form->saveBooksettingsMenuItem()->trigger();
        openBook(other);
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(m_form->lexoraMemo()->FileName, other);
        QCOMPARE(m_form->iniFile()->ReadNumber(QStringLiteral("Main"), tale, -1), 40);
        QVERIFY(QFileInfo(m_fixture->filePath(QStringLiteral("tale.bmk"))).isDir());
    }

    void failedOpenNeverChangesTheRememberedBook_data()
    {
        QTest::addColumn<bool>("bookShown");
        QTest::newRow("with a book shown") << true;
        QTest::newRow("with no book shown") << false;
    }
    // A named pipe opened as a book is refused because it is not a regular file. What is
    // remembered at close is tale or nothing, exactly as before the attempt.
    void failedOpenNeverChangesTheRememberedBook()
    {
        QFETCH(bool, bookShown);
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        if (bookShown)
            openBook(tale);
        const QString fifo = m_fixture->filePath(QStringLiteral("pipe.txt"));
        // The pipe has no writer, so reading from it would wait forever. The refusal has to come
        // before any read, or the test hangs instead of failing.
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        openBook(fifo);
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(m_fixture->errors().first().contains(QStringLiteral("it is not a regular file")),
                 qPrintable(m_fixture->errors().first()));
        QCOMPARE(m_form->lexoraMemo()->FileName, bookShown ? tale : QString());
        QVERIFY(m_form->close());
        TIniFile ini(m_fixture->configPath() + QStringLiteral("/Lexora.ini"));
        QCOMPARE(ini.ReadText(QStringLiteral("Main"), QStringLiteral("FileName"), QStringLiteral("<none>")),
                 bookShown ? tale : QString());
        // The recent list holds tale only when it was opened; the pipe never joins it.
        QCOMPARE(RecentBooks(ini).books(), bookShown ? QStringList{tale} : QStringList());
    }

    // A reader that throws std::bad_alloc must end in a single message naming the book and ending
    // with a full stop. No book becomes current.
    void noMemoryForABookSaysWhichBook()
    {
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        // setBookReader replaces the function that turns a path into a TextStore. It receives the
        // path, a pointer for the encoding, and an optional forced encoding.
        m_form->lexoraMemo()->setBookReader(
            [](const QString &, TextEncoding::Encoding *,
               std::optional<TextEncoding::Encoding>) -> TextStore { throw std::bad_alloc(); });
        openBook(tale);
        QCOMPARE(m_fixture->errors(),
                 QStringList{QStringLiteral("Not enough memory to open ") + tale + QLatin1Char('.')});
        QVERIFY(m_form->lexoraMemo()->FileName.isEmpty());
    }

    // While a book is read, Open, Read from caret and Add bookmark are off. Afterwards each is
    // restored to the state it had before, so Save settings, switched off first, stays off.
    void theBookCommandsWaitWhileABookIsRead()
    {
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        // A command that was off before the load is off after it too.
        m_form->saveBooksettingsMenuItem()->setEnabled(false);
        // The 300 ms sleep keeps the read going long enough for several 20 ms probes to see it.
        m_form->lexoraMemo()->setBookReader([](const QString &path, TextEncoding::Encoding *encoding,
                                               std::optional<TextEncoding::Encoding> forced) {
            QThread::msleep(300);
            return BookText::readStore(path, encoding, forced);
        });
        bool sawLoading = false;
        bool enabledWhileLoading = false;
        QTimer probe;
        // The timer only fires while the event loop runs inside settle. So sawLoading being true
        // shows the loop kept turning during the read.
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!m_form->lexoraMemo()->isLoading())
                return;
            sawLoading = true;
            enabledWhileLoading = enabledWhileLoading || m_form->openBookMenuItem()->isEnabled() ||
                                  m_form->readFromCaretMenuItem()->isEnabled() ||
                                  m_form->addBookMarkMenuItem()->isEnabled();
        });
        probe.start(20);
        openBook(tale);
        probe.stop();
        QVERIFY(sawLoading);
        // A single probe that saw any of the three commands on during the read fails the test.
        QVERIFY(!enabledWhileLoading);
        QVERIFY(m_form->lexoraMemo()->isBookShown());
        QVERIFY(m_form->openBookMenuItem()->isEnabled());
        QVERIFY(m_form->readFromCaretMenuItem()->isEnabled());
        QVERIFY(m_form->addBookMarkMenuItem()->isEnabled());
        QVERIFY(!m_form->saveBooksettingsMenuItem()->isEnabled());
    }

    // The menu command returns while tale is still being read. Two more requests during the read
    // open tale whole and then only the latest, third; other is dropped.
    void theWindowAnswersWhileABookIsReadAndTheLatestAskedForFollows()
    {
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 2);
        const QString other = m_fixture->writeBook(QStringLiteral("other.txt"), 4);
        const QString third = m_fixture->writeBook(QStringLiteral("third.txt"), 3);
        m_form->lexoraMemo()->setBookReader([](const QString &path, TextEncoding::Encoding *encoding,
                                               std::optional<TextEncoding::Encoding> forced) {
            QThread::msleep(300);
            return BookText::readStore(path, encoding, forced);
        });
        m_form->setOpenDialog([tale] { return tale; });
        m_form->openBookMenuItem()->trigger();
        // The command has returned with the book still being read: no loop waited inside it.
        QVERIFY(m_form->lexoraMemo()->isLoading());
        QVERIFY(!m_form->lexoraMemo()->isBookShown());
        // Both requests arrive while tale is loading. Only the last one asked for is kept.
        m_form->openBook(other);
        m_form->openBook(third);
        // The first is opened whole, then the last one asked for follows it, not every one.
        QVERIFY(MainFormFixture::settle(*m_form));
        // The first settle ends the read of tale; the second ends the read of third.
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_form->lexoraMemo()->FileName, third);
        QCOMPARE(m_form->treeView()->nodeCount(), 3);
        // The recent list is newest first: third, then tale. other was never opened, so it is
        // absent.
        QCOMPARE(RecentBooks(*m_form->iniFile()).books(), (QStringList{third, tale}));
        QVERIFY(m_fixture->errors().isEmpty());
    }

    // A form of its own, destroyed while its read is under way. The 300 ms wait outlasts the 200
    // ms read, so any result of the read comes after the window is gone, and it must report
    // nothing.
    void aWindowClosedWhileABookIsReadGoesQuietly()
    {
        auto form = std::make_unique<TMainForm>();
        form->lexoraMemo()->setBookReader([](const QString &path, TextEncoding::Encoding *encoding,
                                             std::optional<TextEncoding::Encoding> forced) {
            QThread::msleep(200);
            return BookText::readStore(path, encoding, forced);
        });
        // Fifty chapters make a larger file than the other tests use.
        form->openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), 50));
        QVERIFY(form->lexoraMemo()->isLoading());
        form.reset();
        QTest::qWait(300);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    // Delete with no selection leaves all three nodes. The second delete action removes only the
    // selected node 1, so "CHAPTER 3" moves up to index 1.
    void deleteRemovesTheSelectedNodeOnly()
    {
        openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), 3));
        m_form->treeView()->setSelectedNode(nullptr);
        m_form->deleteMenuItem()->trigger();
        QCOMPARE(m_form->treeView()->nodeCount(), 3);
        m_form->treeView()->setSelectedNode(m_form->treeView()->nodeAt(1));
        m_form->deleteBookmarkMenuItem2()->trigger();
        QCOMPARE(m_form->treeView()->nodeCount(), 2);
        QCOMPARE(m_form->treeView()->nodeAt(1)->text(0), QStringLiteral("CHAPTER 3"));
    }

    // Ctrl+Z puts back what Delete removed, with the keyboard in the tree or in the text alike, and
    // the next save writes it again; once another book is shown there is nothing to put back.
    void ctrlZPutsBackWhatDeleteRemoved_data()
    {
        QTest::addColumn<bool>("inTree");
        QTest::newRow("Ctrl+Z in the tree") << true;
        QTest::newRow("Ctrl+Z in the text view") << false;
    }
    // Ctrl+Z undoes one Delete, whether the tree or the text view has the focus. The undone node
    // returns at its old index, place and selection, and the next save writes a file identical to
    // the first.
    void ctrlZPutsBackWhatDeleteRemoved()
    {
        QFETCH(bool, inTree);
        const QString tale = m_fixture->writeBook(QStringLiteral("tale.txt"), 3);
        const QString bookmarks = m_fixture->filePath(QStringLiteral("tale.bmk"));
        openBook(tale);
        TLexoraTreeView *tree = m_form->treeView();
        QAction *undo = m_form->undoDeleteMenuItem();
        QCOMPARE(undo->text(), QStringLiteral("&Undo Delete"));
        QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        // The tree's popup menu holds exactly Delete followed by Undo Delete, in that order.
        const QMenu *popup = m_form->findChild<QMenu *>(QStringLiteral("TreePopupMenu"));
        QCOMPARE(popup->actions(), (QList<QAction *>{m_form->deleteMenuItem(), undo}));
        // Undo is off until something has been deleted.
        QVERIFY(!undo->isEnabled());
        const qint32 position = tree->nodeAt(1)->place.Position;
        const QByteArray saved = readAll(bookmarks);
        // The bookmark file written on opening stores each node's text on a line ending in CR LF.
        QVERIFY(saved.contains("CHAPTER 2\r\n"));

        tree->setSelectedNode(tree->nodeAt(1));
        m_form->deleteMenuItem()->trigger();
        QCOMPARE(tree->nodeCount(), 2);
        QVERIFY(undo->isEnabled());
        // Saving after the delete drops the chapter from the file, so the later byte-for-byte
        // match shows the undo is saved as well.
        m_form->saveBooksettingsMenuItem()->trigger();
        QVERIFY(!readAll(bookmarks).contains("CHAPTER 2"));

        // An action's window shortcut fires only in the active window, so the test waits for
        // activation and focus before sending the key.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        QWidget *target = inTree ? static_cast<QWidget *>(tree) : m_form->lexoraMemo();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(tree->nodeCount(), 3);
        QCOMPARE(tree->nodeAt(1)->text(0), QStringLiteral("CHAPTER 2"));
        QCOMPARE(tree->nodeAt(1)->place.Position, position);
        QCOMPARE(tree->selectedNode(), tree->nodeAt(1));
        // Only the one deletion could be undone, so Undo is off again.
        QVERIFY(!undo->isEnabled());
        m_form->saveBooksettingsMenuItem()->trigger();
        QCOMPARE(readAll(bookmarks), saved);

        tree->setSelectedNode(tree->nodeAt(0));
        m_form->deleteMenuItem()->trigger();
        // Opening another book after a deletion leaves nothing to undo. The same Ctrl+Z then keeps
        // other's two nodes.
        openBook(m_fixture->writeBook(QStringLiteral("other.txt"), 2));
        QVERIFY(!undo->isEnabled());
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(tree->nodeCount(), 2);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    // Contents hands help.htm to the shell opener. A help.htm in the current folder is preferred
    // over the shipped copy, and when no application takes the file, the error names where it is.
    void contentsOpensTheHelpDocument()
    {
        QString opened;
        // The stub records the path it is given, and returning true reports that an application
        // took the file.
        setShellOpenerForTesting([&opened](const QString &resolved) {
            opened = resolved;
            return true;
        });
        m_form->contentsMenuItem()->trigger();
        // No help.htm in the current folder: the shipped copy stands in.
        QVERIFY2(opened.endsWith(QStringLiteral("/help.htm")), qPrintable(opened));
        QVERIFY(QFile::exists(opened));
        QFile local(m_fixture->filePath(QStringLiteral("help.htm")));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.close();
        m_form->contentsMenuItem()->trigger();
        QCOMPARE(opened, m_fixture->filePath(QStringLiteral("help.htm")));
        QVERIFY(m_fixture->errors().isEmpty());
        // When no application takes it, the user is told where the document is.
        setShellOpenerForTesting([](const QString &) { return false; });
        m_form->contentsMenuItem()->trigger();
        // A false return from the opener gives exactly one error, and that error contains the
        // local path.
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(m_fixture->errors().first().contains(m_fixture->filePath(QStringLiteral("help.htm"))),
                 qPrintable(m_fixture->errors().first()));
    }

    // Closing a window that never showed a book reports nothing. It also must not create ".bmk",
    // the name a bookmark path built from an empty file name would get.
    void closingWithoutABookWritesNoBookmarkFile()
    {
        m_form->close();
        QVERIFY(m_fixture->errors().isEmpty());
        QVERIFY(!QFile::exists(m_fixture->filePath(QStringLiteral(".bmk"))));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
