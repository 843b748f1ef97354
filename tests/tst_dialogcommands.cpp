// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands that work through the dialogs: Add BookMark files the note under the
// node that precedes the caret, Change Speed sets the speech speed, About shows one box.
#include "tests/support/DialogDriver.h"
#include "tests/support/MainFormFixture.h"

#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"
#include "dialogs/InsertBookmark.h"
#include "dialogs/SpeedUnit.h"
#include "dialogs/UAboutBox.h"
#include "speech/ReadingChain.h"
#include "tests/support/BookFixture.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using DialogDriver::whenActive;

// Each test gets a new main window and new dialogs in init, and cleanup deletes the window, so no
// nodes, caret or dialog text carry over from one test to the next.
class TestDialogCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    // Owned by the test: created in init and deleted in cleanup.
    TMainForm *m_form = nullptr;
    // Handed to the form by setDialogs in init; whenActive uses these same pointers to drive the
    // dialog. cleanup only clears them and does not delete them.
    TInsertBookmarkName *InsertBookmarkName = nullptr;
    TSpeedDialog *SpeedDialog = nullptr;
    TAboutBox *AboutBox = nullptr;

    // A book of three chapters; "Night falls" is a bookmark inside the second one. In absolute
    // order: 0 CHAPTER 1, 1 CHAPTER 2, 2 Night falls, 3 CHAPTER 3.
    void openBookWithABookmark()
    {
        QByteArray bytes = "Legal header\n*END*THE SMALL PRINT*END*\n\nA TALE\n\n";
        // Three headings "CHAPTER 1" to "CHAPTER 3", each followed by ten story lines and a blank
        // line. After loading, the tree must hold exactly these three nodes.
        for (int c = 1; c <= 3; ++c) {
            bytes += "CHAPTER " + QByteArray::number(c) + "\n\n";
            for (int line = 0; line < 10; ++line)
                bytes += "A line of the story that goes on.\n";
            bytes += "\n";
        }
        const QString path = m_fixture->filePath(QStringLiteral("tale.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Open Book gets the path from this function instead of from a file dialog, so triggering
        // it needs no input.
        m_form->setOpenDialog([path] { return path; });
        m_form->openBookMenuItem()->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        TLexoraTreeView *tree = m_form->treeView();
        QCOMPARE(tree->nodeCount(), 3);
        // The bookmark lies 100 characters past chapter 2's heading and becomes its child. In
        // absolute order it takes index 2, which pushes CHAPTER 3 to index 3.
        tree->AddBookmark(tree->nodeAt(1), tree->nodeAt(1)->place.Position + 100,
                          QStringLiteral("Night falls"));
        QCOMPARE(tree->nodeAt(2)->text(0), QStringLiteral("Night falls"));
    }

    // Add BookMark from the File menu, typing note into the dialog and ending it with OK or Cancel.
    void addBookmark(const QString &note, const QString &ending = QStringLiteral("OK"))
    {
        // The handling is registered before the command is triggered, so it is in place when the
        // dialog appears. [=] copies note and ending into the handler.
        whenActive(InsertBookmarkName, [=] {
            // The edit is clicked before its text is set, as a user would click into it.
            QTest::mouseClick(InsertBookmarkName->Edit, Qt::LeftButton);
            InsertBookmarkName->Edit->setText(note);
            // Any ending other than "OK" presses Cancel.
            QTest::mouseClick(ending == QLatin1String("OK") ? InsertBookmarkName->OKBtn
                                                            : InsertBookmarkName->CancelBtn,
                              Qt::LeftButton);
        });
        // This is the File menu's item. The text view's pop-up has its own item,
        // addBookMarkMenuItem.
        m_form->addBookMarkMenuItem2()->trigger();
    }

    void putCaretInTheText(int position)
    {
        // The memo takes the focus first. After the command, the focus shows whether the command
        // moved it to the tree.
        m_form->lexoraMemo()->setFocus();
        m_form->lexoraMemo()->setSelStart(position);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        // A fixture that failed to set up would make every later check meaningless.
        QVERIFY(m_fixture->isValid());
        // As at program start: the main window, then the three dialogs.
        m_form = new TMainForm;
        InsertBookmarkName = new TInsertBookmarkName(m_form);
        SpeedDialog = new TSpeedDialog(m_form);
        AboutBox = new TAboutBox(m_form);
        m_form->setDialogs(InsertBookmarkName, SpeedDialog, AboutBox);
        m_form->show();
        // The checks on the active window and on focus need the form to have been activated first.
        QVERIFY(QTest::qWaitForWindowActive(m_form));
    }
    void cleanup()
    {
        delete m_form;
        InsertBookmarkName = nullptr;
        SpeedDialog = nullptr;
        AboutBox = nullptr;
        // The fixture is reset only after the form that used it is gone.
        m_fixture.reset();
    }

    // caretNode is an absolute node index, and caretOffset is added to that node's Position.
    // parentNode -1 means nothing may be added, so the tree keeps its 4 nodes.
    void addBookMarkFilesUnderThePrecedingNode_data()
    {
        QTest::addColumn<int>("caretNode");
        QTest::addColumn<int>("caretOffset");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("parentNode");

        QTest::newRow("a caret inside a chapter files under the chapter") << 1 << 40 << "Storm"
                                                                          << "OK" << 1;
        QTest::newRow("a caret after a bookmark files under the bookmark") << 2 << 5 << "Storm"
                                                                           << "OK" << 2;
        // A caret exactly at CHAPTER 3's Position (offset 0) is not inside that chapter. The note
        // goes under node 2, "Night falls", the node before it.
        QTest::newRow("a caret on a heading files under the node before it") << 3 << 0 << "Storm"
                                                                             << "OK" << 2;
        // Offset -4 places the caret before every node. Even so, the note goes under node 0, the
        // first chapter.
        QTest::newRow("a caret before the first chapter files under it") << 0 << -4 << "Storm"
                                                                         << "OK" << 0;
        // A note of only spaces is not empty, so it is added as it is.
        QTest::newRow("a note of spaces is added") << 1 << 40 << "   "
                                                   << "OK" << 1;
        QTest::newRow("an empty note adds nothing") << 1 << 40 << ""
                                                    << "OK" << -1;
        QTest::newRow("Cancel adds nothing") << 1 << 40 << "Storm"
                                             << "Cancel" << -1;
    }

    void addBookMarkFilesUnderThePrecedingNode()
    {
        QFETCH(int, caretNode);
        QFETCH(int, caretOffset);
        QFETCH(QString, note);
        QFETCH(QString, ending);
        QFETCH(int, parentNode);

        openBookWithABookmark();
        TLexoraTreeView *tree = m_form->treeView();
        const qint32 caret = tree->nodeAt(caretNode)->place.Position + caretOffset;
        QTreeWidgetItem *parent = parentNode >= 0 ? tree->nodeAt(parentNode) : nullptr;
        // Counted before the addition, because the new node must become the parent's last child,
        // at index childrenBefore.
        const int childrenBefore = parent ? parent->childCount() : 0;
        putCaretInTheText(caret);

        addBookmark(note, ending);

        QVERIFY(m_fixture->errors().isEmpty());
        // The window's focus child: it gets the keyboard when the window manager activates the main
        // window again after the dialog, which the headless platform does not do.
        QCOMPARE(m_form->focusWidget(), tree);
        // No parent expected: 4 nodes (three chapters and "Night falls") means nothing was added.
        if (!parent) {
            QCOMPARE(tree->nodeCount(), 4);
            return;
        }
        QCOMPARE(tree->nodeCount(), 5);
        QCOMPARE(parent->childCount(), childrenBefore + 1);
        // The cast lets the test read the place stored with the node.
        auto *added = static_cast<BookPlaceItem *>(parent->child(childrenBefore));
        QCOMPARE(added->text(0), note);
        QCOMPARE(added->place.Position, caret);
        // Chapter -1 marks the new node as a bookmark rather than a chapter.
        QCOMPARE(added->place.Chapter, qint16(-1));
        // After the addition the parent is selected, not the new node.
        QCOMPARE(tree->selectedNode(), parent);
    }

    // The dialog keeps the last note: opening it again from the pop-up menu shows "Storm", and OK
    // adds a second one.
    void keptNoteAddsAgainAndCloseAddsNothing()
    {
        openBookWithABookmark();
        TLexoraTreeView *tree = m_form->treeView();
        putCaretInTheText(tree->nodeAt(1)->place.Position + 40);
        addBookmark(QStringLiteral("Storm"));
        QCOMPARE(tree->nodeCount(), 5);

        QString shown;
        whenActive(InsertBookmarkName, [&] {
            shown = InsertBookmarkName->Edit->text();
            QTest::mouseClick(InsertBookmarkName->OKBtn, Qt::LeftButton);
        });
        m_form->addBookMarkMenuItem()->trigger(); // the text view's pop-up menu
        QCOMPARE(shown, QStringLiteral("Storm"));
        QCOMPARE(tree->nodeCount(), 6);
        // "Night falls" stays child 0 although its position (+100) lies after the caret (+40). New
        // bookmarks are appended after the existing children, not sorted in among them.
        QCOMPARE(tree->nodeAt(1)->child(1)->text(0), QStringLiteral("Storm"));
        QCOMPARE(tree->nodeAt(1)->child(2)->text(0), QStringLiteral("Storm"));

        // Closing the dialog from the title bar adds nothing, just as Cancel does.
        whenActive(InsertBookmarkName, [this] { DialogDriver::closeFromTitleBar(InsertBookmarkName); });
        m_form->addBookMarkMenuItem2()->trigger();
        QCOMPARE(tree->nodeCount(), 6);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void withoutChaptersBookmarksGoToTheTopLevel()
    {
        BookFixture::showText(m_form->lexoraMemo(),
                              QStringLiteral("A text without headings.\nAnd a second line."));
        // With no headings the chapter pass adds no nodes. The two nodes counted later are the two
        // bookmarks.
        BookFixture::addChapterNodes(m_form->treeView(), m_form->lexoraMemo());
        QVERIFY(!m_form->treeView()->HasChapters);
        putCaretInTheText(5);
        addBookmark(QStringLiteral("first"));
        // "first" is selected, yet "second" still goes to the top level, and afterwards no node is
        // selected.
        m_form->treeView()->setSelectedNode(m_form->treeView()->nodeAt(0));
        putCaretInTheText(30);
        addBookmark(QStringLiteral("second"));
        QCOMPARE(m_form->treeView()->topLevelItemCount(), 2);
        QCOMPARE(m_form->treeView()->nodeAt(1)->text(0), QStringLiteral("second"));
        QCOMPARE(m_form->treeView()->nodeAt(1)->place.Position, 30);
        QCOMPARE(m_form->treeView()->selectedNode(), nullptr);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void everyNodeDeletedReportsInvalidIndex()
    {
        openBookWithABookmark();
        TLexoraTreeView *tree = m_form->treeView();
        // Deleting the first top-level node each time, with Delete, empties the tree.
        while (tree->topLevelItemCount() > 0) {
            tree->setSelectedNode(tree->topLevelItem(0));
            m_form->deleteMenuItem()->trigger();
        }
        putCaretInTheText(10);
        addBookmark(QStringLiteral("Storm"));
        // Exactly one error box is shown, and nothing is added to the empty tree.
        QCOMPARE(m_fixture->errors(), QStringList{QStringLiteral("Invalid index.")});
        QCOMPARE(tree->nodeCount(), 0);
        // The failure skips the step that would move the focus to the tree.
        QCOMPARE(m_form->focusWidget(), m_form->lexoraMemo());
    }

    // The dialog first shows 140. One Right key moves it by 2, so OK sets 142.
    void changeSpeedStartsAt140AndCancelKeepsTheSpeed()
    {
        int shown = 0;
        whenActive(SpeedDialog, [&] {
            shown = SpeedDialog->ScrollBar->value();
            QTest::keyClick(SpeedDialog->ScrollBar, Qt::Key_Right);
            QTest::mouseClick(SpeedDialog->OkBtnDialog, Qt::LeftButton);
        });
        m_form->changeSpeedMenuItem()->trigger();
        QCOMPARE(shown, 140);
        QCOMPARE(m_form->readingChain().SpeechSpeed(), 142);

        whenActive(SpeedDialog, [&] {
            shown = SpeedDialog->ScrollBar->value();
            // End would move the bar to its far end, but Escape discards that, and the speed stays
            // 142. The second opening shows 142, the speed last set.
            QTest::keyClick(SpeedDialog->ScrollBar, Qt::Key_End);
            QTest::keyClick(SpeedDialog->ScrollBar, Qt::Key_Escape);
        });
        m_form->changeSpeedMenuItem()->trigger();
        QCOMPARE(shown, 142);
        QCOMPARE(m_form->readingChain().SpeechSpeed(), 142);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void aboutTwiceShowsOneBoxInFront()
    {
        m_form->aboutMenuItem()->trigger();
        // QTRY_COMPARE keeps polling until the box becomes active. No modal widget means the box
        // does not block the main window, which can then be activated again.
        QTRY_COMPARE(QApplication::activeWindow(), AboutBox);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        m_form->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_form);
        // A second About, while the box is still open, brings the same box to the front.
        m_form->aboutMenuItem()->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), AboutBox);
        int shownBoxes = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            shownBoxes += qobject_cast<TAboutBox *>(w) && w->isVisible();
        QCOMPARE(shownBoxes, 1);
    }
};

// A full application object, because the test drives real windows and dialogs.
QTEST_MAIN(TestDialogCommands)
#include "tst_dialogcommands.moc"
