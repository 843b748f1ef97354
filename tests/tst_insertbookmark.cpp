// SPDX-License-Identifier: GPL-3.0-or-later
// The bookmark note dialog: its frame, the note it hands back for each way of ending it, the text
// it keeps between showings, and where the focus goes.
#include "dialogs/InsertBookmark.h"
#include "tests/support/DialogDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using DialogDriver::whenActive;

// Drives the bookmark note dialog through QTest; init builds a fresh dialog before each test
// function and each data row, and cleanup deletes it. showAndEnd queues its steps with whenActive
// and then calls exec, so the typing and the chosen ending happen inside exec's event loop and
// exec's return value is the dialog's result. The tests check the fixed frame and controls, the
// BookmarkName that each way of ending leaves behind, that the edit box keeps its text between
// showings, and the tab order and focus on a later showing.
class TestInsertBookmark : public QObject
{
    Q_OBJECT

    TInsertBookmarkName *m_dialog = nullptr;

    // One showing: clicks into the edit box, replaces its text with note, then ends the dialog.
    int showAndEnd(const QString &note, const QString &ending)
    {
        // The steps are queued before exec below, so they run while exec is blocking; the dialog
        // must already be active for the clicks and keys to reach it.
        whenActive(m_dialog, [=] {
            QTest::mouseClick(m_dialog->Edit, Qt::LeftButton);
            m_dialog->Edit->selectAll();
            QTest::keyClicks(m_dialog->Edit, note);
            // selectAll followed by typing nothing would leave the old text in place, so an empty
            // note, or any text keyClicks could not reproduce, is set directly.
            if (m_dialog->Edit->text() != note) // keyClicks cannot type an empty note
                m_dialog->Edit->setText(note);
            // Any ending other than these four words closes the dialog from its title bar, which
            // is how the "close" row is driven.
            if (ending == QLatin1String("OK"))
                QTest::mouseClick(m_dialog->OKBtn, Qt::LeftButton);
            else if (ending == QLatin1String("Cancel"))
                QTest::mouseClick(m_dialog->CancelBtn, Qt::LeftButton);
            else if (ending == QLatin1String("Enter"))
                QTest::keyClick(m_dialog->Edit, Qt::Key_Return);
            else if (ending == QLatin1String("Escape"))
                QTest::keyClick(m_dialog->Edit, Qt::Key_Escape);
            else
                DialogDriver::closeFromTitleBar(m_dialog);
        });
        // The dialog's result code: QDialog::Accepted or QDialog::Rejected.
        return m_dialog->exec();
    }

private slots:
    void init() { m_dialog = new TInsertBookmarkName; }
    void cleanup() { delete m_dialog; }

    // Checks the designed layout: a fixed 313 by 181 frame, the control positions, OK as the
    // default button, and an empty edit box and BookmarkName before any showing.
    void frameAndControls()
    {
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Dialog"));
        // Equal minimum and maximum sizes make the frame fixed, so there is nothing to resize.
        QCOMPARE(m_dialog->minimumSize(), QSize(313, 181));
        QCOMPARE(m_dialog->maximumSize(), QSize(313, 181));
        const Qt::WindowFlags flags = m_dialog->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // The title bar may offer only the close button, with no minimize or maximize.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(m_dialog->BookMarkLabel->text(), QStringLiteral("Insert Bookmark note"));
        QCOMPARE(m_dialog->BookMarkLabel->pos(), QPoint(24, 32));
        // The label must be at least as wide as its text needs, so none of the caption is cut off.
        QVERIFY(m_dialog->BookMarkLabel->width() >= m_dialog->BookMarkLabel->sizeHint().width());
        QCOMPARE(m_dialog->Edit->geometry().topLeft(), QPoint(24, 64));
        QCOMPARE(m_dialog->Edit->width(), 265);
        QVERIFY(m_dialog->Edit->text().isEmpty());
        QCOMPARE(m_dialog->OKBtn->geometry(), QRect(71, 132, 75, 25));
        QCOMPARE(m_dialog->CancelBtn->geometry(), QRect(151, 132, 75, 25));
        QCOMPARE(m_dialog->OKBtn->text(), QStringLiteral("OK"));
        QCOMPARE(m_dialog->CancelBtn->text(), QStringLiteral("Cancel"));
        // As the default button, OK is what Return triggers when no other button claims it.
        QVERIFY(m_dialog->OKBtn->isDefault());
        QVERIFY(m_dialog->BookmarkName.isEmpty());

        // The window manager's frame is known from the second showing on.
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog));
        m_dialog->hide();
        // The move to the corner is made so the check below can prove that showing the dialog puts
        // it back in the centre.
        m_dialog->move(0, 0);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog));
        const QRect screen = m_dialog->screen()->availableGeometry();
        // Centring within one pixel allows for the rounding of odd sizes; for example, 313 pixels
        // wide gives a centre of 156.5.
        QVERIFY((m_dialog->frameGeometry().center() - screen.center()).manhattanLength() <= 1);
    }

    // Each row types a note, ends the dialog one way, and gives the expected exec result and
    // BookmarkName.
    void endings_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("bookmarkName");

        const QString padded = QStringLiteral("  The storm begins ");
        // The note is handed back exactly as typed, with its leading and trailing spaces kept.
        QTest::newRow("OK gives the note untrimmed") << padded << "OK" << int(QDialog::Accepted) << padded;
        QTest::newRow("OK gives a note of spaces") << "   "
                                                   << "OK" << int(QDialog::Accepted) << "   ";
        QTest::newRow("OK with an empty box gives empty") << ""
                                                          << "OK" << int(QDialog::Accepted) << "";
        QTest::newRow("Enter in the edit box ends as OK")
            << padded << "Enter" << int(QDialog::Accepted) << padded;
        // A rejected showing clears BookmarkName rather than leaving the text from the box or from
        // an earlier accepted note.
        QTest::newRow("Cancel gives empty") << padded << "Cancel" << int(QDialog::Rejected) << "";
        QTest::newRow("Escape gives empty") << padded << "Escape" << int(QDialog::Rejected) << "";
        QTest::newRow("close button gives empty") << padded << "close" << int(QDialog::Rejected) << "";
    }

    // Every row first accepts a different note, so a rejecting ending has to clear a non-empty
    // BookmarkName, not merely leave an empty one alone.
    void endings()
    {
        QFETCH(QString, note);
        QFETCH(QString, ending);
        QFETCH(int, result);
        QFETCH(QString, bookmarkName);

        // An earlier showing confirmed a note: no other ending may hand it back again.
        QCOMPARE(showAndEnd(QStringLiteral("earlier note"), QStringLiteral("OK")), int(QDialog::Accepted));
        QCOMPARE(m_dialog->BookmarkName, QStringLiteral("earlier note"));

        QCOMPARE(showAndEnd(note, ending), result);
        // For accepted rows this is the typed note; for rejected rows it is empty, although
        // "earlier note" was confirmed just before.
        QCOMPARE(m_dialog->BookmarkName, bookmarkName);
        // exec has returned, so the dialog is hidden whichever ending was used.
        QVERIFY(!m_dialog->isVisible());
        // Even a rejected showing leaves the typed text in the box; keptTextConfirmedAgain relies
        // on this.
        QCOMPARE(m_dialog->Edit->text(), note);
    }

    // Escape leaves "Here the hero sleeps" in the box; on the next showing, a bare Return on the
    // focused widget accepts that kept text without any retyping.
    void keptTextConfirmedAgain()
    {
        QCOMPARE(showAndEnd(QStringLiteral("Here the hero sleeps"), QStringLiteral("Escape")),
                 int(QDialog::Rejected));
        whenActive(m_dialog, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
        // Return reaches the dialog through its focused widget, and either the edit box or the
        // default OK button ends it as accepted.
        QCOMPARE(m_dialog->exec(), int(QDialog::Accepted));
        QCOMPARE(m_dialog->BookmarkName, QStringLiteral("Here the hero sleeps"));
    }

    // On the first showing focus starts on OK, and Tab goes OK, Cancel, edit box, then wraps back
    // to OK.
    void focusFollowsTabOrderAndReturns()
    {
        QList<QWidget *> seen;
        whenActive(m_dialog, [&] {
            seen << QApplication::focusWidget();
            // Three Tabs give four recorded widgets, the last of which shows that the order wraps
            // around.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                seen << QApplication::focusWidget();
            }
            // Escape is sent from the edit box so that the box holds focus when the first showing
            // ends.
            m_dialog->Edit->setFocus();
            QTest::keyClick(m_dialog->Edit, Qt::Key_Escape);
        });
        m_dialog->exec();
        const QList<QWidget *> tabOrder{m_dialog->OKBtn, m_dialog->CancelBtn, m_dialog->Edit,
                                        m_dialog->OKBtn};
        QCOMPARE(seen, tabOrder);

        // The second showing only records the focused widget and rejects at once.
        QWidget *focusAtSecondShowing = nullptr;
        whenActive(m_dialog, [&] {
            focusAtSecondShowing = QApplication::focusWidget();
            m_dialog->reject();
        });
        m_dialog->exec();
        // On the second showing focus is in the edit box, not on OK as it was on the first.
        QCOMPARE(focusAtSecondShowing, m_dialog->Edit);
    }
};

QTEST_MAIN(TestInsertBookmark)
#include "tst_insertbookmark.moc"
