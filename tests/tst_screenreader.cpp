// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a screen reader meets it through QAccessible: the book view keeps the
// accessibility focus while the contents follow the caret, the controls have names, the find bar's
// notes reach the field that has the keyboard, and the tree tells chapters, bookmarks, their depth
// and their folding.
#include "app/FindBar.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"
#include "dialogs/SpeedUnit.h"
#include "tests/support/AccessibilitySwitch.h"
#include "tests/support/MainFormFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// Copies what the tests later check at the moment the event is sent; the name and expanded state
// are read then, since they can differ afterwards.
struct SentEvent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QObject *object = nullptr;
    int child = -1;
    QString name;          // the accessible name of what the event is about
    bool expanded = false; // for a state change: whether the expanded state changed
    bool nowExpanded = false;
};
// Global, because the update handler is a plain function with no context to carry a container.
std::vector<SentEvent> sentEvents;

// Only StateChanged events are cast to QAccessibleStateChangeEvent. expanded records whether the
// expanded flag is among the changed states, and nowExpanded records the node's state as it is
// when the event is sent.
void recordEvent(QAccessibleEvent *event)
{
    SentEvent sent;
    sent.type = event->type();
    sent.object = event->object();
    sent.child = event->child();
    if (QAccessibleInterface *about = event->accessibleInterface()) {
        sent.name = about->text(QAccessible::Name);
        if (event->type() == QAccessible::StateChanged) {
            sent.expanded = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().expanded;
            sent.nowExpanded = about->state().expanded;
        }
    }
    sentEvents.push_back(sent);
}

// Counts recorded events of one type about one object; each match adds the bool as 1.
int countOf(QAccessible::Event type, const QObject *object)
{
    int n = 0;
    for (const SentEvent &e : sentEvents)
        n += e.type == type && e.object == object;
    return n;
}

QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    TMainForm *m_form = nullptr;
    // Whether switching on accessibility worked; when false, every check that relies on recorded
    // events is skipped.
    bool m_eventsReach = false;

    TLexoraMemo *view() const { return m_form->lexoraMemo(); }
    TLexoraTreeView *tree() const { return m_form->treeView(); }
    // Both find bar children are looked up by object name on each call.
    QLineEdit *findField() const
    {
        return m_form->findBar()->findChild<QLineEdit *>(QStringLiteral("findText"));
    }
    QLabel *findStatus() const
    {
        return m_form->findBar()->findChild<QLabel *>(QStringLiteral("findStatus"));
    }

    // Replaces the open dialog with one that returns the written book, opens it through the menu
    // and waits until the form settles. The tree must then have at least one node for each
    // chapter.
    void openBook(int chapters)
    {
        const QString path = m_fixture->writeBook(QStringLiteral("book.txt"), chapters);
        m_form->setOpenDialog([path] { return path; });
        m_form->openBookMenuItem()->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QVERIFY(tree()->nodeCount() >= chapters);
    }

    // The status bar and the tree follow the caret once it has rested; this waits that long.
    static void letThePlaceFollow() { QTest::qWait(150); }

private slots:
    // The handler is installed once for the whole run and stays installed; each test clears the
    // recorded events itself.
    void initTestCase()
    {
        m_eventsReach = switchOnAccessibility();
        QAccessible::installUpdateHandler(recordEvent);
    }

    // Each test gets a fresh fixture and form. The waits ensure the window is exposed and active
    // before any focus is checked, and events sent while starting up are cleared.
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        m_form = new TMainForm;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        sentEvents.clear();
    }
    // Any errors the fixture gathered fail the test. The form is deleted before the fixture is
    // reset.
    void cleanup()
    {
        QVERIFY2(m_fixture->errors().isEmpty(), qPrintable(m_fixture->errors().join(QLatin1Char('\n'))));
        delete m_form;
        m_form = nullptr;
        m_fixture.reset();
    }

    void theContentsFollowTheCaretWithoutTheFocus_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("opening the book") << QStringLiteral("open");
        QTest::newRow("the caret crossing chapters") << QStringLiteral("caret");
        QTest::newRow("Ctrl+End") << QStringLiteral("end");
        QTest::newRow("a jump from the tree") << QStringLiteral("jump");
    }
    // Each move clears the events after its setup, so the count of tree Focus events covers only
    // the move under test; the "open" row keeps the events from opening the book.
    void theContentsFollowTheCaretWithoutTheFocus()
    {
        QFETCH(QString, move);
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        if (move == QLatin1String("open")) {
            openBook(5);
        } else {
            openBook(5);
            letThePlaceFollow();
            if (move == QLatin1String("caret")) {
                sentEvents.clear();
                // The caret goes 40 characters past the start of node 2, inside that chapter.
                view()->placeCaret(tree()->nodeAt(2)->place.Position + 40);
            } else if (move == QLatin1String("end")) {
                // The caret starts at the top and the place settles first, so Ctrl+End is a real
                // move to the end.
                view()->placeCaret(0);
                letThePlaceFollow();
                sentEvents.clear();
                QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
            } else {
                // The tree takes the focus and a node is chosen as by a click; the focus must
                // return to the book view before the events are cleared.
                tree()->setFocus();
                tree()->setSelectedNode(tree()->nodeAt(3));
                emit tree()->Click();
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()));
                sentEvents.clear();
            }
        }
        letThePlaceFollow();
        QVERIFY(tree()->selectedNode());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()));
        QCOMPARE(countOf(QAccessible::Focus, tree()), 0);
        QVERIFY(accessibleOf(view())->state().focused);
    }

    // The tree's selection follows the caret first; when the tree then gets the focus by Tab, its
    // current item must be that same node.
    void theTreeTakesItsSelectionWithTheFocus()
    {
        openBook(5);
        view()->setFocus();
        view()->placeCaret(tree()->nodeAt(3)->place.Position + 40);
        letThePlaceFollow();
        BookPlaceItem *followed = tree()->selectedNode();
        QVERIFY(followed);
        sentEvents.clear();
        tree()->setFocus(Qt::TabFocusReason);
        QCOMPARE(tree()->currentItem(), followed);
        QCOMPARE(tree()->selectedNode(), followed);
        // The widget checks above run even when events are not seen; only the event checks are
        // skipped.
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        // The focus goes to the tree and there to the node the reader is at.
        QVERIFY(countOf(QAccessible::Focus, tree()) >= 1);
        QAccessibleInterface *current = nullptr;
        // Keeps the last Focus event about a child of the tree, which is the node the focus landed
        // on.
        for (const SentEvent &e : sentEvents)
            if (e.type == QAccessible::Focus && e.object == tree() && e.child >= 0)
                current = accessibleOf(tree())->child(e.child);
        QVERIFY(current);
        QCOMPARE(current->text(QAccessible::Name), followed->text(0));
        QVERIFY(current->state().focused);
    }

    void controlsHaveNames_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::newRow("the book view") << QStringLiteral("LexoraMemo") << QStringLiteral("Book");
        QTest::newRow("the contents tree") << QStringLiteral("TreeView") << QStringLiteral("Contents");
        QTest::newRow("the find field") << QStringLiteral("findText") << QStringLiteral("Find in the book");
    }
    void controlsHaveNames()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        m_form->findBar(); // made when first wanted
        // Searches all of the form's descendants by object name.
        auto *widget = m_form->findChild<QWidget *>(objectName);
        QVERIFY(widget);
        QCOMPARE(accessibleOf(widget)->text(QAccessible::Name), name);
    }

    // Besides its name and description, the scroll bar must expose a value interface whose current
    // value follows setValue, here 180.
    void theSpeedBarSaysWhatItCounts()
    {
        TSpeedDialog dialog;
        QAccessibleInterface *bar = accessibleOf(dialog.ScrollBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Speed"));
        QVERIFY2(bar->text(QAccessible::Description)
                     .contains(QStringLiteral("words per minute"), Qt::CaseInsensitive),
                 qPrintable(bar->text(QAccessible::Description)));
        QVERIFY(bar->valueInterface());
        dialog.ScrollBar->setValue(180);
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 180);
    }

    // Each search's note is said on the field the keyboard is in, the same note again too.
    void findNotesReachTheField_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("enters");
        QTest::addColumn<QString>("note");
        QTest::newRow("not found") << QStringLiteral("zebra") << 1 << QStringLiteral("Not found");
        QTest::newRow("not found twice") << QStringLiteral("zebra") << 2 << QStringLiteral("Not found");
        QTest::newRow("the wrap note")
            << QStringLiteral("CHAPTER 1") << 2 << QStringLiteral("Passed the end; continued from the start");
    }
    void findNotesReachTheField()
    {
        QFETCH(QString, search);
        QFETCH(int, enters);
        QFETCH(QString, note);
        openBook(3);
        view()->setFocus();
        view()->placeCaret(0);
        // Ctrl+F must move the keyboard into the find field before the search text is set.
        QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(findField()));
        findField()->setText(search);
        sentEvents.clear();
        for (int i = 0; i < enters; ++i)
            QTest::keyClick(findField(), Qt::Key_Return);
        QCOMPARE(findStatus()->text(), note);
        QCOMPARE(accessibleOf(findField())->text(QAccessible::Description), note);
        // The label shows the note as its own text, not behind a name of its own.
        QCOMPARE(accessibleOf(findStatus())->text(QAccessible::Name), note);
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        // With 3 chapters "CHAPTER 1" occurs once: the first Enter finds it silently and only the
        // second wraps, giving one note. "Not found" is sent on every Enter, even when the note is
        // unchanged.
        const int notes = note.startsWith(QLatin1String("Passed")) ? 1 : enters;
        QCOMPARE(countOf(QAccessible::DescriptionChanged, findField()), notes);
    }

    // Depth counts from 1 at the top: the chapter is level 1, a bookmark under it level 2 and one
    // under that level 3, while a bookmark with no parent is level 1.
    void treeNodesTellKindAndDepth()
    {
        openBook(3);
        BookPlaceItem *chapter = tree()->nodeAt(1);
        BookPlaceItem *mark =
            tree()->AddBookmark(chapter, chapter->place.Position + 10, QStringLiteral("Mark"));
        BookPlaceItem *inner =
            tree()->AddBookmark(mark, chapter->place.Position + 20, QStringLiteral("Inner"));
        BookPlaceItem *top = tree()->AddBookmark(nullptr, 5, QStringLiteral("Top mark"));
        const struct {
            QTreeWidgetItem *node;
            QString description;
        } rows[] = {{chapter, QStringLiteral("Chapter, level 1")},
                    {mark, QStringLiteral("Bookmark, level 2")},
                    {inner, QStringLiteral("Bookmark, level 3")},
                    {top, QStringLiteral("Bookmark, level 1")}};
        for (const auto &row : rows)
            QCOMPARE(row.node->data(0, Qt::AccessibleDescriptionRole).toString(), row.description);
    }

    void foldingIsToldOnTheNode_data()
    {
        QTest::addColumn<bool>("expand");
        QTest::newRow("collapsing") << false;
        QTest::newRow("expanding") << true;
    }
    // The bookmark gives the chapter a child so it can fold. For the expanding row the chapter is
    // first collapsed, before the events are cleared. Exactly one state change about the chapter's
    // name may report the expanded flag, and it must give the new state.
    void foldingIsToldOnTheNode()
    {
        QFETCH(bool, expand);
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        openBook(3);
        BookPlaceItem *chapter = tree()->nodeAt(1);
        tree()->AddBookmark(chapter, chapter->place.Position + 10, QStringLiteral("Mark"));
        QVERIFY(chapter->isExpanded());
        if (expand)
            chapter->setExpanded(false);
        sentEvents.clear();
        chapter->setExpanded(expand);
        int told = 0;
        for (const SentEvent &e : sentEvents) {
            if (e.type == QAccessible::StateChanged && e.expanded && e.name == chapter->text(0)) {
                ++told;
                QCOMPARE(e.nowExpanded, expand);
            }
        }
        QCOMPARE(told, 1);
    }
};

// Widgets are shown, so the test needs a full QApplication.
QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
