// SPDX-License-Identifier: GPL-3.0-or-later
// The about box: what it shows, and that it stays open beside the main window until OK, Enter or
// its close button hides it.
#include "dialogs/UAboutBox.h"
#include "tests/support/DialogDriver.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

// A fresh box is made before every test function and deleted after it, so each closing row starts
// from a box that has not been shown.
class TestAboutBox : public QObject
{
    Q_OBJECT

    TAboutBox *m_box = nullptr;

private slots:
    void init() { m_box = new TAboutBox; }
    void cleanup() { delete m_box; }

    void showsNameVersionEngineAndIcon()
    {
        QCOMPARE(m_box->windowTitle(), QStringLiteral("About"));
        QCOMPARE(m_box->minimumSize(), QSize(298, 197));
        QCOMPARE(m_box->maximumSize(), QSize(298, 197));
        // No minimise or maximise button is offered, and with equal minimum and maximum sizes the
        // box cannot be resized either.
        QVERIFY(!(m_box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The box is not modal, so it can stay open beside the main window.
        QVERIFY(!m_box->isModal());
        QCOMPARE(m_box->Panel->geometry(), QRect(8, 8, 281, 145));
        QCOMPARE(m_box->ProductName->text(), QStringLiteral("Product Name"));
        QCOMPARE(m_box->Version->text(), QStringLiteral("Version"));
        QCOMPARE(m_box->NameLabel->text(), QStringLiteral("Lexora Reader"));
        QCOMPARE(m_box->VersionLabel->text(), QStringLiteral("1.1"));
        QCOMPARE(m_box->EngineCaption->pos(), QPoint(8, 80));
        QCOMPARE(m_box->EngineLabel->pos(), QPoint(112, 80));
        // Only the engine's name and a version of two numbers are required, so any release of the
        // engine passes; on a mismatch the label's text is printed.
        QVERIFY2(QRegularExpression(QStringLiteral("^eSpeak NG \\d+\\.\\d+"))
                     .match(m_box->EngineLabel->text())
                     .hasMatch(),
                 qPrintable(m_box->EngineLabel->text()));
        // Each label in the panel must end inside the panel's width, so no text is cut off at the
        // right edge.
        for (QLabel *label : m_box->Panel->findChildren<QLabel *>())
            QVERIFY2(label->geometry().right() < m_box->Panel->width(), qPrintable(label->objectName()));
        QCOMPARE(m_box->OKButton->geometry(), QRect(111, 164, 75, 25));
        QVERIFY(m_box->OKButton->isDefault());

        QCOMPARE(m_box->ProgramIcon->geometry(), QRect(8, 8, 65, 57));
        const QImage icon = m_box->ProgramIcon->pixmap().toImage();
        QVERIFY(!icon.isNull());
        // Stretched to the wider-than-high frame, the square icon's tile reaches near the left edge;
        // drawn at its own aspect ratio it would leave a few empty columns there.
        QCOMPARE(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255);
        QCOMPARE(qAlpha(icon.pixel(icon.width() * 6 / 100, icon.height() / 2)), 255);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("staysOpen");

        QTest::newRow("OK hides the box") << "OK" << false;
        QTest::newRow("Enter hides the box") << "Enter" << false;
        QTest::newRow("the close button hides the box") << "close" << false;
        QTest::newRow("Escape leaves the box open") << "Escape" << true;
    }

    void closing()
    {
        QFETCH(QString, input);
        QFETCH(bool, staysOpen);

        // The guarded pointer turns null if the box is deleted, so the last check can tell a
        // hidden box from a destroyed one.
        QPointer<TAboutBox> box(m_box);
        m_box->show();
        // Key clicks go to the focus widget, so the box has to be the active window before they
        // are sent.
        QVERIFY(QTest::qWaitForWindowActive(m_box));
        if (input == QLatin1String("OK"))
            QTest::mouseClick(m_box->OKButton, Qt::LeftButton);
        else if (input == QLatin1String("Enter"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (input == QLatin1String("Escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            DialogDriver::closeFromTitleBar(m_box);
        QCOMPARE(m_box->isVisible(), staysOpen);
        QVERIFY(box); // hidden, never destroyed
    }
};

// QTEST_MAIN creates a QApplication, which showing the box and sending it mouse and key events
// need.
QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
