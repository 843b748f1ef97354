// SPDX-License-Identifier: GPL-3.0-or-later
// Reading comfort in the main window: zoom, full screen, night reading, recent books and the place in
// the status bar.
#include "app/Lexora.h"
#include "book/FontHeight.h"
#include "book/LexoraMemo.h"
#include "book/ReadingColors.h"
#include "common/IniFile.h"
#include "common/RecentBooks.h"
#include "contents/LexoraTreeView.h"
#include "tests/support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <memory>

class TestViewCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    std::unique_ptr<TMainForm> m_form;

    QString iniPath() const { return m_fixture->configPath() + QStringLiteral("/Lexora.ini"); }

    static QPalette darkDesktop()
    {
        QPalette dark;
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
            dark.setColor(role, QColor(0x2a, 0x2a, 0x2e));
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            dark.setColor(role, QColor(0xee, 0xee, 0xee));
        return dark;
    }

    // A fresh window over the desktop palette given, as a start of the program would make it.
    void restart(const QPalette &desktop)
    {
        m_form.reset();
        QApplication::setPalette(desktop);
        m_form = std::make_unique<TMainForm>();
    }

    void checkPage(bool night)
    {
        QCOMPARE(m_form->nightReadingAction()->isChecked(), night);
        const QPalette text = m_form->lexoraMemo()->palette();
        QCOMPARE(ReadingColors::isDark(text), night);
        QCOMPARE(ReadingColors::isDark(m_form->treeView()->palette()), night);
        // Whatever the colours, the text's selection hides while the view has no focus.
        QCOMPARE(text.color(QPalette::Inactive, QPalette::Highlight),
                 text.color(QPalette::Inactive, QPalette::Base));
        // And the page is painted so: the corner of an empty view and of an empty tree.
        for (QWidget *page : {m_form->lexoraMemo()->viewport(), m_form->treeView()->viewport()}) {
            const QColor painted = page->grab().toImage().pixelColor(page->width() - 3, page->height() - 3);
            QVERIFY2((painted.lightness() < 128) == night, qPrintable(page->objectName() + painted.name()));
        }
    }

    QPalette m_desktop;

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }

    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
        QApplication::setPalette(m_desktop);
    }

    void nightReadingAtStart_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("stored"); // the "View" section's NightReading; empty: none
        QTest::addColumn<bool>("night");
        QTest::newRow("light desktop, no choice: a light page") << false << QByteArray() << false;
        QTest::newRow("dark desktop, no choice: the page follows it") << true << QByteArray() << true;
        QTest::newRow("light desktop, night chosen") << false << QByteArray("1") << true;
        QTest::newRow("dark desktop, day chosen") << true << QByteArray("0") << false;
        QTest::newRow("a value that is no choice: as the desktop") << true << QByteArray("7") << true;
    }
    void nightReadingAtStart()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, stored);
        QFETCH(bool, night);
        m_form.reset();
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        if (!stored.isEmpty())
            ini.write("[View]\nNightReading=" + stored + "\n");
        ini.close();
        restart(dark ? darkDesktop() : m_desktop);
        checkPage(night);
    }

    void nightReadingChosenIsRememberedInItsOwnSection()
    {
        restart(m_desktop);
        checkPage(false);
        m_form->nightReadingAction()->trigger();
        checkPage(true);
        m_form->FormClose();
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray bytes = ini.readAll();
        // The reader's own keys come first and as they always were.
        QVERIFY2(bytes.startsWith("[Main]\nFontHeight=10\n"), bytes.constData());
        QVERIFY2(bytes.endsWith("[View]\nNightReading=1\n"), bytes.constData());
        restart(m_desktop);
        checkPage(true);
    }

    void thePageFollowsTheDesktopUntilTheReaderChooses()
    {
        restart(m_desktop);
        QApplication::setPalette(darkDesktop());
        QTRY_VERIFY(m_form->nightReadingAction()->isChecked());
        checkPage(true);
        m_form->nightReadingAction()->trigger(); // day, chosen on a dark desktop
        checkPage(false);
        QApplication::setPalette(m_desktop);
        QApplication::setPalette(darkDesktop());
        QCoreApplication::processEvents();
        checkPage(false);
        m_form->FormClose();
        QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("View"), QStringLiteral("NightReading"), -1),
                 0);
    }

    void flowingParagraphsAreOffUntilChosenAndThenRemembered()
    {
        const auto stored = [this] {
            return TIniFile(iniPath()).ReadNumber(QStringLiteral("View"), QStringLiteral("FlowingParagraphs"),
                                                  -1);
        };
        restart(m_desktop);
        QVERIFY(!m_form->flowingParagraphsAction()->isChecked());
        QVERIFY(!m_form->lexoraMemo()->flowingParagraphs());
        m_form->FormClose();
        QCOMPARE(stored(), -1);
        restart(m_desktop);
        m_form->flowingParagraphsAction()->trigger();
        QVERIFY(m_form->lexoraMemo()->flowingParagraphs());
        m_form->FormClose();
        QCOMPARE(stored(), 1);
        restart(m_desktop);
        QVERIFY(m_form->flowingParagraphsAction()->isChecked());
        QVERIFY(m_form->lexoraMemo()->flowingParagraphs());
        m_form->flowingParagraphsAction()->trigger();
        m_form->FormClose();
        QCOMPARE(stored(), 0);
        restart(m_desktop);
        QVERIFY(!m_form->lexoraMemo()->flowingParagraphs());
    }

    void zoomed_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("expected");
        QTest::newRow("a pixel height grows by a tenth") << -13 << 1 << -14;
        QTest::newRow("a cell height stays a cell height") << 10 << 1 << 11;
        QTest::newRow("large sizes step by a tenth") << -40 << 1 << -44;
        QTest::newRow("smaller") << -13 << -1 << -12;
        QTest::newRow("never below the smallest") << -4 << -3 << -4;
        QTest::newRow("never above the largest") << -FontHeight::MaxPixels << 2 << -FontHeight::MaxPixels;
        QTest::newRow("no size stays no size") << 0 << 1 << 0;
    }
    void zoomed()
    {
        QFETCH(int, height);
        QFETCH(int, steps);
        QFETCH(int, expected);
        QCOMPARE(FontHeight::zoomed(height, steps), expected);
    }

    void zoomStepsTheStoredSizeAndNormalSizeGoesBack()
    {
        TLexoraMemo *memo = m_form->lexoraMemo();
        const int start = memo->logicalFontHeight();
        QTest::keyClick(memo, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(memo->logicalFontHeight(), FontHeight::zoomed(start, 1));
        QTest::keyClick(memo, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(memo->logicalFontHeight(), FontHeight::zoomed(start, 2));
        QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(memo->logicalFontHeight(), FontHeight::zoomed(FontHeight::zoomed(start, 2), -3));
        QTest::keyClick(memo, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(memo->logicalFontHeight(), start);
        // What is saved is the zoomed size.
        m_form->zoomIn();
        QVERIFY(m_form->close());
        QCOMPARE(TIniFile(m_fixture->configPath() + QStringLiteral("/Lexora.ini"))
                     .ReadNumber(QStringLiteral("Main"), QStringLiteral("FontHeight"), 0),
                 FontHeight::zoomed(start, 1));
    }

    void fullScreenKeepsTheNormalWindowInTheSettings()
    {
        const QPoint place = m_form->pos();
        const QSize size = m_form->outerSize();
        m_form->fullScreenAction()->trigger();
        QTRY_VERIFY(m_form->isFullScreen());
        QVERIFY(m_form->fullScreenAction()->isChecked());
        m_form->SaveSettings();
        const TIniFile ini(m_fixture->configPath() + QStringLiteral("/Lexora.ini"));
        QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("Left"), -1), place.x());
        QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("Width"), -1), size.width());
        QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("Height"), -1), size.height());
        // Escape, when nothing in the window wants it, leaves full screen.
        QTest::keyClick(m_form->lexoraMemo(), Qt::Key_Escape);
        QTRY_VERIFY(!m_form->isFullScreen());
        QVERIFY(!m_form->fullScreenAction()->isChecked());
    }

    void recentBooksNewestFirstAndAGoneBookTakenOff()
    {
        const QString first = m_fixture->writeBook(QStringLiteral("first.txt"), 2);
        const QString second = m_fixture->writeBook(QStringLiteral("second.txt"), 3);
        m_form->openBook(first);
        QVERIFY(MainFormFixture::settle(*m_form));
        m_form->openBook(second);
        QVERIFY(MainFormFixture::settle(*m_form));
        m_form->recentBooksMenu()->popup({0, 0});
        m_form->fillRecentBooksMenu();
        const QList<QAction *> items = m_form->recentBooksMenu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->text(), QStringLiteral("&1 second.txt"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("&2 first.txt"));
        m_form->recentBooksMenu()->hide();
        items.at(1)->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_form->lexoraMemo()->FileName, first);
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(RecentBooks(*m_form->iniFile()).books(), (QStringList{first, second}));
    }

    void recentBookShowsItsNameAsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown"); // the caption as the menu draws it
        // The book is second on the list, so its access key is 2.
        QTest::newRow("an ampersand stays one") << "Tom & Jerry.txt"
                                                << "&2 Tom && Jerry.txt"
                                                << "2 Tom & Jerry.txt";
        QTest::newRow("two ampersands stay two") << "&&.txt"
                                                 << "&2 &&&&.txt"
                                                 << "2 &&.txt";
        QTest::newRow("an ampersand before a letter is no access key") << "&Emma.txt"
                                                                       << "&2 &&Emma.txt"
                                                                       << "2 &Emma.txt";
        QTest::newRow("a name that looks like a place marker") << "a %1 b.txt"
                                                               << "&2 a %1 b.txt"
                                                               << "2 a %1 b.txt";
    }

    void recentBookShowsItsNameAsItIs()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        const QString book = m_fixture->writeBook(name, 2);
        m_form->openBook(book);
        QVERIFY(MainFormFixture::settle(*m_form));
        m_form->openBook(m_fixture->writeBook(QStringLiteral("other.txt"), 2));
        QVERIFY(MainFormFixture::settle(*m_form));
        m_form->fillRecentBooksMenu();
        QAction *item = m_form->recentBooksMenu()->actions().at(1);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->iconText(), shown);
        QCOMPARE(item->data().toString(), book);
        item->trigger();
        QCOMPARE(m_form->lexoraMemo()->FileName, book);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void aGoneRecentBookIsReported()
    {
        const QString gone = m_fixture->filePath(QStringLiteral("gone.txt"));
        RecentBooks(*m_form->iniFile()).add(gone);
        m_form->fillRecentBooksMenu();
        m_form->recentBooksMenu()->actions().at(0)->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(m_fixture->errors().first().contains(QStringLiteral("gone.txt")),
                 qPrintable(m_fixture->errors().first()));
        QVERIFY(RecentBooks(*m_form->iniFile()).books().isEmpty());
    }

    void statusBarShowsTheChapterAndThePlace()
    {
        m_form->openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), 4));
        QVERIFY(MainFormFixture::settle(*m_form));
        const auto *label = m_form->findChild<QLabel *>(QStringLiteral("placeLabel"));
        QVERIFY(label);
        const qint32 third = m_form->treeView()->nodeAt(2)->place.Position;
        m_form->lexoraMemo()->setSelStart(third + 5);
        const int percent = int(qint64(third + 5) * 100 / m_form->lexoraMemo()->textLength());
        QTRY_COMPARE(label->text(), QStringLiteral("CHAPTER 3 \u2014 %1%").arg(percent));
        // The contents follow, without taking the keyboard from the text.
        QCOMPARE(m_form->treeView()->selectedNode(), m_form->treeView()->nodeAt(2));
        QVERIFY(!m_form->treeView()->hasFocus());
        // At a heading the place is that heading's chapter.
        m_form->lexoraMemo()->setSelStart(third);
        QTRY_VERIFY(label->text().startsWith(QStringLiteral("CHAPTER 3 ")));
        QCOMPARE(m_form->treeView()->selectedNode(), m_form->treeView()->nodeAt(2));
    }
};

QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
