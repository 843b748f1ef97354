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
#include "dialogs/ReadingStyle.h"
#include "tests/support/MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <memory>

// Qt Test runs each private slot below as one test, with init before and cleanup after it. Several
// tests close the window and build a new one to play a fresh start of the program against the same
// settings file.
class TestViewCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    // Replaced by restart and by some tests directly. Whatever it holds when a test ends is
    // destroyed in cleanup before the fixture.
    std::unique_ptr<TMainForm> m_form;

    // The settings file inside the fixture's config directory. Tests write it before a restart to
    // set what the window reads, and read it after FormClose to see what was stored.
    QString iniPath() const { return m_fixture->configPath() + QStringLiteral("/Lexora.ini"); }

    // Gives the background roles one colour and the text roles another. In nightReadingAtStart the
    // rows with a dark desktop and no stored choice expect a night page, so ReadingColors::isDark
    // must take this palette as dark.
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
        // The old window goes first, and the desktop palette is set before the new one is built,
        // since the window takes the desktop's colours as it starts. The new window is not shown;
        // tests that need it on screen show it themselves.
        m_form.reset();
        QApplication::setPalette(desktop);
        m_form = std::make_unique<TMainForm>();
    }

    // Checks one reading mode four ways: the action's check mark, the text's palette, the tree's
    // palette, and the colour actually painted.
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
            // A pixel three in from the bottom-right corner of each viewport is read. It lies away
            // from any text at the top of the page, so it shows the background. grab() renders the
            // widget into a pixmap.
            const QColor painted = page->grab().toImage().pixelColor(page->width() - 3, page->height() - 3);
            // Lightness below 128 of 255 counts as dark. On failure the message gives the widget's
            // object name followed by the colour found.
            QVERIFY2((painted.lightness() < 128) == night, qPrintable(page->objectName() + painted.name()));
        }
    }

    // The application palette as the test run found it. cleanup puts it back, so a palette set in
    // one test does not reach the next.
    QPalette m_desktop;

private slots:
    // Runs once, before any test, so the recorded palette is the untouched one.
    void initTestCase() { m_desktop = QApplication::palette(); }

    // The fixture is made before the window. The window is shown and waited for, because pixel
    // reads and panel widths need a laid-out window.
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // Teardown runs in the reverse order of init. The palette is reset because restart and several
    // tests change the application palette.
    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
        QApplication::setPalette(m_desktop);
    }

    // Each row gives whether the desktop is dark, what the View section holds for NightReading,
    // and whether the page must start dark. An empty stored value leaves the settings file empty.
    void nightReadingAtStart_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("stored"); // the "View" section's NightReading; empty: none
        QTest::addColumn<bool>("night");
        QTest::newRow("light desktop, no choice: a light page") << false << QByteArray() << false;
        QTest::newRow("dark desktop, no choice: the page follows it") << true << QByteArray() << true;
        QTest::newRow("light desktop, night chosen") << false << QByteArray("1") << true;
        QTest::newRow("dark desktop, day chosen") << true << QByteArray("0") << false;
        // 7 is neither 0 nor 1, so it is taken as no choice and the page follows the dark desktop.
        QTest::newRow("a value that is no choice: as the desktop") << true << QByteArray("7") << true;
    }
    void nightReadingAtStart()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, stored);
        QFETCH(bool, night);
        // The window from init is dropped before its settings file is replaced.
        m_form.reset();
        QFile ini(iniPath());
        // WriteOnly truncates the file, so any earlier contents are gone even when nothing is
        // written.
        QVERIFY(ini.open(QIODevice::WriteOnly));
        if (!stored.isEmpty())
            ini.write("[View]\nNightReading=" + stored + "\n");
        ini.close();
        restart(dark ? darkDesktop() : m_desktop);
        checkPage(night);
    }

    // A night choice made on a light desktop must be written on close and read back by the next
    // start.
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
        // The night choice is the last entry written, in its own section after Main.
        QVERIFY2(bytes.endsWith("[View]\nNightReading=1\n"), bytes.constData());
        restart(m_desktop);
        checkPage(true);
    }

    // Until the reader chooses, a change of desktop palette carries the page with it. After a
    // choice, the page stays put.
    void thePageFollowsTheDesktopUntilTheReaderChooses()
    {
        restart(m_desktop);
        // The palette changes while the window is open. The window notices through events, so the
        // check waits with QTRY_VERIFY.
        QApplication::setPalette(darkDesktop());
        QTRY_VERIFY(m_form->nightReadingAction()->isChecked());
        checkPage(true);
        m_form->nightReadingAction()->trigger(); // day, chosen on a dark desktop
        checkPage(false);
        // Going light and then dark again would turn the page dark if the window still followed
        // the desktop. processEvents delivers the resulting events before the page is checked.
        QApplication::setPalette(m_desktop);
        QApplication::setPalette(darkDesktop());
        QCoreApplication::processEvents();
        checkPage(false);
        m_form->FormClose();
        // A day choice is stored as 0, which differs from the -1 returned when the key is absent.
        QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("View"), QStringLiteral("NightReading"), -1),
                 0);
    }

    // Yields -1 when the key is absent, so a missing key can be told apart from a stored 0.
    void flowingParagraphsAreOffUntilChosenAndThenRemembered()
    {
        const auto stored = [this] {
            return TIniFile(iniPath()).ReadNumber(QStringLiteral("View"), QStringLiteral("FlowingParagraphs"),
                                                  -1);
        };
        restart(m_desktop);
        QVERIFY(!m_form->flowingParagraphsAction()->isChecked());
        QVERIFY(!m_form->lexoraMemo()->flowingParagraphs());
        // A window closed without touching the action writes no FlowingParagraphs key at all.
        m_form->FormClose();
        QCOMPARE(stored(), -1);
        restart(m_desktop);
        m_form->flowingParagraphsAction()->trigger();
        QVERIFY(m_form->lexoraMemo()->flowingParagraphs());
        m_form->FormClose();
        QCOMPARE(stored(), 1);
        restart(m_desktop);
        // The stored 1 is read back at start and turns the action and the text on.
        QVERIFY(m_form->flowingParagraphsAction()->isChecked());
        QVERIFY(m_form->lexoraMemo()->flowingParagraphs());
        // Turning the option off again stores 0 rather than dropping the key, so the next start
        // stays off.
        m_form->flowingParagraphsAction()->trigger();
        m_form->FormClose();
        QCOMPARE(stored(), 0);
        restart(m_desktop);
        QVERIFY(!m_form->lexoraMemo()->flowingParagraphs());
    }

    // Negative heights are pixel sizes moved along a ladder of rungs; the row names give the point
    // sizes the rungs stand for. Positive heights are cell heights and stay positive. For example,
    // -14 lies between the rungs -13 and -15, so one step up lands on -15 and one step down on
    // -13.
    void zoomed_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("expected");
        QTest::newRow("a pixel height steps to the next rung (10 to 11 points)") << -13 << 1 << -15;
        QTest::newRow("a cell height stays a cell height") << 10 << 1 << 11;
        QTest::newRow("large sizes step up the ladder (36 to 48 points)") << -48 << 1 << -64;
        QTest::newRow("smaller (10 to 9 points)") << -13 << -1 << -12;
        QTest::newRow("two steps at once (12 to 16 points)") << -16 << 2 << -21;
        QTest::newRow("between rungs up goes to the rung above") << -14 << 1 << -15;
        QTest::newRow("between rungs down goes to the rung below") << -14 << -1 << -13;
        // A cell height of 10 reaches 16 after five steps up.
        QTest::newRow("the old default reaches 12 points in five steps") << 10 << 5 << 16;
        // -11 is the smallest rung, so three steps down leave it at -11.
        QTest::newRow("never below the smallest rung") << -11 << -3 << -11;
        // -4 is already below the ladder, so stepping down leaves it as it is, while one step up
        // (next row) puts it on the smallest rung, -11.
        QTest::newRow("a size below the ladder is not made smaller") << -4 << -3 << -4;
        QTest::newRow("a size below the ladder steps onto it") << -4 << 1 << -11;
        // -96 is the largest rung, so two steps up leave it there. -MaxPixels, whatever its value,
        // stays put as well.
        QTest::newRow("never above the largest rung") << -96 << 2 << -96;
        QTest::newRow("never above the largest") << -FontHeight::MaxPixels << 2 << -FontHeight::MaxPixels;
        // -200 is above the ladder, so one step down brings it to the largest rung, -96.
        QTest::newRow("a size above the ladder steps down onto it") << -200 << -1 << -96;
        QTest::newRow("no size stays no size") << 0 << 1 << 0;
    }
    void zoomed()
    {
        QFETCH(int, height);
        QFETCH(int, steps);
        QFETCH(int, expected);
        QCOMPARE(FontHeight::zoomed(height, steps), expected);
    }

    // Ctrl+Plus and Ctrl+= both zoom in, Ctrl+Minus zooms out, and Ctrl+0 goes back to the size at
    // start. Each expected value comes from FontHeight::zoomed, so this test checks how the keys
    // are wired, not the ladder.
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
        // The expected value repeats the two calls in the order the keys applied them: two steps
        // up, then three down.
        QCOMPARE(memo->logicalFontHeight(), FontHeight::zoomed(FontHeight::zoomed(start, 2), -3));
        QTest::keyClick(memo, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(memo->logicalFontHeight(), start);
        // What is saved is the zoomed size.
        m_form->zoomIn();
        // close() runs the window's normal close path and returns whether the window closed. The
        // settings are read only after it has.
        QVERIFY(m_form->close());
        QCOMPARE(TIniFile(m_fixture->configPath() + QStringLiteral("/Lexora.ini"))
                     .ReadNumber(QStringLiteral("Main"), QStringLiteral("FontHeight"), 0),
                 FontHeight::zoomed(start, 1));
    }

    // Full screen must not overwrite the normal window's place and size in the settings.
    void fullScreenKeepsTheNormalWindowInTheSettings()
    {
        const QPoint place = m_form->pos();
        // outerSize() is what the stored Width and Height are compared with.
        const QSize size = m_form->outerSize();
        m_form->fullScreenAction()->trigger();
        // Full screen can take effect only after events are processed, so the check waits.
        QTRY_VERIFY(m_form->isFullScreen());
        QVERIFY(m_form->fullScreenAction()->isChecked());
        // Saved while still full screen, the stored Left, Width and Height must still be the ones
        // from before.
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

    // The newest book comes first in the menu, and triggering an older entry opens that book and
    // moves it to the top.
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
        // Each caption starts with an access key: &1 for the newest book, &2 for the next.
        QCOMPARE(items.at(0)->text(), QStringLiteral("&1 second.txt"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("&2 first.txt"));
        m_form->recentBooksMenu()->hide();
        items.at(1)->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_form->lexoraMemo()->FileName, first);
        QVERIFY(m_fixture->errors().isEmpty());
        // After the older book is opened again, it heads the stored list.
        QCOMPARE(RecentBooks(*m_form->iniFile()).books(), (QStringList{first, second}));
    }

    // caption is text(), with each ampersand in the name doubled so that it shows literally. shown
    // is iconText(), which Qt derives from the text by dropping single ampersands and turning
    // doubled ones into one. For example, "&2 Tom && Jerry.txt" shows as "2 Tom & Jerry.txt".
    void recentBookShowsItsNameAsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown"); // the caption as the menu draws it
        // The book is second on the list, so its access key is 2.
        QTest::newRow("an ampersand stays one") << "Tom & Jerry.txt"
                                                << "&2 Tom && Jerry.txt"
                                                << "2 Tom & Jerry.txt";
        // Both ampersands are doubled, giving four, and they show as the original two.
        QTest::newRow("two ampersands stay two") << "&&.txt"
                                                 << "&2 &&&&.txt"
                                                 << "2 &&.txt";
        // Left undoubled, the ampersand in &Emma would make E an access key.
        QTest::newRow("an ampersand before a letter is no access key") << "&Emma.txt"
                                                                       << "&2 &&Emma.txt"
                                                                       << "2 &Emma.txt";
        // A %1 in the name stays in the caption exactly as written.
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
        // A second book is opened so that the book under test becomes second in the menu, with
        // access key 2.
        m_form->openBook(m_fixture->writeBook(QStringLiteral("other.txt"), 2));
        QVERIFY(MainFormFixture::settle(*m_form));
        m_form->fillRecentBooksMenu();
        QAction *item = m_form->recentBooksMenu()->actions().at(1);
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->iconText(), shown);
        // The item's data holds the full path to open, while the caption shows only the file name.
        QCOMPARE(item->data().toString(), book);
        item->trigger();
        QCOMPARE(m_form->lexoraMemo()->FileName, book);
        QVERIFY(m_fixture->errors().isEmpty());
    }

    // A listed book that no longer exists is reported once, with its file name, and taken off the
    // list.
    void aGoneRecentBookIsReported()
    {
        const QString gone = m_fixture->filePath(QStringLiteral("gone.txt"));
        // The path is put on the list through the settings directly; no file is ever written for
        // it.
        RecentBooks(*m_form->iniFile()).add(gone);
        m_form->fillRecentBooksMenu();
        m_form->recentBooksMenu()->actions().at(0)->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(m_fixture->errors().first().contains(QStringLiteral("gone.txt")),
                 qPrintable(m_fixture->errors().first()));
        // The failed open removed the only entry, so the list is empty.
        QVERIFY(RecentBooks(*m_form->iniFile()).books().isEmpty());
    }

    // The status bar names the encoding the shown book was read in.
    void statusBarShowsTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        const QString russian =
            QString::fromUtf8("Учитель улыбнулся, поставил чайник и сел у окна.\n").repeated(4);
        // Bytes that are all ASCII are reported as UTF-8.
        QTest::newRow("an ASCII book is UTF-8") << QByteArray("It was the best of times.\n") << "UTF-8";
        QTest::newRow("an old book with Windows-1252 quotes") << QByteArray("\x93"
                                                                            "Caf\xe9\x94\n")
                                                              << "Windows-1252";
        // The text is encoded with QStringEncoder, so the file holds exactly the encoding the row
        // names.
        QTest::newRow("a Russian book in Windows-1251")
            << QStringEncoder("windows-1251").encode(russian).operator QByteArray() << "Windows-1251";
        // WriteBom puts a byte order mark in front of the encoded text.
        QTest::newRow("a Russian book in UTF-16 with a mark")
            << QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                   .encode(russian)
                   .
                   operator QByteArray()
            << "UTF-16LE";
    }
    void statusBarShowsTheEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = m_fixture->filePath(QStringLiteral("book.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        m_form->openBook(path);
        QVERIFY(MainFormFixture::settle(*m_form));
        // The status bar label is found by its object name.
        QCOMPARE(m_form->findChild<QLabel *>(QStringLiteral("encodingLabel"))->text(), shown);
    }

    // A choice in View > Encoding reads the book again in it with the caret where it was, and is
    // kept for that book until "Automatic" is chosen.
    void chosenEncodingIsKeptPerBook()
    {
        const QString russian =
            QString::fromUtf8("Учитель улыбнулся, поставил чайник и сел у окна.\n").repeated(10);
        // The book is written in Windows-1251, and detection must name that encoding before any
        // choice is made.
        const QByteArray bytes = QStringEncoder("windows-1251").encode(russian);
        const QString path = m_fixture->filePath(QStringLiteral("uchitel.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const auto label = [this] {
            return m_form->findChild<QLabel *>(QStringLiteral("encodingLabel"))->text();
        };
        // Finds the Encoding menu entry whose data equals the given name, skipping separators. The
        // Automatic entry has empty data, so item(QString()) stands for it, as the checks right
        // after opening show.
        const auto item = [this](const QString &name) -> QAction * {
            for (QAction *action : m_form->encodingMenu()->actions()) {
                if (!action->isSeparator() && action->data().toString() == name)
                    return action;
            }
            return nullptr;
        };
        // This book's entry in the Encodings section, keyed by its full path with an exact key
        // match. "(none)" comes back when no entry exists.
        const auto stored = [&] {
            return TIniFile(iniPath()).ReadText(QStringLiteral("Encodings"), path, QStringLiteral("(none)"),
                                                IniText::KeyMatch::Exact);
        };
        m_form->openBook(path);
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(label(), QStringLiteral("Windows-1251"));
        QVERIFY(item(QString())->isChecked());

        // The caret is placed before the reread, and the check after it expects the caret at the
        // same place.
        m_form->lexoraMemo()->setSelStart(100);
        item(QStringLiteral("KOI8-R"))->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QVERIFY(m_fixture->errors().isEmpty());
        QCOMPARE(label(), QStringLiteral("KOI8-R"));
        QCOMPARE(m_form->lexoraMemo()->selStart(), 100);
        // CharsAt(0, 6) is compared with seven characters, so both ends are included. KOI8-R uses
        // one byte per character, so seven bytes decode to seven characters.
        QCOMPARE(m_form->lexoraMemo()->CharsAt(0, 6),
                 QStringDecoder("KOI8-R").decode(bytes.left(7)).operator QString());
        QVERIFY(item(QStringLiteral("KOI8-R"))->isChecked());
        QCOMPARE(stored(), QStringLiteral("KOI8-R"));

        // A new start opens the book in the encoding chosen for it.
        m_form = std::make_unique<TMainForm>();
        m_form->openBook(path);
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(label(), QStringLiteral("KOI8-R"));
        QVERIFY(item(QStringLiteral("KOI8-R"))->isChecked());

        // Choosing Automatic detects the encoding again and removes the book's Encodings entry.
        item(QString())->trigger();
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(label(), QStringLiteral("Windows-1251"));
        QCOMPARE(m_form->lexoraMemo()->CharsAt(0, 6), russian.left(7));
        QCOMPARE(stored(), QStringLiteral("(none)"));
        // The book's own entry in Main, keyed by the same path, is still there. Only the Encodings
        // entry went.
        QVERIFY(!TIniFile(iniPath())
                     .ReadText(QStringLiteral("Main"), path, QString(), IniText::KeyMatch::Exact)
                     .isEmpty());
    }

    // The status bar shows the heading of the chapter holding the caret and how far through the
    // text the caret is.
    void statusBarShowsTheChapterAndThePlace()
    {
        m_form->openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), 4));
        QVERIFY(MainFormFixture::settle(*m_form));
        const auto *label = m_form->findChild<QLabel *>(QStringLiteral("placeLabel"));
        QVERIFY(label);
        // nodeAt(2) is the third contents entry, and its Position is where that heading starts in
        // the text.
        const qint32 third = m_form->treeView()->nodeAt(2)->place.Position;
        m_form->lexoraMemo()->setSelStart(third + 5);
        // The place is the caret times 100 over the text length, truncated. It is worked in 64
        // bits so the product cannot overflow. For example, caret 505 in 2000 characters gives 25.
        const int percent = int(qint64(third + 5) * 100 / m_form->lexoraMemo()->textLength());
        // The heading and the percentage are separated by an em dash.
        QTRY_COMPARE(label->text(), QStringLiteral("CHAPTER 3 \u2014 %1%").arg(percent));
        // The contents follow, without taking the keyboard from the text.
        QCOMPARE(m_form->treeView()->selectedNode(), m_form->treeView()->nodeAt(2));
        // The tree's selection moves, but the keyboard focus stays in the text.
        QVERIFY(!m_form->treeView()->hasFocus());
        // At a heading the place is that heading's chapter.
        m_form->lexoraMemo()->setSelStart(third);
        QTRY_VERIFY(label->text().startsWith(QStringLiteral("CHAPTER 3 ")));
        QCOMPARE(m_form->treeView()->selectedNode(), m_form->treeView()->nodeAt(2));
    }

    // The menu bar starts with File and Agent and ends with Help, with View just before Help.
    void theMenuBarEndsWithHelp()
    {
        QStringList menus;
        for (QAction *a : m_form->menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus.mid(0, 2), (QStringList{QStringLiteral("&File"), QStringLiteral("&Agent")}));
        QCOMPARE(menus.last(), QStringLiteral("&Help"));
        // size() - 2 is the second-to-last place.
        QCOMPARE(menus.indexOf(QStringLiteral("&View")), menus.size() - 2);
        // Recent Books stands right above Exit.
        const QList<QAction *> file = m_form->menuBar()->actions().first()->menu()->actions();
        const auto exit = file.indexOf(m_form->exitMenuClick());
        // indexOf gives -1 when Exit is absent. exit > 0 makes sure Exit is there and has an item
        // above it before at(exit - 1) is read.
        QVERIFY(exit > 0);
        QCOMPARE(file.at(exit - 1), m_form->recentBooksMenu()->menuAction());
        QCOMPARE(file.last(), m_form->exitMenuClick());
    }

    // command is an object name looked up with findChild; key is one shortcut it must answer.
    void commandsAnswerTheirKeys_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Open Book answers Ctrl+O") << "OpenBookMenuItem" << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("Help > Contents answers F1") << "ContentsMenuItem" << QKeySequence(Qt::Key_F1);
        QTest::newRow("View > Contents answers F9") << "contentsPaneAction" << QKeySequence(Qt::Key_F9);
    }
    void commandsAnswerTheirKeys()
    {
        QFETCH(QString, command);
        QFETCH(QKeySequence, key);
        const auto *action = m_form->findChild<QAction *>(command);
        QVERIFY(action);
        // shortcuts() holds every key of the action, so extra keys do no harm. The failure message
        // shows the first key.
        QVERIFY2(action->shortcuts().contains(key), qPrintable(action->shortcut().toString()));
    }

    void theTitleNamesTheBook()
    {
        // With no book open, the title is the program's name alone.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Lexora Reader"));
        m_form->openBook(m_fixture->writeBook(QStringLiteral("alice.txt"), 2));
        QVERIFY(MainFormFixture::settle(*m_form));
        // With a book open, the title puts the file name before an em dash and the program's name.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("alice.txt \u2014 Lexora Reader"));
        // A book that cannot be read leaves the shown one named.
        m_form->openBook(m_fixture->filePath(QStringLiteral("missing.txt")));
        QVERIFY(MainFormFixture::settle(*m_form));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("alice.txt \u2014 Lexora Reader"));
    }

    // Growing the window by 300 pixels widens only the text; the contents tree keeps its width.
    void theTextTakesTheRoomTheWindowGains()
    {
        const int text = m_form->leftPanelWidth();
        const int tree = m_form->treeView()->width();
        m_form->resize(m_form->width() + 300, m_form->height());
        // The layout updates through events, so the width is awaited.
        QTRY_COMPARE(m_form->leftPanelWidth(), text + 300);
        QCOMPARE(m_form->treeView()->width(), tree);
        m_form->resize(m_form->width() - 300, m_form->height());
        QTRY_COMPARE(m_form->leftPanelWidth(), text);
        // Full screen stores the text's width in the normal window.
        m_form->fullScreenAction()->trigger();
        QTRY_VERIFY(m_form->isFullScreen());
        // In full screen the text is wider still, while storedLeftPanelWidth keeps the width from
        // the normal window.
        QTRY_VERIFY(m_form->leftPanelWidth() > text);
        QCOMPARE(m_form->treeView()->width(), tree);
        QCOMPARE(m_form->storedLeftPanelWidth(), text);
    }

    void theContentsHideAndTheChoiceIsRemembered()
    {
        // Yields -1 when the key is absent.
        const auto stored = [this] {
            return TIniFile(iniPath()).ReadNumber(QStringLiteral("View"), QStringLiteral("Contents"), -1);
        };
        QAction *contents = m_form->contentsPaneAction();
        QCOMPARE(contents->text(), QStringLiteral("&Contents"));
        QVERIFY(contents->isCheckable());
        QVERIFY(contents->isChecked());
        const int text = m_form->leftPanelWidth();
        contents->trigger();
        // The tree can report visible here because init showed the window.
        QVERIFY(!m_form->treeView()->isVisible());
        // Hidden, the text takes the whole window; the stored width is still the shown one's.
        QTRY_VERIFY(m_form->leftPanelWidth() > m_form->width() - 10);
        QCOMPARE(m_form->storedLeftPanelWidth(), text);
        m_form->FormClose();
        QCOMPARE(stored(), 0);
        // The stored text width is the one shown beside the contents, not the full width used
        // while they are hidden.
        QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("Main"), QStringLiteral("LeftPanelWidth"), -1),
                 text);
        restart(m_desktop);
        // restart leaves the window hidden, and isVisible is false for every widget of a hidden
        // window, so it is shown here.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(!m_form->contentsPaneAction()->isChecked());
        QVERIFY(!m_form->treeView()->isVisible());
        m_form->contentsPaneAction()->trigger();
        QVERIFY(m_form->treeView()->isVisible());
        // Showing the tree again gives the text back its stored width.
        QTRY_COMPARE(m_form->leftPanelWidth(), text);
        m_form->FormClose();
        QCOMPARE(stored(), 1);
    }

    // A window closed without touching Contents writes no Contents key.
    void theContentsAreShownUntilHidden()
    {
        m_form->FormClose();
        QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("View"), QStringLiteral("Contents"), -1), -1);
    }

    void aReadingStyleChosenIsAppliedAndRemembered()
    {
        TLexoraMemo *memo = m_form->lexoraMemo();
        // The page starts as an e-reader's.
        QVERIFY(memo->pageStyle() == BookLayout::PageStyle::comfortable());
        m_form->FormClose();
        // The default style is not written: no ReadingStyle Margin key is found after closing.
        QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("ReadingStyle"), QStringLiteral("Margin"), -1),
                 -1);
        restart(m_desktop);
        int asked = 0;
        // The dialog is replaced with a function that edits the style in place and returns whether
        // it was accepted. asked counts calls, so the action is seen to ask exactly once.
        m_form->setReadingStyleDialog([&](BookLayout::PageStyle &style) {
            ++asked;
            // The three values are margin, line spacing and line length, stored below as Margin
            // 40, LineSpacing 150 and LineLength 0.
            style = {40, 1.5, 0};
            return true;
        });
        m_form->readingStyleAction()->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(m_form->lexoraMemo()->pageStyle().margin, 40);
        // Line height is the spacing times the font's height from QFontMetricsF; here 1.5 times.
        QCOMPARE(m_form->lexoraMemo()->bookLayout().lineHeight(),
                 1.5 * QFontMetricsF(m_form->lexoraMemo()->font()).height());
        m_form->FormClose();
        const TIniFile ini(iniPath());
        QCOMPARE(ini.ReadNumber(QStringLiteral("ReadingStyle"), QStringLiteral("Margin"), -1), 40);
        // Spacing is stored times 100, so 1.5 becomes 150.
        QCOMPARE(ini.ReadNumber(QStringLiteral("ReadingStyle"), QStringLiteral("LineSpacing"), -1), 150);
        QCOMPARE(ini.ReadNumber(QStringLiteral("ReadingStyle"), QStringLiteral("LineLength"), -1), 0);
        restart(m_desktop);
        QVERIFY(m_form->lexoraMemo()->pageStyle() == (BookLayout::PageStyle{40, 1.5, 0}));
        // A cancelled dialog changes nothing.
        m_form->setReadingStyleDialog([](BookLayout::PageStyle &style) {
            // The style is changed in place, but false is returned, so the page must keep the
            // stored style.
            style = {0, 2.0, 30};
            return false;
        });
        m_form->readingStyleAction()->trigger();
        QVERIFY(m_form->lexoraMemo()->pageStyle() == (BookLayout::PageStyle{40, 1.5, 0}));
    }

    // Each row is a style to load into the dialog and read back unchanged.
    void theReadingStyleDialogShowsAndGivesAStyle_data()
    {
        QTest::addColumn<int>("margin");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<int>("length");
        QTest::newRow("an e-reader's page") << 24 << 1.3 << 72;
        QTest::newRow("no limit to the line") << 0 << 1.0 << 0;
        // The largest margin and line length that PageStyle names, with spacing 2.0.
        QTest::newRow("the widest of everything")
            << BookLayout::PageStyle::MaxMargin << 2.0 << BookLayout::PageStyle::MaxLineChars;
    }
    void theReadingStyleDialogShowsAndGivesAStyle()
    {
        QFETCH(int, margin);
        QFETCH(qreal, spacing);
        QFETCH(int, length);
        ReadingStyleDialog dialog;
        dialog.setStyle({margin, spacing, length});
        // What setStyle loads, style() gives back whole.
        QVERIFY(dialog.style() == (BookLayout::PageStyle{margin, spacing, length}));
        // A line length of 0 shows in its box as the text No limit.
        if (length == 0)
            QCOMPARE(dialog.lineLengthBox()->text(), QStringLiteral("No limit"));
        // Restore Defaults gives the e-reader's page back.
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::RestoreDefaults)->click();
        // Whatever the row loaded, Restore Defaults leaves the comfortable style.
        QVERIFY(dialog.style() == BookLayout::PageStyle::comfortable());
    }
};

// QTEST_MAIN builds a QApplication, so widgets can be made, and runs every test slot.
QTEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
