// SPDX-License-Identifier: GPL-3.0-or-later
// The speed dialog: its frame, how keys and clicks move the bar within 100 to 250, and where the
// bar stands after each way of ending the dialog.
#include "dialogs/SpeedUnit.h"
#include "tests/support/DialogDriver.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

using DialogDriver::whenActive;

// init creates a fresh dialog before each test function and cleanup deletes it, so no value or
// focus carries over between tests.
class TestSpeedDialog : public QObject
{
    Q_OBJECT

    TSpeedDialog *m_dialog = nullptr;

    // Fills a slider style option from the bar's current state so the style reports where a part
    // is drawn right now, then returns the centre of that part's rectangle. The thumb position
    // comes from sliderPosition, so this must be called after the start value is set.
    QPoint subControlCentre(QStyle::SubControl part) const
    {
        QScrollBar *bar = m_dialog->ScrollBar;
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        // All sub-controls are asked for so subControlRect can place any arrow or track part.
        option.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
    }

private slots:
    void init() { m_dialog = new TSpeedDialog; }
    void cleanup() { delete m_dialog; }

    void frameAndControls()
    {
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Dialog"));
        // Equal minimum and maximum sizes fix the frame at 313 by 214.
        QCOMPARE(m_dialog->minimumSize(), QSize(313, 214));
        QCOMPARE(m_dialog->maximumSize(), QSize(313, 214));
        QVERIFY(m_dialog->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(m_dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(m_dialog->SpeedLabel->text(), QStringLiteral("Change Speed of character"));
        QVERIFY(m_dialog->SpeedLabel->font().bold());
        QCOMPARE(m_dialog->SpeedLabel->font().pointSize(), 12);
        // A width at least as large as the size hint keeps the full label text from being clipped.
        QVERIFY(m_dialog->SpeedLabel->width() >= m_dialog->SpeedLabel->sizeHint().width());
        QScrollBar *bar = m_dialog->ScrollBar;
        QCOMPARE(bar->geometry(), QRect(48, 88, 241, 25));
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 100);
        QCOMPARE(bar->maximum(), 250);
        // The bar starts at its minimum, 100.
        QCOMPARE(bar->value(), 100);
        QCOMPARE(m_dialog->OkBtnDialog->geometry(), QRect(79, 180, 75, 25));
        QCOMPARE(m_dialog->CancelBtn->geometry(), QRect(159, 180, 75, 25));
        // OK being the default button is what lets Return accept the dialog in endings.
        QVERIFY(m_dialog->OkBtnDialog->isDefault());
    }

    // The rows fix a single step of 2 and a page step of 10, each clamped to the range 100 to 250.
    void moves_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expected");

        QTest::newRow("right arrow key adds 2") << 140 << "Right" << 142;
        QTest::newRow("left arrow key takes 2") << 140 << "Left" << 138;
        QTest::newRow("click on the right arrow adds 2") << 140 << "click right arrow" << 142;
        QTest::newRow("click on the left arrow takes 2") << 140 << "click left arrow" << 138;
        QTest::newRow("page down adds 10") << 140 << "PageDown" << 150;
        QTest::newRow("page up takes 10") << 140 << "PageUp" << 130;
        // A click in the track right of the thumb moves by one page, not to the point clicked.
        QTest::newRow("click in the track right of the thumb adds 10") << 140 << "click right track" << 150;
        QTest::newRow("Home goes to 100") << 180 << "Home" << 100;
        QTest::newRow("End goes to 250") << 180 << "End" << 250;
        // From 249, a step of 2 stops at 250 rather than reaching 251.
        QTest::newRow("a step stops at 250") << 249 << "Right" << 250;
        QTest::newRow("a step stays at 250") << 250 << "Right" << 250;
        QTest::newRow("a step stops at 100") << 101 << "Left" << 100;
        QTest::newRow("a page stops at 250") << 245 << "PageDown" << 250;
        // From 104, a page up gives 100 rather than 94.
        QTest::newRow("a page stops at 100") << 104 << "PageUp" << 100;
    }

    void moves()
    {
        QFETCH(int, start);
        QFETCH(QString, input);
        QFETCH(int, expected);

        m_dialog->show();
        // Waiting until the window is active lets the key events reach the bar.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog));
        QScrollBar *bar = m_dialog->ScrollBar;
        // The value is set after showing, and the click point is worked out only afterwards, so
        // the thumb has already moved.
        bar->setValue(start);
        const QMap<QString, Qt::Key> keys{{"Right", Qt::Key_Right},       {"Left", Qt::Key_Left},
                                          {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp},
                                          {"Home", Qt::Key_Home},         {"End", Qt::Key_End}};
        if (keys.contains(input)) {
            QTest::keyClick(bar, keys.value(input));
        } else {
            const QMap<QString, QStyle::SubControl> parts{{"click right arrow", QStyle::SC_ScrollBarAddLine},
                                                          {"click left arrow", QStyle::SC_ScrollBarSubLine},
                                                          {"click right track", QStyle::SC_ScrollBarAddPage}};
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, subControlCentre(parts.value(input)));
        }
        QCOMPARE(bar->value(), expected);
    }

    void endings_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("position");

        // 142 is the start of 140 plus the one right step taken inside the lambda.
        QTest::newRow("OK keeps the new speed") << "OK" << int(QDialog::Accepted) << 142;
        QTest::newRow("Enter keeps the new speed") << "Enter" << int(QDialog::Accepted) << 142;
        QTest::newRow("Cancel restores the speed shown on entry")
            << "Cancel" << int(QDialog::Rejected) << 140;
        QTest::newRow("Escape restores the speed shown on entry")
            << "Escape" << int(QDialog::Rejected) << 140;
        QTest::newRow("close button restores the speed shown on entry")
            << "close" << int(QDialog::Rejected) << 140;
    }

    void endings()
    {
        QFETCH(QString, ending);
        QFETCH(int, result);
        QFETCH(int, position);

        // 140 is set before exec, so it is the speed on entry that Cancel, Escape and the close
        // button return to.
        m_dialog->ScrollBar->setValue(140);
        // exec blocks, so the input is sent from a callback that runs once the dialog is active.
        // The right step comes first, so every ending has a changed value to keep or undo.
        whenActive(m_dialog, [=] {
            QTest::keyClick(m_dialog->ScrollBar, Qt::Key_Right);
            if (ending == QLatin1String("OK"))
                QTest::mouseClick(m_dialog->OkBtnDialog, Qt::LeftButton);
            else if (ending == QLatin1String("Cancel"))
                QTest::mouseClick(m_dialog->CancelBtn, Qt::LeftButton);
            else if (ending == QLatin1String("Enter"))
                QTest::keyClick(m_dialog->ScrollBar, Qt::Key_Return);
            else if (ending == QLatin1String("Escape"))
                QTest::keyClick(m_dialog->ScrollBar, Qt::Key_Escape);
            else
                DialogDriver::closeFromTitleBar(m_dialog);
        });
        // exec returns the result code of whichever ending ran.
        QCOMPARE(m_dialog->exec(), result);
        QCOMPARE(m_dialog->ScrollBar->value(), position);
    }

    // At the first showing, focus is recorded at the start and after each of three Tabs: OK,
    // Cancel, the bar, then OK again. Two more Tabs leave focus on the bar before Escape closes
    // the dialog. The second showing must then open with focus on that same bar.
    void focusFollowsTabOrderAndReturns()
    {
        QList<QWidget *> seen;
        whenActive(m_dialog, [&] {
            seen << QApplication::focusWidget();
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                seen << QApplication::focusWidget();
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        m_dialog->exec();
        const QList<QWidget *> tabOrder{m_dialog->OkBtnDialog, m_dialog->CancelBtn, m_dialog->ScrollBar,
                                        m_dialog->OkBtnDialog};
        QCOMPARE(seen, tabOrder);

        QWidget *focusAtSecondShowing = nullptr;
        whenActive(m_dialog, [&] {
            focusAtSecondShowing = QApplication::focusWidget();
            // reject ends the second exec without any key input, so the focus read just before it
            // is the one the dialog opened with.
            m_dialog->reject();
        });
        m_dialog->exec();
        QCOMPARE(focusAtSecondShowing, m_dialog->ScrollBar);
    }
};

QTEST_MAIN(TestSpeedDialog)
#include "tst_speeddialog.moc"
