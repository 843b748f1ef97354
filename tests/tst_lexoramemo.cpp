// SPDX-License-Identifier: GPL-3.0-or-later
// The book text view: loading, positions, and the control operations the program relies on.
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"
#include "tests/support/BookFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Turns each '|' into a carriage return, the line break the view's text uses, so expected texts
// can be written on one line; s is taken by value, so the replace works on the copy.
QString cr(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(13));
}
// Writes bytes to the file, replacing any earlier content; the file closes when f goes out of
// scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Tests TLexoraMemo together with a TLexoraTreeView wired to it, so loading a book also fills the
// chapter tree. Books are written as files into a temporary directory, or set with
// BookFixture::showText.
class TestLexoraMemo : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;
    TLexoraMemo *m_memo = nullptr;
    TLexoraTreeView *m_tree = nullptr;
    // The contents object that links memo and tree, returned by BookFixture::wireTree and kept
    // alive for the whole test.
    std::unique_ptr<BookContents> m_wired;

private slots:
    // Runs before every test function and every data row, so each one starts with an empty view,
    // an empty tree and a new directory.
    void init()
    {
        m_dir = new QTemporaryDir;
        m_memo = new TLexoraMemo;
        m_tree = new TLexoraTreeView;
        m_wired = BookFixture::wireTree(m_memo, m_tree);
        m_memo->resize(300, 200);
    }
    // The memo is deleted first, then the wiring, then the tree; deleting the QTemporaryDir
    // removes the directory and the books written into it.
    void cleanup()
    {
        delete m_memo;
        m_wired.reset();
        delete m_tree;
        delete m_dir;
    }

    // The same book with LF, CR LF and lone CR line ends; each must load to the same text.
    void loadBookCutsHeaderAndScans_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LF") << QByteArray("Head\n*END*x\n\nCHAPTER I\nIt was.\n\nCHAPTER II\nEnd");
        QTest::newRow("CR LF") << QByteArray(
            "Head\r\n*END*x\r\n\r\nCHAPTER I\r\nIt was.\r\n\r\nCHAPTER II\r\nEnd");
        QTest::newRow("lone CR") << QByteArray("Head\r*END*x\r\rCHAPTER I\rIt was.\r\rCHAPTER II\rEnd");
    }
    void loadBookCutsHeaderAndScans()
    {
        QFETCH(QByteArray, bytes);
        m_memo->FileName = m_dir->filePath(QStringLiteral("tale.txt"));
        writeFile(m_memo->FileName, bytes);
        QVERIFY(BookFixture::loadBook(*m_memo));
        // Everything up to the "*END*" line and the blank line after it is cut off, and every line
        // end becomes one CR, leaving five lines: "CHAPTER I", "It was.", "", "CHAPTER II", "End".
        QCOMPARE(m_memo->chars().toString(), cr(QStringLiteral("CHAPTER I|It was.||CHAPTER II|End")));
        QCOMPARE(m_memo->store().lineCount(), 5);
        // The heading at position 0 is not found; the one after it is chapter 1.
        QCOMPARE(m_tree->nodeCount(), 1);
        QCOMPARE(m_tree->nodeAt(0)->text(0), QStringLiteral("CHAPTER 1"));
        // 19 is "CHAPTER I" (9) + CR + "It was." (7) + CR + CR, which is where "CHAPTER II"
        // starts; the node is named by its chapter number.
        QCOMPARE(m_tree->nodeAt(0)->place.Position, 19);
        QCOMPARE(m_tree->nodeAt(0)->place.Chapter, qint16(1));
        QVERIFY(m_tree->HasChapters);
        QCOMPARE(m_tree->selectedNode(), m_tree->nodeAt(0));
        // After loading, the caret sits at the end of the text, here position 33.
        QCOMPARE(m_memo->selStart(), int(m_memo->textLength()));
        QVERIFY(m_memo->isBookShown());
    }

    // An empty name, a missing file, a directory and a binary file all fail to load, and each one
    // leaves the earlier text and the tree as they were.
    void failedLoadsChangeNothing()
    {
        BookFixture::showText(m_memo, QStringLiteral("previous book"));
        // The one bookmark node whose count is checked after the failed loads.
        m_tree->AddBookmark(nullptr, 3, QStringLiteral("mark"));
        m_memo->FileName.clear();
        QVERIFY(!BookFixture::loadBook(*m_memo));
        m_memo->FileName = m_dir->filePath(QStringLiteral("missing.txt"));
        QVERIFY(!BookFixture::loadBook(*m_memo));
        QVERIFY(m_memo->lastLoadError().contains(QStringLiteral("missing.txt")));
        m_memo->FileName = m_dir->path();
        QVERIFY(!BookFixture::loadBook(*m_memo));
        // A file that is no text: refused before anything of it is shown.
        m_memo->FileName = m_dir->filePath(QStringLiteral("program.txt"));
        // The literal is split so that the \x7f escape ends before "E"; the explicit length of 18
        // keeps the bytes after the first NUL, which would otherwise end the literal.
        writeFile(m_memo->FileName, QByteArray("\x7f"
                                               "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0",
                                               18));
        QVERIFY(!BookFixture::loadBook(*m_memo));
        QVERIFY(
            m_memo->lastLoadError().contains(QStringLiteral("program.txt does not look like a text book")));
        QCOMPARE(m_memo->chars().toString(), QStringLiteral("previous book"));
        QCOMPARE(m_tree->nodeCount(), 1);
        // Text set with showText does not count as a shown book, which is why SaveBookmarks below
        // writes nothing.
        QVERIFY(!m_memo->isBookShown());
        // Nothing is saved for a book that is not the one shown.
        m_memo->SaveBookmarks();
        // A bookmark file is named after the book with a .bmk ending; none may appear for the
        // names that failed.
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("missing.bmk"))));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("program.bmk"))));
    }

    // With no "*END*" line nothing is cut. The trailing newline becomes a final CR, and "CHAPTER
    // ONE" at position 16, not at 0, is found as a chapter.
    void bookWithoutMarkerLoadsWhole()
    {
        m_memo->FileName = m_dir->filePath(QStringLiteral("plain.txt"));
        writeFile(m_memo->FileName, "No header here.\nCHAPTER ONE\n");
        QVERIFY(BookFixture::loadBook(*m_memo));
        QCOMPARE(m_memo->chars().toString(), cr(QStringLiteral("No header here.|CHAPTER ONE|")));
        QCOMPARE(m_tree->nodeCount(), 1);
    }

    void bookPastTheOldControlLimitLoadsWhole()
    {
        // 16,777,215 characters was the limit of the platform control the reader once used.
        QByteArray line(99, 'x');
        line += '\n';
        QByteArray bytes = "Header\n*END*\n\n";
        // 16777215 / 100 + 2 = 167774 lines of 100 characters, 16777400 in all, plus the 16 of
        // "Chapter the last": 16777416 characters, more than 16777215.
        const int lines = 16777215 / 100 + 2;
        // Reserving the whole size up front keeps the loop from growing the array again and again.
        bytes.reserve(bytes.size() + qsizetype(lines) * 100 + 32);
        for (int i = 0; i < lines; ++i)
            bytes += line;
        bytes += "Chapter the last";
        m_memo->FileName = m_dir->filePath(QStringLiteral("huge.txt"));
        writeFile(m_memo->FileName, bytes);
        QVERIFY(BookFixture::loadBook(*m_memo));
        QCOMPARE(qsizetype(m_memo->textLength()), qsizetype(lines) * 100 + 16);
        QVERIFY(m_memo->textLength() > 16777215);
        QCOMPARE(m_tree->nodeCount(), 1);
        // CharsAt includes its end position, so p to p + 6 gives seven characters.
        QCOMPARE(m_memo->CharsAt(m_tree->nodeAt(0)->place.Position, m_tree->nodeAt(0)->place.Position + 6),
                 QStringLiteral("Chapter"));
    }

    // Traces on "abcdefghij": 5 with -2 ends at 3 and selects 3 to 5; -1 or 50 as the start goes
    // to 10, after which +7 is clipped to nothing and -3 selects 7 to 10.
    void setSelLength_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        // Text "abcdefghij", ten characters.
        QTest::newRow("inside the text") << 2 << 3 << 2 << 3;
        QTest::newRow("end past the text stops at the end") << 7 << 10 << 7 << 3;
        QTest::newRow("negative length selects backwards") << 5 << -2 << 3 << 2;
        QTest::newRow("end below 0 selects to the end") << 4 << -5 << 4 << 6;
        QTest::newRow("start outside the text goes to the end") << -1 << 7 << 10 << 0;
        QTest::newRow("start past the end goes to the end") << 50 << -3 << 7 << 3;
    }
    void setSelLength()
    {
        QFETCH(int, start);
        QFETCH(int, n);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        BookFixture::showText(m_memo, QStringLiteral("abcdefghij"));
        m_memo->setSelStart(start);
        m_memo->setSelLength(n);
        QCOMPARE(m_memo->selStart(), selStart);
        QCOMPARE(m_memo->selLength(), selLength);
    }

    // Both ends of CharsAt are included: 2 to 4 of "one|two three" gives "e", CR, "t". Afterwards
    // the caret is back at the old selection start, but the selection is gone.
    void charsAtRestoresCaretNotSelection()
    {
        BookFixture::showText(m_memo, cr(QStringLiteral("one|two three")));
        m_memo->setSelStart(5);
        m_memo->setSelLength(3);
        QCOMPARE(m_memo->CharsAt(2, 4), cr(QStringLiteral("e|t")));
        QCOMPARE(m_memo->selStart(), 5);
        QCOMPARE(m_memo->selLength(), 0);
        QCOMPARE(m_memo->CharsAt(0, 0), QStringLiteral("o"));
        // An end before the start gives an empty string, while 11 to 40 is clipped to the text's
        // last two characters, positions 11 and 12.
        QCOMPARE(m_memo->CharsAt(3, 2), QString());
        QCOMPARE(m_memo->CharsAt(11, 40), QStringLiteral("ee"));
    }

    // In "cat cat cat" the words start at 0, 4 and 8; the search looks from the caret to the end
    // of the text and returns -1 when the word is absent.
    void findTextFromTheCaret_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("found");
        QTest::newRow("first occurrence at or after the caret") << 1 << "cat" << 4;
        QTest::newRow("occurrence at the caret") << 4 << "cat" << 4;
        QTest::newRow("not case-sensitive") << 0 << "CAT" << 0;
        QTest::newRow("absent text is not found") << 0 << "cow" << -1;
    }
    void findTextFromTheCaret()
    {
        QFETCH(int, caret);
        QFETCH(QString, search);
        QFETCH(int, found);
        BookFixture::showText(m_memo, QStringLiteral("cat cat cat"));
        m_memo->setSelStart(caret);
        const int len = m_memo->textLength();
        QCOMPARE(m_memo->findText(search, caret, len - caret), found);
        // Finding text does not move the caret.
        QCOMPARE(m_memo->selStart(), caret);
    }

    void aNewTextRefreshesTheSearchText()
    {
        BookFixture::showText(m_memo, QStringLiteral("abc"));
        QCOMPARE(m_memo->findText(QStringLiteral("chapter"), 0, 10), -1);
        BookFixture::showText(m_memo, QStringLiteral("abcCHAPTER"));
        // The second text is searched, not the first: "CHAPTER" starts at 3 of "abcCHAPTER", found
        // case-insensitively with a search range longer than either text.
        QCOMPARE(m_memo->findText(QStringLiteral("chapter"), 0, 10), 3);
    }

    void goToPositionOutsideGoesToEnd()
    {
        BookFixture::showText(m_memo, cr(QStringLiteral("a|b|c")));
        // -1 is outside the text, so the caret goes to the end, 5 for "a", CR, "b", CR, "c".
        m_memo->GoToPosition(-1);
        QCOMPARE(m_memo->selStart(), 5);
        m_memo->GoToPosition(2);
        QCOMPARE(m_memo->selStart(), 2);
        QCOMPARE(m_memo->selLength(), 0);
    }

    // Each row is a key sequence that would change an editable text; none of them may change this
    // one.
    void theUserCannotChangeTheText_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("typing a letter") << QKeySequence(Qt::Key_X);
        QTest::newRow("select all, then a letter")
            << QKeySequence(Qt::CTRL | Qt::Key_A, QKeyCombination(Qt::Key_X));
        QTest::newRow("Delete and Backspace")
            << QKeySequence(QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_Backspace));
        QTest::newRow("Return") << QKeySequence(Qt::Key_Return);
        QTest::newRow("paste") << QKeySequence(QKeySequence::Paste);
        QTest::newRow("select all and cut") << QKeySequence(Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::Key_X);
        // The second showText replaces the first, which gives undo something to work on if the
        // program's change were recorded as an edit.
        QTest::newRow("undo after a program edit") << QKeySequence(QKeySequence::Undo);
    }
    void theUserCannotChangeTheText()
    {
        QFETCH(QKeySequence, keys);
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        BookFixture::showText(m_memo, cr(QStringLiteral("first line|second line")));
        // A text put in place by the program is no edit the user can undo.
        BookFixture::showText(m_memo, cr(QStringLiteral("first line|other line")));
        const QString before = m_memo->chars().toString();
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        m_memo->setFocus();
        m_memo->setSelStart(3);
        QTest::keySequence(m_memo, keys);
        QCOMPARE(m_memo->chars().toString(), before);
        // Drops are refused too, so nothing can be dragged into the text.
        QVERIFY(!m_memo->acceptDrops());
    }

    void theCaretMovesAndSelectsForReading()
    {
        BookFixture::showText(m_memo, cr(QStringLiteral("first line|second line")));
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        m_memo->setFocus();
        m_memo->setSelStart(0);
        // Keys still move the caret and extend the selection, and Copy still works: Shift+End from
        // 1 selects the rest of "first line".
        QTest::keyClick(m_memo, Qt::Key_Right);
        QCOMPARE(m_memo->selStart(), 1);
        QTest::keyClick(m_memo, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(m_memo->selText(), QStringLiteral("irst line"));
        QTest::keySequence(m_memo, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("irst line"));
        QTest::keyClick(m_memo, Qt::Key_Down);
        QVERIFY(m_memo->selStart() > 10);
        // Down through a short line comes back to the column it began in; a move sideways ends that.
        BookFixture::showText(m_memo, cr(QStringLiteral("long line here|ab|long line here")));
        m_memo->setSelStart(10);
        QTest::keyClick(m_memo, Qt::Key_Down);
        // Column 10 does not exist in "ab", so Down stops at its end, 17, and keeps 10 as the
        // wanted column.
        QCOMPARE(m_memo->selStart(), 17);
        QTest::keyClick(m_memo, Qt::Key_Down);
        // The next Down returns to column 10: 18 + 10 = 28.
        QCOMPARE(m_memo->selStart(), 28);
        QTest::keyClick(m_memo, Qt::Key_Up);
        // Up comes back to 17, and Left to 16 sets column 1 as the new column, so Down lands near
        // 19.
        QTest::keyClick(m_memo, Qt::Key_Left);
        QTest::keyClick(m_memo, Qt::Key_Down);
        QVERIFY(m_memo->selStart() < 22); // near the column of "b", not back at 28
    }

    // Both rows are single lines with nothing the layout can break at; the NULs come after the
    // first LooksLikeTextBytes letters, so the file still passes as text.
    void aLineWithoutBreaksLoadsQuickly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length");
        QTest::newRow("a million letters on one line") << QByteArray(1000000, 'a') << 1000000;
        // NUL bytes among the first ones make a file no text (BookText::looksLikeText); after text
        // they are each shown as U+FFFD, a run no layout can break at a space.
        QTest::newRow("a megabyte of NUL bytes after a line's worth of letters")
            << QByteArray(BookText::LooksLikeTextBytes, 'a') + QByteArray(qsizetype(1024) * 1024, '\0')
            << int(BookText::LooksLikeTextBytes) + 1024 * 1024;
    }
    void aLineWithoutBreaksLoadsQuickly()
    {
        // Laid out word by word, such a line took minutes before the window could show. No time is
        // asserted: the test ends within its run time or the fault is back.
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        const QString path = m_dir->filePath(QStringLiteral("oneline.txt"));
        writeFile(path, bytes);
        m_memo->FileName = path;
        QVERIFY(BookFixture::loadBook(*m_memo));
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        QCOMPARE(m_memo->textLength(), length);
        m_memo->GoToPosition(length / 2);
        QCOMPARE(m_memo->selStart(), length / 2);
        // A line with no breaks is wrapped at any character.
        QCOMPARE(m_memo->wordWrapMode(), QTextOption::WrapAnywhere);
        // An ordinary book goes back to wrapping at words.
        BookFixture::showText(m_memo, QStringLiteral("a short book"));
        QCOMPARE(m_memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // 100000 wrapped lines must scroll through a compact store, with only the part on screen laid
    // out.
    void aLargeBookScrollsWithoutBeingLaidOutWhole()
    {
        QStringList lines;
        for (int i = 0; i < 100000; ++i)
            lines << QStringLiteral("Line %1 of a long book, long enough to wrap in a narrow view.").arg(i);
        BookFixture::showText(m_memo, lines.join(QChar(13)));
        QVERIFY(m_memo->store().isCompact());
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        QScrollBar *bar = m_memo->verticalScrollBar();
        // The bar counts in lines, not pixels, so a value of 50000 is the book's middle line.
        QVERIFY(bar->maximum() > 90000);
        // Going to the end scrolls the bar to its maximum and keeps the caret on screen.
        m_memo->GoToPosition(-1);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(m_memo->viewport()->rect().contains(m_memo->cursorRect()));
        // The bar's middle shows the book's middle; only what was on the screen was laid out.
        bar->setValue(50000);
        QCOMPARE(m_memo->store().lineAt(m_memo->topPosition()), 50000);
        m_memo->setFocus();
        QTest::keyClick(m_memo, Qt::Key_PageDown);
        QVERIFY(bar->value() > 50000);
        QVERIFY(m_memo->bookLayout().cachedBlocks() < 2000);
        // After a jump to the middle and a Page Down, the layout cache holds fewer than 2000
        // blocks and at most CacheChars characters.
        QVERIFY(m_memo->bookLayout().cachedChars() <= BookLayout::CacheChars);
    }

    // Scrolling by wheel or scroll bar moves a lone caret to the first line shown, unless the
    // caret is still on screen or there is a selection; Page Down moves it down by a page.
    void scrollingCarriesTheCaretToThePage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("caretFollows");
        QTest::newRow("the wheel brings a lone caret to the first line shown")
            << QStringLiteral("wheel") << false << true;
        QTest::newRow("the scroll bar brings a lone caret to the first line shown")
            << QStringLiteral("bar") << false << true;
        QTest::newRow("Page Down keeps the caret on the page") << QStringLiteral("page") << false << true;
        QTest::newRow("a selection stays where it is under the wheel")
            << QStringLiteral("wheel") << true << false;
        QTest::newRow("a selection stays where it is under the scroll bar")
            << QStringLiteral("bar") << true << false;
        QTest::newRow("a caret still on the screen stays where it is")
            << QStringLiteral("small wheel") << false << false;
    }
    void scrollingCarriesTheCaretToThePage()
    {
        QFETCH(QString, how);
        QFETCH(bool, selected);
        QFETCH(bool, caretFollows);
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        BookFixture::showText(m_memo, lines.join(QChar(13)));
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        m_memo->setFocus();
        // The caret on the second line, so a scroll of one line leaves it on the screen.
        const int second = int(lines.at(0).size()) + 1;
        if (selected)
            m_memo->setSelection(second, second + 3);
        else
            m_memo->placeCaret(second);
        // Records every caret move, so the rows that carry the caret can check that the move was
        // signalled.
        QSignalSpy moved(m_memo, &TLexoraMemo::cursorPositionChanged);
        const int before = m_memo->caretPosition();
        if (how == QLatin1String("bar")) {
            m_memo->verticalScrollBar()->setValue(100);
        } else if (how == QLatin1String("page")) {
            QTest::keyClick(m_memo, Qt::Key_PageDown);
        } else {
            // The delta is divided by wheelScrollLines, so each notch is about one line. With 3
            // lines per notch, 30 notches give -1200, which scrolls 30 lines, and one notch gives
            // -40, a single line that leaves the caret on screen. qMax keeps a zero setting from
            // dividing by zero.
            const int notches = how == QLatin1String("wheel") ? 30 : 1;
            const int lines = QApplication::wheelScrollLines();
            QWheelEvent wheel(QPointF(50, 50), m_memo->viewport()->mapToGlobal(QPointF(50, 50)), {},
                              QPoint(0, -120 * notches / qMax(1, lines)), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_memo->viewport(), &wheel);
        }
        // Every way of scrolling must have moved the view off the first line.
        QVERIFY(m_memo->topPosition() > 0);
        if (caretFollows && how == QLatin1String("page")) {
            QVERIFY(m_memo->caretPosition() > before);
            QVERIFY(m_memo->viewport()->rect().contains(m_memo->cursorRect()));
        } else if (caretFollows) {
            // The caret is now at the first position shown, with nothing selected.
            QCOMPARE(m_memo->caretPosition(), m_memo->topPosition());
            QCOMPARE(m_memo->selLength(), 0);
            QVERIFY(!moved.isEmpty());
        } else {
            // The caret stays put, and so does the three-character selection.
            QCOMPARE(m_memo->caretPosition(), before);
            QCOMPARE(m_memo->selLength(), selected ? 3 : 0);
        }
    }

    // Positions: "first line" 0 to 9, CR 10, "second line" 11 to 21, CR 22, "third" 23 to 27.
    void theMouseSelectsForReading()
    {
        BookFixture::showText(m_memo, cr(QStringLiteral("first line|second line|third")));
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        QWidget *page = m_memo->viewport();
        const auto pointAt = [this](int position) { return m_memo->positionRect(position).center(); };
        QTest::mouseClick(page, Qt::LeftButton, {}, pointAt(2));
        QCOMPARE(m_memo->selStart(), 2);
        QVERIFY(m_memo->hasFocus());
        QTest::mouseClick(page, Qt::LeftButton, Qt::ShiftModifier, pointAt(15));
        // A Shift-click extends from 2 to 15 without including 15: positions 2 to 14.
        QCOMPARE(m_memo->selText(), cr(QStringLiteral("rst line|seco")));
        QTest::mouseDClick(page, Qt::LeftButton, {}, pointAt(14));
        QCOMPARE(m_memo->selText(), QStringLiteral("second"));
        // A drag from one place to another selects between them.
        QTest::mousePress(page, Qt::LeftButton, {}, pointAt(0));
        QMouseEvent move(QEvent::MouseMove, QPointF(pointAt(5)), page->mapToGlobal(QPointF(pointAt(5))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, {}, pointAt(5));
        QCOMPARE(m_memo->selText(), QStringLiteral("first"));
        // A drag from a double-clicked word grows by words, back and forth, and keeps that word.
        const auto dragTo = [&](int position) {
            QMouseEvent drag(QEvent::MouseMove, QPointF(pointAt(position)),
                             page->mapToGlobal(QPointF(pointAt(position))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(page, &drag);
        };
        QTest::mouseDClick(page, Qt::LeftButton, {}, pointAt(14));
        dragTo(2);
        // A double-click on "second" and a drag back to 2 select from the start of "first" to the
        // end of "second", keeping the double-clicked word inside the selection.
        QCOMPARE(m_memo->selText(), cr(QStringLiteral("first line|second")));
        dragTo(20);
        // Dragging forward to 20 selects from the start of "second" to the end of the word "line",
        // 11 to 21.
        QCOMPARE(m_memo->selText(), QStringLiteral("second line"));
        QTest::mouseRelease(page, Qt::LeftButton, {}, pointAt(20));
        // A click in the margin selects the line beside it, with its break.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(1, pointAt(14).y()));
        // x = 1 lies in the margin beside the line that holds position 14.
        QCOMPARE(m_memo->selText(), cr(QStringLiteral("second line|")));
    }

    void aSelectedLineBreakIsPaintedSelected()
    {
        BookFixture::showText(m_memo, cr(QStringLiteral("short|next line")));
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        m_memo->setFocus();
        QTRY_VERIFY(m_memo->hasFocus());
        // Position 5 is the CR after "short"; the probe sits two pixels to the right of where it
        // starts.
        const QRect afterShort = m_memo->positionRect(5);
        const QPoint probe(afterShort.x() + 2, afterShort.center().y());
        const QColor highlight = m_memo->palette().color(QPalette::Active, QPalette::Highlight);
        const auto painted = [&] { return m_memo->viewport()->grab().toImage().pixelColor(probe); };
        m_memo->setSelection(0, 5); // the word alone: the break stays the page's colour
        QVERIFY(painted() != highlight);
        m_memo->setSelection(0, 7); // over the break
        // 0 to 7 takes in the CR, so its space is painted in the highlight colour.
        QCOMPARE(painted(), highlight);
    }

    // Six hard-wrapped lines, a blank line, then two short verse lines; turning flowing on may
    // move where lines are drawn but not the text.
    void flowingParagraphsKeepEveryPosition()
    {
        QStringList lines;
        for (int i = 0; i < 6; ++i)
            lines << QStringLiteral("A hard-wrapped line of an old e-text, some seventy characters long %1.")
                         .arg(i);
        const QString text = lines.join(QChar(13)) + cr(QStringLiteral("||Verse one|Verse two"));
        BookFixture::showText(m_memo, text);
        m_memo->resize(900, 300);
        m_memo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_memo));
        const int secondLine = int(lines[0].size()) + 1;
        const QRect before = m_memo->positionRect(secondLine);
        m_memo->setFlowingParagraphs(true);
        QVERIFY(m_memo->flowingParagraphs());
        // The second line now flows on from the first, while the text and its positions stay.
        QVERIFY(m_memo->positionRect(secondLine).y() < before.y() ||
                m_memo->positionRect(secondLine).x() > before.x());
        QCOMPARE(m_memo->chars().toString(), text);
        // The CR before the second line is still in the text, so positions count exactly as
        // before.
        QCOMPARE(m_memo->CharsAt(secondLine - 1, secondLine), QString(QChar(13)) + QLatin1Char('A'));
        const int verse = int(text.indexOf(QStringLiteral("Verse two")));
        m_memo->setSelStart(verse);
        // Even while flowing, "Verse two" still starts below the break that comes before it.
        QVERIFY(m_memo->positionRect(verse).y() > m_memo->positionRect(verse - 1).y());
        m_memo->setFlowingParagraphs(false);
        // Turning flowing off puts the second line back in exactly its old rectangle.
        QCOMPARE(m_memo->positionRect(secondLine), before);
    }
};

QTEST_MAIN(TestLexoraMemo)
#include "tst_lexoramemo.moc"
