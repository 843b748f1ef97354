// SPDX-License-Identifier: GPL-3.0-or-later
// Find in the main window: the View menu, the find bar under the text view, its keys, the wrap note,
// "Not found", and the keyboard staying in the bar until Escape gives it back to the view.
#include "app/FindBar.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "tests/support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {
// The find bar's status texts, compared exactly.
const QString Wrapped = QStringLiteral("Passed the end; continued from the start");
const QString WrappedBack = QStringLiteral("Passed the start; continued from the end");
const QString NotFound = QStringLiteral("Not found");
} // namespace

// init opens the same 400-line book in a new, active window, with the caret at the top and the
// keyboard in the view. cleanup fails the test on any error the fixture recorded, then deletes the
// form.
class TestFindBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    // Owned by the test, and deleted in cleanup before the fixture is reset.
    TMainForm *m_form = nullptr;
    QString m_text;
    // Where "needle" occurs in the book, whatever its case and whether or not a whole word.
    QList<int> m_needles;

    // A book without the header marker, so the view shows it whole: one text position per byte.
    // "needle" stands at its very start, in "needles" (no whole word), twice in the middle (once in
    // capitals) and at its very end, far below the first screen.
    void writeAndOpenBook()
    {
        QStringList lines;
        // Every line is ASCII, so one character is one byte and one text position.
        for (int i = 0; i < 400; ++i)
            lines << QStringLiteral("Filler line %1 of the story.").arg(i);
        lines[0] = QStringLiteral("Needle at the start of the book.");
        lines[100] = QStringLiteral("Two needles in a row.");
        lines[200] = QStringLiteral("A needle in the middle, and a NEEDLE again.");
        lines[399] = QStringLiteral("The last needle");
        // Joined without a trailing newline, so "The last needle" ends the text.
        m_text = lines.join(QLatin1Char('\n'));
        const QString path = m_fixture->filePath(QStringLiteral("book.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_text.toUtf8());
        f.close();
        m_needles.clear();
        for (qsizetype p = m_text.indexOf(QStringLiteral("needle"), 0, Qt::CaseInsensitive); p >= 0;
             p = m_text.indexOf(QStringLiteral("needle"), p + 1, Qt::CaseInsensitive))
            m_needles << int(p);
        // Guards the index layout that the data rows below rely on.
        QCOMPARE(m_needles.size(), 5);
        m_form->setOpenDialog([path] { return path; });
        m_form->openBookMenuItem()->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        // The view holds exactly the written text, one position per character.
        QCOMPARE(qsizetype(m_form->lexoraMemo()->textLength()), m_text.size());
    }

    FindBar *bar() const { return m_form->findBar(); }
    // The bar's parts are found by object name, so renaming them in the bar breaks these lookups.
    QLineEdit *field() const { return bar()->findChild<QLineEdit *>(QStringLiteral("findText")); }
    QString status() const { return bar()->findChild<QLabel *>(QStringLiteral("findStatus"))->text(); }
    TLexoraMemo *view() const { return m_form->lexoraMemo(); }

    void pressCtrlF(QWidget *where) { QTest::keyClick(where, Qt::Key_F, Qt::ControlModifier); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        m_form = new TMainForm;
        m_form->show();
        // QApplication::focusWidget() is set only while the window is active, so the focus checks
        // in every test depend on these waits.
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        writeAndOpenBook();
        // The book opens at its remembered place once the events are through; every test here
        // starts from the top instead.
        QCoreApplication::processEvents();
        view()->setSelStart(0);
        view()->verticalScrollBar()->setValue(0);
        view()->setFocus();
        // Focus moves through events, so this waits rather than comparing at once.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()));
    }
    void cleanup()
    {
        // Checked before the form is deleted, so errors from the test itself fail it, with every
        // message joined into the report.
        QVERIFY2(m_fixture->errors().isEmpty(), qPrintable(m_fixture->errors().join(QLatin1Char('\n'))));
        delete m_form;
        m_form = nullptr;
        m_fixture.reset();
    }

    void viewMenuComesBeforeHelp()
    {
        QStringList menus;
        for (QAction *a : m_form->menuBar()->actions())
            menus << a->text();
        QVERIFY2(menus.indexOf(QStringLiteral("&Help")) >= 0, qPrintable(menus.join(u' ')));
        // The whole menu bar in order, not just Help's presence.
        QCOMPARE(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Agent"),
                                     QStringLiteral("&View"), QStringLiteral("&Help")}));
        QCOMPARE(m_form->viewMenu()->menuAction()->text(), QStringLiteral("&View"));

        const QList<QAction *> items = m_form->viewMenu()->actions();
        QVERIFY(items.size() >= 3);
        QCOMPARE(items[0], m_form->findAction());
        QCOMPARE(items[0]->text(), QStringLiteral("&Find..."));
        QCOMPARE(items[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
        QCOMPARE(items[1], m_form->findNextAction());
        QCOMPARE(items[1]->text(), QStringLiteral("Find &Next"));
        QCOMPARE(items[1]->shortcut(), QKeySequence(QStringLiteral("F3")));
        QCOMPARE(items[2], m_form->findPreviousAction());
        QCOMPARE(items[2]->text(), QStringLiteral("Find &Previous"));
        QCOMPARE(items[2]->shortcut(), QKeySequence(QStringLiteral("Shift+F3")));
    }

    void barSitsHiddenUnderTheTextView()
    {
        QVERIFY(bar()->isHidden());
        // Parented to the left panel, so its width follows the panel's and does not widen it.
        QCOMPARE(bar()->parentWidget(), m_form->leftPanel());
        // The bar fits the panel as the user left it, narrow as it may be.
        m_form->setLeftPanelWidth(120);
        QCoreApplication::processEvents();
        QCOMPARE(m_form->leftPanelWidth(), 120);
        pressCtrlF(view());
        QVERIFY(bar()->isVisible());
        // Posted layout requests from showing the bar are delivered first, so the width below is
        // read after layout.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_form->leftPanelWidth(), 120);
        // Below the view: the bar's top lies past the view's bottom edge.
        QVERIFY(bar()->geometry().top() > view()->geometry().bottom());
        QCOMPARE(bar()->width(), view()->width());
    }

    void ctrlFOffersTheTextAtTheCaret_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("caretInto"); // characters into the word, when nothing is selected
        QTest::addColumn<QString>("offered");
        QTest::newRow("the word the caret stands in") << QString() << 2 << QStringLiteral("middle");
        // An 11-character selection starting at "middle" is offered as it is, comma and space
        // included.
        QTest::newRow("the selection as it is")
            << QStringLiteral("middle, and") << 0 << QStringLiteral("middle, and");
    }
    void ctrlFOffersTheTextAtTheCaret()
    {
        QFETCH(QString, selected);
        QFETCH(int, caretInto);
        QFETCH(QString, offered);
        const int at = int(m_text.indexOf(QStringLiteral("middle")));
        view()->setSelStart(at + caretInto);
        // Zero for the first row, where selected is empty.
        view()->setSelLength(int(selected.size()));

        pressCtrlF(view());
        QVERIFY(bar()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
        QCOMPARE(field()->text(), offered);
        // The offered text is fully selected, so the first key typed replaces it.
        QCOMPARE(field()->selectedText(), offered);
        // Opening searches nothing yet.
        QCOMPARE(view()->selStart(), at + caretInto);
        QCOMPARE(status(), QString());
    }

    void keysGoThroughTheMatches_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWords");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("needle"); // index of the match selected at the end; -1 for none
        QTest::addColumn<QString>("status");

        // Builds one key click per pair, in order, for simulate() on the field.
        const auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
            QTestEventList events;
            for (const auto &[key, modifiers] : list)
                events.addKeyClick(key, modifiers);
            return events;
        };
        const std::pair<Qt::Key, Qt::KeyboardModifiers> enter{Qt::Key_Return, Qt::NoModifier};
        const std::pair<Qt::Key, Qt::KeyboardModifiers> shiftEnter{Qt::Key_Return, Qt::ShiftModifier};
        // The keypad key is Key_Enter with KeypadModifier, not Key_Return.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keypadEnter{Qt::Key_Enter, Qt::KeypadModifier};
        const std::pair<Qt::Key, Qt::KeyboardModifiers> f3{Qt::Key_F3, Qt::NoModifier};
        const std::pair<Qt::Key, Qt::KeyboardModifiers> shiftF3{Qt::Key_F3, Qt::ShiftModifier};
        const QString needle = QStringLiteral("needle");
        const int end = 1000000; // past the end of the text: the caret goes to its end

        // A match starting right at the caret counts, so from position 0 the first Enter selects
        // match 0.
        QTest::newRow("Enter selects the first match from the caret")
            << 0 << needle << false << false << keys({enter}) << 0 << QString();
        QTest::newRow("Enter again goes on to the next match")
            << 0 << needle << false << false << keys({enter, enter}) << 1 << QString();
        QTest::newRow("Enter on the keypad finds as Enter does")
            << 0 << needle << false << false << keys({keypadEnter, keypadEnter}) << 1 << QString();
        QTest::newRow("F3 goes on as Enter does")
            << 0 << needle << false << false << keys({enter, f3, f3}) << 2 << QString();
        // The three Enters select matches 0, 1 and 2, and Shift+Enter steps back to 1.
        QTest::newRow("Shift+Enter goes back")
            << 0 << needle << false << false << keys({enter, enter, enter, shiftEnter}) << 1 << QString();
        QTest::newRow("Shift+F3 goes back")
            << 0 << needle << false << false << keys({enter, enter, enter, shiftF3}) << 1 << QString();
        // From the end, Shift+Enter selects match 4 without wrapping; Enter then finds nothing
        // later and goes round to match 0.
        QTest::newRow("Next past the last match goes round to the first, with a note")
            << end << needle << false << false << keys({shiftEnter, enter}) << 0 << Wrapped;
        QTest::newRow("Previous before the first match goes round to the last, with a note")
            << 0 << needle << false << false << keys({shiftF3}) << 4 << WrappedBack;
        // The first Shift+F3 wraps to match 4 and sets the note; the second reaches match 3
        // without wrapping and clears it.
        QTest::newRow("a find that does not go round clears the note")
            << 0 << needle << false << false << keys({shiftF3, shiftF3}) << 3 << QString();
        QTest::newRow("Match case passes over the other cases")
            << 0 << QStringLiteral("NEEDLE") << true << false << keys({enter}) << 3 << QString();
        // The caret at 1 is past match 0, and match 1 lies inside "needles", so match 2 is the
        // first whole word.
        QTest::newRow("Whole words pass over a match inside a word")
            << 1 << needle << false << true << keys({enter}) << 2 << QString();
        QTest::newRow("nothing to find says Not found and leaves the caret")
            << 0 << QStringLiteral("haystack") << false << false << keys({enter}) << -1 << NotFound;
    }
    void keysGoThroughTheMatches()
    {
        QFETCH(int, caret);
        QFETCH(QString, what);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWords);
        QFETCH(QTestEventList, keys);
        QFETCH(int, needle);
        QFETCH(QString, status);

        // Caret only, with no selection, so the search starts at this position.
        view()->setSelStart(qMin(caret, int(m_text.size())));
        pressCtrlF(view());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
        field()->setText(what);
        bar()->findChild<QCheckBox *>(QStringLiteral("findMatchCase"))->setChecked(matchCase);
        bar()->findChild<QCheckBox *>(QStringLiteral("findWholeWords"))->setChecked(wholeWords);

        keys.simulate(field());

        if (needle < 0) {
            // When nothing is found, the caret stays where it was and nothing is selected.
            QCOMPARE(view()->selStart(), qMin(caret, int(m_text.size())));
            QCOMPARE(view()->selLength(), 0);
        } else {
            QCOMPARE(view()->selStart(), m_needles[needle]);
            QCOMPARE(view()->selLength(), int(what.size()));
        }
        // this-> is needed because the QFETCH above declared a local named status, which hides the
        // member function.
        QCOMPARE(this->status(), status);
        // The keyboard stays in the bar, so the next key still edits what to look for.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
    }

    void notFoundKeepsTheMatchBefore()
    {
        pressCtrlF(view());
        field()->setText(QStringLiteral("needle"));
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(view()->selStart(), m_needles[0]);
        field()->setText(QStringLiteral("haystack"));
        // F3 on the new text finds nothing, but the earlier 6-character selection of match 0
        // stays.
        QTest::keyClick(field(), Qt::Key_F3);
        QCOMPARE(status(), NotFound);
        QCOMPARE(view()->selStart(), m_needles[0]);
        QCOMPARE(view()->selLength(), 6);
        // Editing what to look for takes the old verdict away.
        QTest::keyClick(field(), Qt::Key_Backspace);
        QCOMPARE(status(), QString());
    }

    void matchIsBroughtIntoSightAndMarked()
    {
        pressCtrlF(view());
        field()->setText(QStringLiteral("last needle"));
        QCOMPARE(view()->verticalScrollBar()->value(), 0);
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(view()->selText(), QStringLiteral("last needle"));
        QVERIFY(view()->verticalScrollBar()->value() > 0);
        // The caret rectangle lies inside the viewport, so the match is in sight.
        QVERIFY(view()->viewport()->rect().contains(view()->cursorRect()));
        // The view paints its own selection only with the focus, which stays in the bar.
        QCOMPARE(view()->chars().mid(view()->markStart(), view()->markLength()),
                 QStringLiteral("last needle"));
        // Moving the caret in the view drops the mark.
        view()->setSelStart(0);
        QCOMPARE(view()->markLength(), 0);
    }

    void everyMatchOnThePageIsMarkedWhileTheBarHasTheKeyboard()
    {
        pressCtrlF(view());
        field()->setText(QStringLiteral("needle"));
        // From the start of the book: past the first line's match, on to the middle's two.
        view()->setSelStart(m_needles[2] - 1);
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(view()->selStart(), m_needles[2]);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
        // The page is grabbed before Escape, while the bar still has the keyboard.
        const QImage page = view()->viewport()->grab().toImage();
        const QList<std::pair<int, int>> expected{{m_needles[2], 6}, {m_needles[3], 6}};
        QCOMPARE(view()->pageMatches(), expected);
        // The current match strongly, in the selection's colour, though the view has no focus; the
        // other one lightly, in a colour of its own.
        const QColor strong = view()->palette().color(QPalette::Active, QPalette::Highlight);
        // The unfocused background, used to check that the other match is coloured differently
        // from plain text.
        const QColor base = view()->palette().color(QPalette::Inactive, QPalette::Base);
        const auto groundOf = [&](int position) {
            const QRect from = view()->positionRect(position);
            const QRect to = view()->positionRect(position + 6);
            // The top row of the line box, above the glyphs.
            return page.pixelColor((from.x() + to.x()) / 2, from.top());
        };
        QCOMPARE(groundOf(m_needles[2]), strong);
        const QColor light = groundOf(m_needles[3]);
        // The other match must differ from both the current match's colour and the plain
        // background.
        QVERIFY2(light != strong && light != base, qPrintable(light.name()));
        // Escape gives the keyboard back; the page no longer shows the other matches.
        QTest::keyClick(field(), Qt::Key_Escape);
        QCOMPARE(view()->pageMatches().size(), 0);
        // grab() repaints the viewport, which checks that painting does not bring the matches
        // back.
        view()->viewport()->grab();
        QCOMPARE(view()->pageMatches().size(), 0);
    }

    void theWrapNoteIsShownWholeInANarrowPanel()
    {
        m_form->resize(640, 480);
        pressCtrlF(view());
        // "Needle at" occurs only at position 0. The first Enter selects it; the second finds
        // nothing later and wraps back to it, setting the wrap note.
        field()->setText(QStringLiteral("Needle at"));
        QTest::keyClick(field(), Qt::Key_Return);
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(status(), Wrapped);
        // A 300 px bar forces the long note to wrap onto more lines.
        bar()->resize(300, bar()->height());
        QCoreApplication::processEvents();
        auto *label = bar()->findChild<QLabel *>(QStringLiteral("findStatus"));
        // Polled, since the label's height settles over later layout passes. It must be at least
        // the height its width needs for the wrapped text.
        QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1 high, needs %2")
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        // The label must also stay within the bar's width.
        QVERIFY(label->geometry().right() <= bar()->width());
    }

    void typingGoesOnInTheBar()
    {
        pressCtrlF(view());
        field()->setText(QStringLiteral("need"));
        // "need" first matches "Needle" at position 0, since case is ignored by default.
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(view()->selStart(), m_needles[0]);
        // Sent to whichever widget has the keyboard, so the field's text growing to "needle at"
        // proves the focus stayed there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("le at"));
        QCOMPARE(field()->text(), QStringLiteral("needle at"));
        // A click on Next, or on a check box, leaves the keyboard where it was.
        QTest::mouseClick(bar()->findChild<QToolButton *>(QStringLiteral("findNext")), Qt::LeftButton);
        QCOMPARE(view()->selStart(), m_needles[0]);
        // "needle at" occurs only at position 0, so Next wraps back to the same match.
        QCOMPARE(status(), Wrapped);
        QTest::mouseClick(bar()->findChild<QCheckBox *>(QStringLiteral("findMatchCase")), Qt::LeftButton);
        QVERIFY(bar()->options().testFlag(TextSearch::MatchCase));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
        QTest::mouseClick(bar()->findChild<QToolButton *>(QStringLiteral("findPrevious")), Qt::LeftButton);
        // With Match case on, lowercase "needle at" no longer matches "Needle at", so Previous
        // finds nothing.
        QCOMPARE(status(), NotFound);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
    }

    void closingGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("withButton");
        QTest::newRow("Escape in the field") << false;
        QTest::newRow("the close button") << true;
    }
    void closingGivesTheKeyboardBack()
    {
        QFETCH(bool, withButton);
        pressCtrlF(view());
        field()->setText(QStringLiteral("middle"));
        QTest::keyClick(field(), Qt::Key_Return);
        const int match = int(m_text.indexOf(QStringLiteral("middle")));
        QCOMPARE(view()->selStart(), match);

        if (withButton)
            QTest::mouseClick(bar()->findChild<QToolButton *>(QStringLiteral("findClose")), Qt::LeftButton);
        else
            QTest::keyClick(field(), Qt::Key_Escape);
        QVERIFY(bar()->isHidden());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()));
        // The match stays selected, now as the view's own selection.
        QCOMPARE(view()->selStart(), match);
        QCOMPARE(view()->selText(), QStringLiteral("middle"));
        // No separate mark remains; the view's own selection shows the match.
        QCOMPARE(view()->markLength(), 0);
    }

    void findNextWithTheBarClosedKeepsTheKeyboardInTheView()
    {
        pressCtrlF(view());
        field()->setText(QStringLiteral("needle"));
        QTest::keyClick(field(), Qt::Key_Return);
        QTest::keyClick(field(), Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()));

        // With the bar closed, F3 goes from match 0 to match 1 and shows the bar again, but leaves
        // the keyboard in the view.
        QTest::keyClick(view(), Qt::Key_F3);
        QCOMPARE(view()->selStart(), m_needles[1]);
        QVERIFY(bar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()));
        QTest::keyClick(view(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(view()->selStart(), m_needles[0]);
    }

    void findNextWithNothingToFindOpensTheBar()
    {
        view()->setSelStart(int(m_text.indexOf(QStringLiteral(" of the story"))));
        QTest::keyClick(view(), Qt::Key_F3);
        QVERIFY(bar()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field()));
        // Nothing was searched, so there is no status.
        QCOMPARE(status(), QString());
    }
};

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
