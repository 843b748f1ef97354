// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file through the main window: what a start reads, what a close writes and in which
// order, the reading positions, and the saves that must not lose anything.
#include "tests/support/MainFormFixture.h"

#include "app/Lexora.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/LexoraError.h"
#include "common/StringFns.h"
#include "common/WindowPlacement.h"
#include "contents/LexoraTreeView.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>

#include <unistd.h>

// Each test gets a fresh MainFormFixture from init() and drops it in cleanup(). The private
// helpers read and write the settings file and the books inside the fixture's folders, so every
// TMainForm built in a test reads exactly what the test put there.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartUsesDefaults();
    void closeWritesTheNineKeysInOrder();
    void numberKeyFallsBackToTheWindow_data();
    void numberKeyFallsBackToTheWindow();
    void fontName_data();
    void fontName();
    void rememberedBook_data();
    void rememberedBook();
    void startAndCloseWriteBackWhatWasRead_data();
    void startAndCloseWriteBackWhatWasRead();
    void damagedValuesNeverHarmTheWindow_data();
    void damagedValuesNeverHarmTheWindow();
    void twoBooksInOneRun();
    void unwritableSettingsAtClose();
    void damagedBookmarkFileAtStart();
    void filesBehindAnotherUsersLinks();
    void sharedBookComesBack_data();
    void sharedBookComesBack();
    void rememberedBookThatDoesNotOpen_data();
    void rememberedBookThatDoesNotOpen();
    void windowOffEveryScreen();
    void placement_data();
    void placement();
    void badStoredGeometryGivesAWholeWindow_data();
    void badStoredGeometryGivesAWholeWindow();
    void largeRememberedBookOpensOnceTheWindowIsUp();
    void theCharacterStartsOnceTheRememberedBookIsShown();

private:
    // The settings file sits in the fixture's config folder. Tests replace it with writeIni, read
    // it back with iniBytes or TIniFile, and remove it or swap it for a folder or a link.
    QString iniPath() const { return m_fixture->configPath() + QStringLiteral("/Lexora.ini"); }
    // Books and the .bmk bookmark files written next to them live in the fixture's file folder, so
    // a book's path here is also the key its reading position is stored under.
    QString bookPath(const QString &name) const { return m_fixture->filePath(name); }
    QByteArray iniBytes() const;
    void writeIni(const QByteArray &bytes) const;
    void writeFile(const QString &path, const QByteArray &bytes) const;
    QString smallBook(const QString &name) const;

    // Made in init() and reset in cleanup(), so folders, files and collected error messages start
    // over for each test.
    std::unique_ptr<MainFormFixture> m_fixture;
};

namespace {
// The bytes of a literal that holds NULs, without its terminating one.
template <std::size_t N> QByteArray bytesOf(const char (&literal)[N])
{
    // N counts the terminating NUL, so N - 1 keeps every byte before it. For example,
    // bytesOf("\x00\xff") gives two bytes, where QByteArray(const char *) would stop at the first
    // NUL and give none.
    return QByteArray(literal, N - 1);
}

// The largest int, used to check that a placed rectangle's right and bottom edges still fit the
// int coordinates a QRect holds.
constexpr qint64 most()
{
    return std::numeric_limits<int>::max();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as the marker "<no file>", so a missing file never
    // compares equal to expected contents, not even to an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

// Flattens the tree into one comparable string. Each entry becomes "level:caption:position" and
// entries are joined by '|', for example "0:CHAPTER 1:11|0:CHAPTER 2:27".
QString describe(const TLexoraTreeView *tree)
{
    QStringList parts;
    for (const BookmarkFormat::Entry &e : tree->entries())
        parts << QStringLiteral("%1:%2:%3").arg(e.level).arg(e.caption).arg(e.position);
    return parts.join(QLatin1Char('|'));
}
} // namespace

void TestSettings::init()
{
    m_fixture = std::make_unique<MainFormFixture>();
    // A fixture that could not set up its folders fails the test here, before any form is built.
    QVERIFY(m_fixture->isValid());
}

void TestSettings::cleanup()
{
    m_fixture.reset();
}

QByteArray TestSettings::iniBytes() const
{
    return readAll(iniPath());
}

void TestSettings::writeIni(const QByteArray &bytes) const
{
    writeFile(iniPath(), bytes);
}

// WriteOnly on a QFile truncates, so an existing file is replaced whole. A failed open records a
// test failure and returns from this helper only, leaving the caller to go on.
void TestSettings::writeFile(const QString &path, const QByteArray &bytes) const
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString TestSettings::smallBook(const QString &name) const
{
    // The header cut takes the marker's line and the one after it; chapters start at 11 and 27.
    writeFile(bookPath(name),
              "Legal words\n*END* of the header\nafter the marker\nTitle line\nCHAPTER I\nOne.\n\n"
              "CHAPTER II\nTwo, longer text.\n");
    // The absolute path is returned so callers can use it both as the FileName value and as the
    // key of the book's position.
    return bookPath(name);
}

void TestSettings::firstStartUsesDefaults()
{
    // The remove must succeed, so the fixture starts every test with a settings file in place.
    QVERIFY(QFile::remove(iniPath())); // no settings file: the reader's first run
    TMainForm form;
    // A serif book face at 12 points (16 pixels at 96 dots per inch), and the text two thirds of
    // the window.
    QVERIFY2(QStringList({QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")})
                 .contains(form.lexoraMemo()->font().family()),
             qPrintable(form.lexoraMemo()->font().family()));
    // The expected height is the negated pixel count worked out from the screen's own vertical
    // dots per inch, so it also holds away from 96 dpi. At 120 dpi, for example, it is -qRound(12
    // * 120 / 72) = -20.
    QCOMPARE(form.lexoraMemo()->logicalFontHeight(),
             -qRound(12 * form.screen()->logicalDotsPerInchY() / 72.0));
    // Integer division rounds down. A window width of 800, for example, gives (800 - 17) * 2 / 3 =
    // 522.
    QCOMPARE(form.leftPanelWidth(), (form.width() - 17) * 2 / 3);
    QVERIFY(form.leftPanelWidth() > form.treeView()->width());
    // These defaults, 812 by 550 at 41,69, are the same Width, Height, Left and Top that a plain
    // close writes in closeWritesTheNineKeysInOrder.
    QCOMPARE(form.outerSize(), QSize(812, 550));
    QCOMPARE(form.pos(), QPoint(41, 69));
    QVERIFY(form.lexoraMemo()->FileName.isEmpty());
    // The shipped character, so that Read From Caret works out of the box.
    QCOMPARE(form.characterControl().PuppetFile(), shippedDataDir() + QStringLiteral("/characters/Lexi.acs"));
    QVERIFY(form.characterControl().AgentReady());
    QVERIFY(form.readFromCaretMenuItem()->isEnabled());
    QCOMPARE(form.treeView()->nodeCount(), 0);
    QCOMPARE(form.lexoraMemo()->selStart(), 0);
    QCOMPARE(form.readingChain().SpeechSpeed(), 140);
    QCOMPARE(form.iniFile()->fileName(), iniPath());
    // Only the close below creates the file, after the form has read every key with its default.
    QVERIFY(!QFile::exists(iniPath())); // reading creates nothing
    // What the first run chose is stored under the usual keys.
    const QString face = form.lexoraMemo()->font().family();
    const int height = form.lexoraMemo()->logicalFontHeight();
    const int panel = form.leftPanelWidth();
    // FormClose writes the settings. The reads below default to 0 or empty, so a key that was not
    // written fails the comparison.
    form.FormClose();
    const TIniFile ini(iniPath());
    QCOMPARE(ini.ReadText(QStringLiteral("Main"), QStringLiteral("FontName"), QString()), face);
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("FontHeight"), 0), height);
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("LeftPanelWidth"), 0), panel);
}

void TestSettings::closeWritesTheNineKeysInOrder()
{
    TMainForm form;
    form.FormClose();
    // Without a book there is no reading position to write.
    QCOMPARE(iniBytes(), QByteArray("[Main]\nFontHeight=10\nFontName=Courier\nLeftPanelWidth=385\nFileName=\n"
                                    "Height=550\nPuppet=\nLeft=41\nWidth=812\nTop=69\n"));
    // The fixture collects the messages the form would show, and a plain close must produce none.
    QVERIFY(m_fixture->errors().isEmpty());
}

// Only the Left key is given. 0x, 0X and $ read as hexadecimal, 0x30 = 48. Any rejected value
// leaves the window at its default left edge of 41 instead of moving it to 0. The last row expects
// 41 for int's lowest value written in decimal, just as for one past int's largest.
void TestSettings::numberKeyFallsBackToTheWindow_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<int>("expected");

    QTest::newRow("0x30 is 48") << QByteArray("0x30") << 48;
    QTest::newRow("0X30 is 48") << QByteArray("0X30") << 48;
    QTest::newRow("$30 is 48") << QByteArray("$30") << 48;
    QTest::newRow("-0x30 keeps the window's left edge") << QByteArray("-0x30") << 41;
    QTest::newRow("0x alone keeps the window's left edge") << QByteArray("0x") << 41;
    QTest::newRow("nothing keeps the window's left edge") << QByteArray("") << 41;
    QTest::newRow("blank inside keeps the window's left edge") << QByteArray("4 8") << 41;
    QTest::newRow("2147483648 keeps the window's left edge") << QByteArray("2147483648") << 41;
    QTest::newRow("-2147483648 keeps the window's left edge") << QByteArray("-2147483648") << 41;
}

void TestSettings::numberKeyFallsBackToTheWindow()
{
    QFETCH(QByteArray, left);
    QFETCH(int, expected);
    writeIni("[Main]\nLeft=" + left + "\n");
    TMainForm form;
    // With every other key absent, only a Left value that was accepted can move x away from 41.
    QCOMPARE(form.x(), expected);
}

void TestSettings::fontName_data()
{
    QTest::addColumn<QByteArray>("ini");
    // The sentinel is swapped for a real face name inside the test, because the face depends on
    // the fonts installed.
    QTest::addColumn<QString>("expected"); // "<view>": the face the view had before

    QTest::newRow("absent gives Courier") << QByteArray("[Main]\n") << "Courier";
    QTest::newRow("empty keeps the view's face") << QByteArray("[Main]\nFontName=\n") << "<view>";
    QTest::newRow("face name read") << QByteArray("[Main]\nFontName=Courier New\n") << "Courier New";
    QTest::newRow("long face name cut to 31 characters")
        << QByteArray("[Main]\nFontName=ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghij\n")
        << "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcd";
}

void TestSettings::fontName()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    if (expected == QLatin1String("<view>"))
        expected = TLexoraMemo().font().family();
    writeIni(ini);
    TMainForm form;
    QCOMPARE(form.lexoraMemo()->font().family(), expected);
    // Saving right after the start shows that the face written back is the one in use: the cut
    // name stays cut, and an empty key is replaced by the view's face.
    form.SaveSettings();
    QCOMPARE(TIniFile(iniPath()).ReadText(QStringLiteral("Main"), QStringLiteral("FontName"), QString()),
             expected);
}

void TestSettings::rememberedBook_data()
{
    QTest::addColumn<QByteArray>("position");
    // -1 stands for the text's length, which is only known once the book is shown.
    QTest::addColumn<int>("caret"); // -1: the end of the text

    // A book opened without a stored position puts the caret at 1, not 0. The empty-FileName case
    // below leaves the caret at 0.
    QTest::newRow("no position key puts the caret at 1") << QByteArray() << 1;
    QTest::newRow("remembered position") << QByteArray("12") << 12;
    QTest::newRow("position past the end puts the caret at the end") << QByteArray("100000") << -1;
    QTest::newRow("position that is no number puts the caret at 1") << QByteArray("twelve") << 1;
}

void TestSettings::rememberedBook()
{
    QFETCH(QByteArray, position);
    QFETCH(int, caret);
    const QByteArray book = smallBook(QStringLiteral("tale.txt")).toUtf8();
    // FileName names the book, and its position is stored in [Main] under the book's own path as
    // key.
    QByteArray ini = "[Main]\nFileName=" + book + "\n";
    // An empty position column means the key is left out entirely.
    if (!position.isEmpty())
        ini += book + "=" + position + "\n";
    writeIni(ini);
    TMainForm form;
    // settle must report success before the book, tree and caret are looked at.
    QVERIFY(MainFormFixture::settle(form));
    QVERIFY(form.lexoraMemo()->isBookShown());
    // Two nodes, one for each chapter heading smallBook writes.
    QCOMPARE(form.treeView()->nodeCount(), 2);
    QCOMPARE(form.lexoraMemo()->selStart(), caret < 0 ? form.lexoraMemo()->textLength() : caret);

    // An empty "FileName" is no book at all.
    writeIni("[Main]\nFileName=\n=5\n");
    TMainForm noBook;
    QVERIFY(noBook.lexoraMemo()->FileName.isEmpty());
    QCOMPARE(noBook.treeView()->nodeCount(), 0);
    QCOMPARE(noBook.lexoraMemo()->selStart(), 0);
}

void TestSettings::startAndCloseWriteBackWhatWasRead_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("window never shown") << false;
    QTest::newRow("window shown with a frame") << true;
}

void TestSettings::startAndCloseWriteBackWhatWasRead()
{
    QFETCH(bool, shown);
    const QByteArray book = smallBook(QStringLiteral("tale.txt")).toUtf8();
    // Built to be unchanged by a start and a close: a comment line, a position key before
    // FontHeight, a position for a book that is gone, and a second section. The byte-for-byte
    // check below therefore requires the writer to keep all of these, in place and in order, and
    // to write unchanged values in their stored form.
    const QByteArray ini = "; written by hand\n[Main]\n" + book +
                           "=17\nFontHeight=-12\nFontName=Courier New\n"
                           "LeftPanelWidth=300\nFileName=" +
                           book +
                           "\nHeight=480\nPuppet=\nLeft=120\n"
                           "Width=700\nTop=90\n/gone/book.txt=5\n\n[Other]\nLeft=1\n";
    writeIni(ini);
    TMainForm form;
    QVERIFY(MainFormFixture::settle(form));
    if (shown) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The stored Left, Top, Width and Height are outer values: they match the frame, which the
        // next line shows is larger than the client geometry.
        QCOMPARE(form.frameGeometry(), QRect(120, 90, 700, 480));
        QCOMPARE_NE(form.frameGeometry(), form.geometry()); // the platform drew a frame around it
    }
    // The result of close() is only relied on for a shown window. For the window never shown,
    // FormClose is called directly so that both rows write the settings.
    QVERIFY(form.close() || !shown);
    if (!shown)
        form.FormClose();
    QVERIFY(m_fixture->errors().isEmpty());
    QCOMPARE(iniBytes(), ini);
    // The book got its bookmark file, from the chapter scan.
    QCOMPARE(readAll(bookPath(QStringLiteral("tale.bmk"))),
             QByteArray("CHAPTER 1\r\n11\r\nCHAPTER 2\r\n27\r\n"));
}

void TestSettings::damagedValuesNeverHarmTheWindow_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("fontHeight");

    QTest::newRow("largest values everywhere")
        << QByteArray("[Main]\nFontHeight=2147483647\nLeftPanelWidth=2147483647\nHeight=2147483647\n"
                      "Width=2147483647\nLeft=2147483647\nTop=2147483647\n")
        << 2147483647;
    QTest::newRow("lowest values everywhere")
        << QByteArray("[Main]\nFontHeight=$80000000\nLeftPanelWidth=-2147483647\nHeight=-2147483647\n"
                      "Width=0\nLeft=-2147483647\nTop=-2147483647\n")
        << int(0x80000000u);
    QTest::newRow("binary junk") << bytesOf("\x00\xff[Main]\x00\nFontHeight\x00=\x01\n\xfe\xff") << 10;
}

void TestSettings::damagedValuesNeverHarmTheWindow()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, fontHeight);
    writeIni(ini);
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The window stays within reach of a screen's size and the font within what a screen can show.
    QVERIFY(form.width() <= 4096 && form.height() <= 4096);
    QVERIFY2(
        form.leftPanelWidth() >= 30 && form.leftPanelWidth() <= form.width(),
        qPrintable(QStringLiteral("panel %1 in window %2").arg(form.leftPanelWidth()).arg(form.width())));
    // The size shown is limited on its own, while the next check shows the stored logical height
    // is kept exactly. So a save writes back the user's value, not the limited one.
    QVERIFY(qAbs(form.lexoraMemo()->font().pixelSize()) <= 1000);
    // The stored font height itself is kept as it was.
    QCOMPARE(form.lexoraMemo()->logicalFontHeight(), fontHeight);
    QVERIFY(form.close());
    QVERIFY(m_fixture->errors().isEmpty());
    // Written in a form that reads back, the lowest value included.
    QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("Main"), QStringLiteral("FontHeight"), 0),
             fontHeight);
}

void TestSettings::twoBooksInOneRun()
{
    const QString first = smallBook(QStringLiteral("first.txt"));
    const QString second = smallBook(QStringLiteral("second.txt"));
    TMainForm form;
    QStringList choices{first, second};
    // Stands in for the file dialog. Each OpenBookMenuItemClick takes the next path in order, so
    // the first call opens first.txt and the second opens second.txt.
    form.setOpenDialog([&choices] { return choices.takeFirst(); });
    form.OpenBookMenuItemClick();
    QVERIFY(MainFormFixture::settle(form));
    form.lexoraMemo()->setSelStart(5);
    // Stores the first book's caret of 5 before the second book replaces it.
    form.SaveBooksettingsMenuItemClick();
    form.OpenBookMenuItemClick();
    QVERIFY(MainFormFixture::settle(form));
    form.FormClose();
    const TIniFile ini(iniPath());
    // The defaults of -1 make a missing position key fail, which a stored 0 or 1 would not.
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), first, -1), 5);
    // A book opened for the first time goes to its first place and stores that.
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), second, -1), 1);
    QCOMPARE(ini.ReadText(QStringLiteral("Main"), QStringLiteral("FileName"), QString()), second);
    // Both books got a bookmark file from their chapter scans during the same run.
    QVERIFY(QFile::exists(bookPath(QStringLiteral("first.bmk"))));
    QVERIFY(QFile::exists(bookPath(QStringLiteral("second.bmk"))));
}

void TestSettings::unwritableSettingsAtClose()
{
    QVERIFY(QFile::remove(iniPath()));
    // A folder with the settings file's name. Starting with it raises no message, since after the
    // first close below the list holds exactly one.
    QVERIFY(QDir(m_fixture->configPath()).mkdir(QStringLiteral("Lexora.ini")));
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString message = QStringLiteral("Unable to write to ") + iniPath() +
                            QStringLiteral(": cannot read it: it is a folder.");
    // The failed write makes close() refuse, so the window stays open to show the message.
    QVERIFY(!form.close());
    QCOMPARE(m_fixture->errors(), QStringList{message});
    QVERIFY(form.isVisible());
    // The user has seen why; closing again ends the program, showing the failure once more.
    QVERIFY(form.close());
    QCOMPARE(m_fixture->errors(), QStringList({message, message}));
    QVERIFY(!form.isVisible());
}

void TestSettings::damagedBookmarkFileAtStart()
{
    const QByteArray book = smallBook(QStringLiteral("tale.txt")).toUtf8();
    const QString bmk = bookPath(QStringLiteral("tale.bmk"));
    // The third line is no integer. The entries before it are kept and the rest are dropped,
    // including the later Note at 30.
    const QByteArray damaged = "CHAPTER 1\r\n11\r\nCHAPTER 2\r\n27x\r\nNote\r\n30\r\n";
    writeFile(bmk, damaged);
    writeIni("[Main]\nFileName=" + book + "\n" + book + "=9\n");
    {
        TMainForm form;
        QVERIFY(MainFormFixture::settle(form));
        // Lets any message queued on the event loop arrive before the messages are counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_fixture->errors().size(), 1);
        QVERIFY2(m_fixture->errors()[0].startsWith(QStringLiteral("The bookmark file ") + bmk),
                 qPrintable(m_fixture->errors()[0]));
        QVERIFY(m_fixture->errors()[0].contains(QStringLiteral("'27x' is not a valid integer value")));
        // Only the entry before the damaged line reaches the tree.
        QCOMPARE(describe(form.treeView()), QStringLiteral("0:CHAPTER 1:11"));
        QCOMPARE(form.lexoraMemo()->selStart(), 9); // the place in the book is not lost
        form.FormClose();
    }
    // Closing after the damaged load leaves the file as it was, even though the tree holds fewer
    // entries than the file.
    QCOMPARE(readAll(bmk), damaged);
    QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("Main"), QString::fromUtf8(book), -1), 9);
    {
        TMainForm form;
        QVERIFY(MainFormFixture::settle(form));
        // With no parent node the new mark goes in at the top level. The change makes the next
        // close rewrite the file.
        form.treeView()->AddBookmark(nullptr, 30, QStringLiteral("New"));
        form.FormClose();
    }
    // The rewrite holds the surviving chapter and the new mark. The damaged original is kept in a
    // .bak file beside it.
    QCOMPARE(readAll(bmk), QByteArray("CHAPTER 1\r\n11\r\nNew\r\n30\r\n"));
    QCOMPARE(readAll(bmk + QStringLiteral(".bak")), damaged);
}

void TestSettings::filesBehindAnotherUsersLinks()
{
    // lchown to another user's id needs the superuser, so this test only runs as root.
    if (::geteuid() != 0)
        QSKIP("only the superuser can give a link to another user");
    const QString book = smallBook(QStringLiteral("tale.txt"));
    const QString bmk = bookPath(QStringLiteral("tale.bmk"));
    const QString victim = bookPath(QStringLiteral("victim"));
    const QByteArray untouched = "not ours to replace\n";
    writeFile(victim, untouched);
    writeIni("[Main]\nFileName=" + book.toUtf8() + "\n" + book.toUtf8() + "=9\n");
    const auto linkOfAnotherUser = [](const QString &target, const QString &link) {
        // lchown changes the owner of the link itself, not of the file it points to.
        return QFile::link(target, link) && ::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0;
    };
    // tale.bmk becomes a link owned by another user that points at the victim file.
    QVERIFY(linkOfAnotherUser(victim, bmk));
    const QString followed =
        QStringLiteral("it is a symbolic link owned by another user, which Lexora Reader "
                       "does not follow");
    {
        TMainForm form;
        QVERIFY(MainFormFixture::settle(form));
        // No backup is promised for a file that is never written.
        QCOMPARE(
            m_fixture->takeErrors(),
            QStringList{QStringLiteral("The bookmark file %1 could not be read (Cannot open file %1: %2). "
                                       "It stays as it is: Lexora Reader does not write it, so bookmarks "
                                       "added now are not kept.")
                            .arg(bmk, followed)});
        // The book still opens at its stored position although its bookmark file was refused.
        QCOMPARE(form.lexoraMemo()->selStart(), 9);
        form.treeView()->AddBookmark(nullptr, 30, QStringLiteral("New"));
        form.lexoraMemo()->setSelStart(12);
        QString asked;
        // Records the question and answers that losing the bookmarks is acceptable, so FormClose
        // goes ahead despite the refused write.
        form.setLoseBookmarksBox([&asked](const QString &question, const QString &) {
            asked = question;
            return true;
        });
        // The close succeeds, yet the new bookmark is not written through the link. The victim
        // keeps its bytes, no backup is made, and the caret's new position 12 still reaches the
        // settings file.
        QVERIFY(form.FormClose());
        QVERIFY2(asked.startsWith(QStringLiteral("Cannot create file %1: %2.").arg(bmk, followed)),
                 qPrintable(asked));
    }
    QCOMPARE(readAll(victim), untouched);
    QVERIFY(QFileInfo(bmk).isSymLink());
    QVERIFY(!QFileInfo::exists(bmk + QStringLiteral(".bak")));
    QCOMPARE(TIniFile(iniPath()).ReadNumber(QStringLiteral("Main"), book, -1), 12);

    // A settings file behind such a link is neither read nor written.
    QVERIFY(QFile::rename(iniPath(), bookPath(QStringLiteral("their.ini"))));
    QVERIFY(linkOfAnotherUser(bookPath(QStringLiteral("their.ini")), iniPath()));
    {
        TMainForm form;
        QCoreApplication::processEvents();
        // With the linked settings not read, no book is remembered at start.
        QVERIFY(form.lexoraMemo()->FileName.isEmpty());
        QString message;
        // message stays empty if SaveSettings throws nothing, which fails the comparison below.
        try {
            form.SaveSettings();
        } catch (const LexoraError &e) {
            message = e.message();
        }
        QCOMPARE(message,
                 QStringLiteral("Unable to write to %1: cannot read it: %2").arg(iniPath(), followed));
    }
    QVERIFY(QFileInfo(iniPath()).isSymLink());
    // their.ini still holds the position written before the swap, so it was neither emptied nor
    // rewritten.
    QVERIFY(readAll(bookPath(QStringLiteral("their.ini"))).contains(book.toUtf8() + "=12"));
}

void TestSettings::sharedBookComesBack_data()
{
    QTest::addColumn<QString>("source");
    const QString folder = qEnvironmentVariable("LEXORA_BOOKS");
    // Skipping in a _data function skips the whole test. The rows are the folder's .txt files,
    // sorted by name.
    if (folder.isEmpty() || !QDir(folder).exists())
        QSKIP("LEXORA_BOOKS does not name the shared books");
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << QDir(folder).filePath(name);
}

void TestSettings::sharedBookComesBack()
{
    QFETCH(QString, source);
    // Each book is copied into the fixture's folder, so its bookmark file and position are written
    // there and not beside the shared original.
    const QString book = bookPath(QFileInfo(source).fileName());
    QVERIFY(QFile::copy(source, book));
    writeIni("[Main]\nFileName=" + book.toUtf8() + "\nFontHeight=-15\nFontName=DejaVu Sans Mono\n");
    QString tree;
    int caret = 0;
    {
        TMainForm form;
        QVERIFY(MainFormFixture::settle(form));
        QVERIFY(form.lexoraMemo()->isBookShown());
        // A book opened for the first time starts with the caret at 1.
        QCOMPARE(form.lexoraMemo()->selStart(), 1);
        const int length = form.lexoraMemo()->textLength();
        caret = length / 3;
        form.lexoraMemo()->setSelStart(caret);
        // A book with no chapter headings has no node to rename.
        if (form.treeView()->nodeCount() > 0)
            form.treeView()->nodeAt(0)->setText(0, QStringLiteral("Opening, renamed"));
        form.treeView()->setSelectedNode(form.treeView()->ChapterAt(caret));
        // The caption holds a non-ASCII dash, so the bookmark file must keep such characters
        // through a write and a read.
        form.treeView()->AddBookmark(form.treeView()->selectedNode(), caret,
                                     QString::fromUtf8("Here — a mark"));
        tree = describe(form.treeView());
        form.FormClose();
    }
    const QByteArray ini = iniBytes();
    {
        TMainForm form;
        QVERIFY(MainFormFixture::settle(form));
        QCOMPARE(form.lexoraMemo()->FileName, book);
        QCOMPARE(form.lexoraMemo()->selStart(), caret);
        QCOMPARE(describe(form.treeView()), tree);
        QCOMPARE(form.lexoraMemo()->logicalFontHeight(), -15);
        QCOMPARE(form.lexoraMemo()->font().family(), QStringLiteral("DejaVu Sans Mono"));
        form.FormClose();
    }
    // The second start changed nothing, so its close must write the same bytes the first close
    // left.
    QCOMPARE(iniBytes(), ini);
}

void TestSettings::rememberedBookThatDoesNotOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("gone") << "gone.txt"
                          << "it does not exist";
    QTest::newRow("a folder") << "folder"
                              << "is a folder";
    QTest::newRow("over the size limit") << "huge.txt"
                                         << "larger than 64 MB";
}

void TestSettings::rememberedBookThatDoesNotOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // The folder and the large file are made for every row, and each row names just one of them.
    // resize on the new, empty file extends it without writing data.
    QDir(m_fixture->path()).mkdir(QStringLiteral("folder"));
    QFile huge(bookPath(QStringLiteral("huge.txt")));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(BookText::MaxBookBytes + 1)); // sparse
    huge.close();
    const QString path = bookPath(name);
    writeIni("[Main]\nFileName=" + path.toUtf8() + "\n");
    TMainForm form;
    // Said once the window is up, naming the file and the reason.
    QVERIFY(m_fixture->errors().isEmpty());
    form.show();
    // QTRY_COMPARE keeps processing events until the message arrives or its default timeout
    // passes.
    QTRY_COMPARE(m_fixture->errors().size(), 1);
    QVERIFY2(m_fixture->errors().first().contains(path) && m_fixture->errors().first().contains(reason),
             qPrintable(m_fixture->errors().first()));
    QCOMPARE(form.lexoraMemo()->textLength(), 0);
    // The book stays remembered, and no position or bookmark file is written for it.
    QVERIFY(form.close());
    // The unopened book stays the remembered FileName. Reading its position with the default
    // "none" shows that no position key was written for it.
    QCOMPARE(TIniFile(iniPath()).ReadText(QStringLiteral("Main"), QStringLiteral("FileName"), QString()),
             path);
    QCOMPARE(TIniFile(iniPath()).ReadText(QStringLiteral("Main"), path, QStringLiteral("none")),
             QStringLiteral("none"));
    // Closing added no second message.
    QCOMPARE(m_fixture->errors().size(), 1);
}

void TestSettings::windowOffEveryScreen()
{
    writeIni("[Main]\nLeft=-30000\nTop=25000\nWidth=600\nHeight=400\n");
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only overlap with the primary's available area is required, not that the window fit inside
    // it.
    QVERIFY2(screen.intersects(form.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2").arg(form.frameGeometry().x()).arg(form.frameGeometry().y())));
    // Until the user moves it, the stored place stays what it was.
    QVERIFY(form.close());
    const TIniFile ini(iniPath());
    // The stored edges stay at their far-off values, while the window was shown elsewhere.
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("Left"), 0), -30000);
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("Top"), 0), 25000);
}

void TestSettings::placement_data()
{
    // Two screens side by side, as the test runs with: 1280 x 1024 (primary), then 1024 x 768.
    QTest::addColumn<qint64>("left");
    // qint64 columns let the rows pass values outside int's range, down to least = -2147483648.
    QTest::addColumn<qint64>("top");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("missingScreen"); // on no screen now, but where one could be
    // This local most shadows the function most() used in placement.
    const qint64 most = 2147483647;
    const qint64 least = -2147483648LL;

    QTest::newRow("a window on a screen stays as it is")
        << 41LL << 69LL << 812LL << 550LL << QRect(41, 69, 812, 550) << false;
    QTest::newRow("off every screen, with a negative size: the primary at the smallest size")
        << -100000LL << -100000LL << -5LL << -5LL << QRect(0, 0, 400, 300) << false;
    QTest::newRow("lowest values: the primary at the smallest size")
        << -most << -most << least << least << QRect(0, 0, 400, 300) << false;
    QTest::newRow("largest values: the whole primary")
        << most << most << most << most << QRect(0, 0, 1280, 1024) << false;
    QTest::newRow("wider than any screen: cut to the one it overlaps most")
        << 41LL << 69LL << most << 550LL << QRect(0, 69, 1280, 550) << false;
    // From 1200 to 2000 the window covers 80 pixels of the primary and 720 of the second screen,
    // so it moves to the second screen's left edge at 1280.
    QTest::newRow("mostly on the second screen: whole on it")
        << 1200LL << 100LL << 800LL << 400LL << QRect(1280, 100, 800, 400) << false;
    // 900 + 400 passes the primary's bottom at 1024, so top becomes 1024 - 400 = 624.
    QTest::newRow("over the primary's bottom edge: brought up")
        << 100LL << 900LL << 600LL << 400LL << QRect(100, 624, 600, 400) << false;
    // 600 + 400 passes the second screen's bottom at 768, so top becomes 768 - 400 = 368.
    QTest::newRow("over the second screen's bottom edge: brought up")
        << 1400LL << 600LL << 600LL << 400LL << QRect(1400, 368, 600, 400) << false;
    QTest::newRow("larger than the second screen, mostly on it: its whole area")
        << 1300LL << 0LL << 2000LL << 2000LL << QRect(1280, 0, 1024, 768) << false;
    // The window lies below the second screen and right of the primary. It goes to the primary's
    // bottom-right corner: x = 1280 - 400 = 880 and y = 1024 - 300 = 724.
    QTest::newRow("below the second screen, on neither: the primary's nearest corner")
        << 1400LL << 900LL << 400LL << 300LL << QRect(880, 724, 400, 300) << true;
    // Only the size is raised, and the place at 10,10 is kept.
    QTest::newRow("too small: raised to the smallest size")
        << 10LL << 10LL << 50LL << 40LL << QRect(10, 10, 400, 300) << false;
}

void TestSettings::placement()
{
    QFETCH(qint64, left);
    QFETCH(qint64, top);
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(QRect, expected);
    QFETCH(bool, missingScreen);
    // Fixed screens make the expectations independent of the machine's real screens.
    const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1024, 768)};
    QCOMPARE(WindowPlacement::placed(left, top, width, height, screens, 0), expected);
    QCOMPARE(WindowPlacement::onAMissingScreen(left, top, width, height, screens), missingScreen);
    // With the screens the other way round, the primary named by its index.
    QCOMPARE(WindowPlacement::placed(left, top, width, height, {screens[1], screens[0]}, 1), expected);
    // With no screen at all, a size raised to the smallest and edges a QRect can hold.
    const QRect alone = WindowPlacement::placed(left, top, width, height, {}, 0);
    QVERIFY(alone.width() >= 400 && alone.height() >= 300);
    // The sums are taken in qint64 so that an edge past int's range shows up as a failure instead
    // of overflowing.
    QVERIFY(qint64(alone.x()) + alone.width() <= most() && qint64(alone.y()) + alone.height() <= most());
}

void TestSettings::badStoredGeometryGivesAWholeWindow_data()
{
    QTest::addColumn<QByteArray>("geometry"); // Left, Top, Width, Height
    QTest::addColumn<QRect>("shown");
    QTest::addColumn<QRect>("written");

    QTest::newRow("far off every screen with a negative size")
        << QByteArray("-100000,-100000,-5,-5") << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("far off every screen with the lowest size")
        << QByteArray("-100000,-100000,$80000000,$80000000") << QRect(0, 0, 400, 300)
        << QRect(0, 0, 400, 300);
    QTest::newRow("largest values everywhere") << QByteArray("2147483647,2147483647,2147483647,2147483647")
                                               << QRect(0, 0, 1280, 1024) << QRect(0, 0, 1280, 1024);
    QTest::newRow("lowest values everywhere") << QByteArray("-2147483647,-2147483647,$80000000,-2147483647")
                                              << QRect(0, 0, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("wider than any screen")
        << QByteArray("41,69,2147483647,550") << QRect(0, 69, 1280, 550) << QRect(0, 69, 1280, 550);
    QTest::newRow("mostly on the second screen")
        << QByteArray("1200,100,800,400") << QRect(1280, 100, 800, 400) << QRect(1280, 100, 800, 400);
    // A place on a screen that is not there now is kept until the user moves the window, for when
    // that screen is there again.
    QTest::newRow("on a screen that is not there, at a negative size")
        << QByteArray("3000,200,-5,-5") << QRect(880, 200, 400, 300) << QRect(3000, 200, 400, 300);
}

void TestSettings::badStoredGeometryGivesAWholeWindow()
{
    QFETCH(QByteArray, geometry);
    QFETCH(QRect, shown);
    QFETCH(QRect, written);
    const QList<QByteArray> v = geometry.split(',');
    // The four comma-separated fields go into the Left, Top, Width and Height keys.
    writeIni("[Main]\nLeft=" + v[0] + "\nTop=" + v[1] + "\nWidth=" + v[2] + "\nHeight=" + v[3] + "\n");
    // Both passes expect the same shown and written rectangles, so what the first close writes
    // must lead to the same window on the next start.
    for (int start = 0; start < 2; ++start) {
        // The second start reads what the first wrote and shows the same window.
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry(), shown);
        const QList<QScreen *> screens = QGuiApplication::screens();
        // These rows rely on the real screens matching the two-screen layout in placement_data,
        // since the whole frame must lie inside one screen's available area.
        QVERIFY(std::any_of(screens.begin(), screens.end(), [&form](const QScreen *s) {
            return s->availableGeometry().contains(form.frameGeometry());
        }));
        QVERIFY(form.close());
        QVERIFY(m_fixture->errors().isEmpty());
        const TIniFile ini(iniPath());
        // The default of -1 makes a key that was not written show up in the comparison.
        const auto stored = [&ini](const char *key) {
            return ini.ReadNumber(QStringLiteral("Main"), QString::fromLatin1(key), -1);
        };
        QCOMPARE(QRect(stored("Left"), stored("Top"), stored("Width"), stored("Height")), written);
    }
}

// QTEST_MAIN supplies main(). The moc output is included because the class with Q_OBJECT is
// declared in this file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"

void TestSettings::largeRememberedBookOpensOnceTheWindowIsUp()
{
    // Some 8 MB, from a disk slow enough that the sign of the wait shows.
    const QString book = m_fixture->writeBook(QStringLiteral("long.txt"), 4000);
    // The stored position 5000 is only checked once the book has been read after show().
    writeIni("[Main]\nFileName=" + book.toUtf8() + "\n" + book.toUtf8() + "=5000\n");
    // OpenOnceShown leaves the remembered book unread in the constructor and reads it after the
    // window is shown.
    TMainForm form(nullptr, TMainForm::RememberedBook::OpenOnceShown);
    // Wraps the real reader with a 400 ms pause, long enough for the 10 ms timer below to see the
    // loading bar.
    form.lexoraMemo()->setBookReader([](const QString &path, TextEncoding::Encoding *encoding,
                                        std::optional<TextEncoding::Encoding> forced) {
        QThread::msleep(400);
        return BookText::readStore(path, encoding, forced);
    });
    // Created without the book; every step that does not touch it has run.
    QCOMPARE(form.lexoraMemo()->FileName, book);
    QVERIFY(!form.lexoraMemo()->isBookShown());
    QCOMPARE(form.readingChain().SpeechSpeed(), 140);
    // Settings that do not need the book are already in place before show(): a speech speed of 140
    // and a paragraph break of two carriage returns.
    QCOMPARE(form.readingChain().ParagraphBreak(), QString(2, QChar(13)));

    const auto *bar = form.findChild<QWidget *>(QStringLiteral("loadingBar"));
    const auto *label = form.findChild<QLabel *>(QStringLiteral("loadingLabel"));
    QVERIFY(bar && label);
    bool painted = false; // the window was painted before the book was in place
    bool signShown = false;
    QString signText;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &form, [&] {
        // Set once the window is visible while the book is still missing, so it stays true
        // afterwards.
        painted = painted || (form.isVisible() && !form.lexoraMemo()->isBookShown());
        if (form.lexoraMemo()->isLoading() && bar->isVisible()) {
            signShown = true;
            signText = label->text();
        }
    });
    watch.start(10);
    QSignalSpy opened(&form, &TMainForm::rememberedBookOpened);
    form.show();
    // The spy is attached before show(), so a signal sent during show() is already counted.
    // Otherwise the test waits up to 60 seconds for it.
    QVERIFY(opened.count() == 1 || opened.wait(60000));
    QVERIFY(form.lexoraMemo()->isBookShown());
    QCOMPARE(form.lexoraMemo()->selStart(), 5000);
    QCOMPARE(form.treeView()->nodeCount(), 4000);
    QVERIFY(painted);
    QVERIFY(signShown);
    // The label names the file and ends in a single ellipsis character, U+2026.
    QCOMPARE(signText, QString::fromUtf8("Opening long.txt\u2026"));
    // Once the book is shown, both the bar and its label are hidden again.
    QVERIFY(!bar->isVisible());
    QVERIFY(!label->isVisible());
    QVERIFY(m_fixture->errors().isEmpty());
}

void TestSettings::theCharacterStartsOnceTheRememberedBookIsShown()
{
    const QString book = m_fixture->writeBook(QStringLiteral("short.txt"), 3);
    const QString character = shippedDataDir() + QStringLiteral("/characters/Lexi.acs");
    // The Puppet key names the shipped character, so only the order of start-up differs from a
    // first run.
    writeIni("[Main]\nFileName=" + book.toUtf8() + "\nPuppet=" + character.toUtf8() + "\n");
    TMainForm form(nullptr, TMainForm::RememberedBook::OpenOnceShown);
    // The window comes up without the character's file or a speech engine.
    QCOMPARE(form.characterControl().PuppetFile(), character);
    // Before show() the character file is named but not loaded, and no speech engine is running.
    QVERIFY(!form.characterControl().AgentReady());
    bool bookFirst = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &form, [&] {
        // A timer with interval 0 fires on every pass of the event loop. It records the moment the
        // book is shown while the character is still not ready.
        if (!form.characterControl().AgentReady() && form.lexoraMemo()->isBookShown())
            bookFirst = true;
    });
    watch.start(0);
    form.show();
    // Polls for up to 30 seconds for the character to become ready after the window is up.
    QTRY_VERIFY_WITH_TIMEOUT(form.characterControl().AgentReady(), 30000);
    QVERIFY(form.lexoraMemo()->isBookShown());
    // bookFirst shows the book was on screen before the character was ready, not merely that both
    // ended up ready.
    QVERIFY(bookFirst);
    QVERIFY(form.readFromCaretMenuItem()->isEnabled());
    QVERIFY(m_fixture->errors().isEmpty());
}
