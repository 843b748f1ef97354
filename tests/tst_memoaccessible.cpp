// SPDX-License-Identifier: GPL-3.0-or-later
// The book view as a screen reader sees it: through QAccessible, its text interface and the events
// it sends.
#include "book/LexoraMemo.h"
#include "tests/support/AccessibilitySwitch.h"
#include "tests/support/BookFixture.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QTest>
#include <vector>

namespace {

// Test texts write '|' for a line break, and the view is given carriage returns in its place.
QString cr(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(13));
}
// The accessible text interface hands each carriage return out as a line feed, so expected strings
// are built with lf.
QString lf(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(10));
}

// One recorded accessibility event. The fields an event type does not carry keep -1. textCarried
// is the length of the inserted plus removed text of a TextUpdated event.
struct SentEvent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QObject *object = nullptr;
    int cursor = -1;
    int selectionStart = -1;
    int selectionEnd = -1;
    qsizetype textCarried = 0;
};
// Kept at namespace scope because the update handler is a plain function and cannot capture. It is
// cleared in init and again before each measured step.
std::vector<SentEvent> sentEvents;

// Installed as the QAccessible update handler, so it sees each event the application sends. The
// event is only lent for the call, so the wanted fields are copied out.
void recordEvent(QAccessibleEvent *event)
{
    SentEvent sent{event->type(), event->object()};
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        // The event's type decides which event class it is, so each cast follows its case in the
        // switch.
        sent.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        const auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        sent.cursor = selection->cursorPosition();
        sent.selectionStart = selection->selectionStart();
        sent.selectionEnd = selection->selectionEnd();
        break;
    }
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        sent.cursor = update->cursorPosition();
        sent.textCarried = update->textInserted().size() + update->textRemoved().size();
        break;
    }
    default:
        break;
    }
    sentEvents.push_back(sent);
}

// The data columns hold boundaries as ints; this turns them back into the enum the interface
// takes.
QAccessible::TextBoundaryType boundary(int type)
{
    return QAccessible::TextBoundaryType(type);
}

} // namespace

// Checks TLexoraMemo through the interface a screen reader queries: role and state, text ranges,
// character boxes, boundaries, selections, and the caret and selection events it sends.
class TestMemoAccessible : public QObject
{
    Q_OBJECT

    TLexoraMemo *m_view = nullptr;
    // False when accessibility could not be switched on. The event checks then skip, while the
    // interface checks still run.
    bool m_eventsReach = false;

    // Queried on each call, not cached, because init creates a new view for every test.
    QAccessibleInterface *accessible() const { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleTextInterface *textOf() const { return accessible()->textInterface(); }

    // Keeps the events of one type sent for the view itself and drops those from any other object.
    std::vector<SentEvent> viewEvents(QAccessible::Event type) const
    {
        std::vector<SentEvent> found;
        for (const SentEvent &e : sentEvents)
            if (e.type == type && e.object == m_view)
                found.push_back(e);
        return found;
    }

    // The view tells its news once control is back in the event loop; this lets it.
    static void settle() { QCoreApplication::processEvents(); }

    // A text of lines too many for the view, so most of it is off the screen.
    static QString manyLines(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("line %1|").arg(i, 4, 10, QLatin1Char('0'));
        return cr(text);
    }

private slots:
    void initTestCase()
    {
        m_eventsReach = switchOnAccessibility();
        // The handler is installed once for the whole run; each test clears what it has recorded.
        QAccessible::installUpdateHandler(recordEvent);
    }

    // A 400 by 300 view is shown and exposed so that character boxes have a place on screen. The
    // events sent while showing it are then cleared.
    void init()
    {
        m_view = new TLexoraMemo;
        m_view->resize(400, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
        QVERIFY(accessible());
        QVERIFY(textOf());
        sentEvents.clear();
    }
    void cleanup()
    {
        delete m_view;
        m_view = nullptr;
    }

    // Reported as editable text, but read-only and not editable; multi-line, selectable and
    // focusable. Focus is checked last, once the window is active.
    void isAReadOnlyMultiLineText()
    {
        BookFixture::showText(m_view, cr(QStringLiteral("abc|def")));
        QCOMPARE(accessible()->role(), QAccessible::EditableText);
        const QAccessible::State state = accessible()->state();
        QVERIFY(state.readOnly);
        QVERIFY(!state.editable);
        QVERIFY(state.multiLine);
        QVERIFY(state.selectableText);
        QVERIFY(state.focusable);

        m_view->activateWindow();
        m_view->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
        QTRY_VERIFY(accessible()->state().focused);
    }

    // Name stays empty until an accessible name is set. Value is empty even with a book shown, so
    // the book's text is never sent as the value.
    void nameIsTheAccessibleNameAndTheBookIsNoValue()
    {
        BookFixture::showText(m_view, QStringLiteral("A whole book that must not travel as a value."));
        QCOMPARE(accessible()->text(QAccessible::Name), QString());
        m_view->setAccessibleName(QStringLiteral("Book"));
        QCOMPARE(accessible()->text(QAccessible::Name), QStringLiteral("Book"));
        QCOMPARE(accessible()->text(QAccessible::Value), QString());
    }

    // compact tells whether the store keeps one byte per character. It holds for Latin-1 without a
    // code page, for the Russian and Greek rows with their code pages, for empty text and for
    // breaks only; the Greek-with-emoji row needs UTF-16.
    void countsAndCopiesEitherForm_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("page"); // the encoding whose code page holds the book, if any
        QTest::addColumn<bool>("compact");
        QTest::newRow("Latin-1 text kept a byte a character")
            << QStringLiteral("Café|au lait") << QString() << true;
        QTest::newRow("text that needs UTF-16")
            << QStringLiteral("Ἀρχή|λόγος \U0001F600") << QString() << false;
        QTest::newRow("Russian text kept a byte a character in Windows-1251")
            << QStringLiteral("Глава первая|Было утро.") << QStringLiteral("Windows-1251") << true;
        QTest::newRow("Greek text kept a byte a character in ISO-8859-7")
            << QStringLiteral("Κεφάλαιο|λόγος") << QStringLiteral("ISO-8859-7") << true;
        QTest::newRow("empty") << QString() << QString() << true;
        QTest::newRow("breaks only") << QStringLiteral("||") << QString() << true;
    }
    // Whatever form the store takes, the selection and the accessible text must both give back the
    // original characters. The count must equal the QString size.
    void countsAndCopiesEitherForm()
    {
        QFETCH(QString, book);
        QFETCH(QString, page);
        QFETCH(bool, compact);
        // Utf8 is only a starting value; fromName overwrites it when the row names a page.
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        std::shared_ptr<const CodePage> codePage;
        if (!page.isEmpty()) {
            QVERIFY(TextEncoding::fromName(page, &encoding));
            codePage = CodePage::of(encoding);
        }
        BookFixture::showText(m_view, cr(book), codePage);
        QCOMPARE(m_view->store().isCompact(), compact);
        // Without a page, codePage stays null, so the store must report no code page.
        QCOMPARE(m_view->store().codePage(), codePage.get());
        // Copying hands the characters over, not the bytes.
        m_view->setSelection(0, int(book.size()));
        QCOMPARE(m_view->selText(), cr(book));
        // characterCount counts UTF-16 units as QString::size does, so the emoji in the second row
        // counts as two.
        QCOMPARE(textOf()->characterCount(), int(book.size()));
        QCOMPARE(textOf()->text(0, textOf()->characterCount()), lf(book));
    }

    // In "abc|def|ghi" the break after c is offset 3 and d is 4, so 2 to 6 is "c|de". Ends outside
    // 0 to 11 are clamped, and a start after the end gives an empty string.
    void copiesARangeWithNewlines_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside a line") << 1 << 3 << QStringLiteral("bc");
        QTest::newRow("across a line break") << 2 << 6 << QStringLiteral("c|de");
        QTest::newRow("start before the text is clamped") << -5 << 2 << QStringLiteral("ab");
        QTest::newRow("end past the text is clamped") << 9 << 99 << QStringLiteral("hi");
        QTest::newRow("reversed range is empty") << 5 << 2 << QString();
    }
    void copiesARangeWithNewlines()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        BookFixture::showText(m_view, cr(QStringLiteral("abc|def|ghi")));
        QCOMPARE(textOf()->text(start, end), lf(expected));
    }

    // In "abc|def|ghi", four presses of Right from 0 reach 4, with the break at 3 taking one step.
    // Down keeps the column 0, landing on 4 and then 8.
    void caretFollowsTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("caret");
        QTest::newRow("right once") << int(Qt::Key_Right) << 1 << 1;
        QTest::newRow("right over a line break") << int(Qt::Key_Right) << 4 << 4;
        QTest::newRow("down a line") << int(Qt::Key_Down) << 1 << 4;
        QTest::newRow("down two lines") << int(Qt::Key_Down) << 2 << 8;
    }
    void caretFollowsTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, caret);
        BookFixture::showText(m_view, cr(QStringLiteral("abc|def|ghi")));
        // Settling after each press lets every move be told on its own, so there is one caret
        // event per press.
        settle();
        sentEvents.clear();
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(m_view, Qt::Key(key));
            settle();
        }
        QCOMPARE(m_view->caretPosition(), caret);
        QCOMPARE(textOf()->cursorPosition(), caret);
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        const auto moves = viewEvents(QAccessible::TextCaretMoved);
        QCOMPARE(int(moves.size()), presses);
        QCOMPARE(moves.back().cursor, caret);
        // Nothing was selected before or after any of the moves.
        QCOMPARE(int(viewEvents(QAccessible::TextSelectionChanged).size()), 0);
    }

    void settingTheCaretMovesTheView()
    {
        BookFixture::showText(m_view, manyLines(2000));
        const int far = 1500 * 10 + 3;
        QVERIFY(textOf()->characterRect(far).isEmpty());
        settle();
        sentEvents.clear();
        textOf()->setCursorPosition(far);
        settle();
        QCOMPARE(m_view->caretPosition(), far);
        QCOMPARE(textOf()->cursorPosition(), far);
        QVERIFY(!textOf()->characterRect(far).isEmpty());
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        const auto moves = viewEvents(QAccessible::TextCaretMoved);
        QCOMPARE(int(moves.size()), 1);
        QCOMPARE(moves.back().cursor, far);
    }

    // The selection is normalised to start before end, while the caret stays where the range
    // ended, so 7 to 2 leaves it at 2. An end past the text becomes 11, its length.
    void selectionRoundTrip_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("caret");
        QTest::newRow("forward") << 2 << 7 << 2 << 7 << 7;
        QTest::newRow("backward leaves the caret at the start") << 7 << 2 << 2 << 7 << 2;
        QTest::newRow("an end past the text is the text's end") << 2 << 99 << 2 << 11 << 11;
    }
    void selectionRoundTrip()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, caret);
        BookFixture::showText(m_view, cr(QStringLiteral("abc|def|ghi")));
        settle();
        sentEvents.clear();
        textOf()->setSelection(0, from, to);
        settle();
        QCOMPARE(m_view->selStart(), start);
        QCOMPARE(m_view->selLength(), end - start);
        QCOMPARE(textOf()->selectionCount(), 1);
        int gotStart = -1;
        int gotEnd = -1;
        textOf()->selection(0, &gotStart, &gotEnd);
        QCOMPARE(gotStart, start);
        QCOMPARE(gotEnd, end);
        QCOMPARE(textOf()->cursorPosition(), caret);
        if (m_eventsReach) {
            const auto changes = viewEvents(QAccessible::TextSelectionChanged);
            QCOMPARE(int(changes.size()), 1);
            QCOMPARE(changes.back().selectionStart, start);
            QCOMPARE(changes.back().selectionEnd, end);
            QCOMPARE(changes.back().cursor, caret);
        }

        // Removing the selection keeps the caret. Asking for selection 0 afterwards gives 0, 0.
        textOf()->removeSelection(0);
        QCOMPARE(textOf()->selectionCount(), 0);
        QCOMPARE(m_view->selLength(), 0);
        QCOMPARE(textOf()->cursorPosition(), caret);
        textOf()->selection(0, &gotStart, &gotEnd);
        QCOMPARE(gotStart, 0);
        QCOMPARE(gotEnd, 0);
    }

    // The view holds a single selection. A setSelection on index 1 is ignored and index 1 reads as
    // 0, 0, while a new addSelection replaces the one there is.
    void onlyOneSelection()
    {
        BookFixture::showText(m_view, cr(QStringLiteral("abc|def|ghi")));
        textOf()->addSelection(1, 3);
        QCOMPARE(textOf()->selectionCount(), 1);
        // A second selection is what a tool asks for by index 1; the view cannot hold it.
        textOf()->setSelection(1, 5, 7);
        int start = -1;
        int end = -1;
        textOf()->selection(0, &start, &end);
        QCOMPARE(start, 1);
        QCOMPARE(end, 3);
        textOf()->selection(1, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 0);
        // Adding replaces the one there is.
        textOf()->addSelection(4, 6);
        QCOMPARE(textOf()->selectionCount(), 1);
        textOf()->selection(0, &start, &end);
        QCOMPARE(start, 4);
        QCOMPARE(end, 6);
    }

    // In "abc|dWf|gil", 5 is W and 9 is the narrow i. 7 is the line break and 11 is the text's
    // end; both get a box a space wide.
    void characterRectsAreTheGlyphsBoxes_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("glyph");
        QTest::newRow("first character") << 0 << true;
        QTest::newRow("inside the second line") << 5 << true;
        QTest::newRow("a narrow letter") << 9 << true;
        QTest::newRow("a line break, a space wide") << 7 << false;
        QTest::newRow("the text's end, a space wide") << 11 << false;
    }
    void characterRectsAreTheGlyphsBoxes()
    {
        QFETCH(int, position);
        QFETCH(bool, glyph);
        BookFixture::showText(m_view, cr(QStringLiteral("abc|dWf|gil")));
        const QRect cell = m_view->positionRect(position);
        QVERIFY(!cell.isEmpty());
        // A glyph's width is the distance from its left edge to the next position's left edge.
        const int width = glyph ? m_view->positionRect(position + 1).left() - cell.left()
                                : m_view->fontMetrics().horizontalAdvance(u' ');
        // Guards against positionRect giving a caret-thin box instead of a glyph's.
        QVERIFY2(width > 1, "a glyph, not a caret");
        // positionRect is in viewport coordinates, while the interface answers in global ones.
        const QRect box(m_view->viewport()->mapToGlobal(cell.topLeft()), QSize(width, cell.height()));
        QCOMPARE(textOf()->characterRect(position), box);
        // Any point of the box is the character's, its right half too.
        QCOMPARE(textOf()->offsetAtPoint(box.center()), position);
        QCOMPARE(textOf()->offsetAtPoint(QPoint(box.right(), box.center().y())), position);
        QCOMPARE(textOf()->offsetAtPoint(QPoint(box.left(), box.top())), position);
    }

    // QRect::right() is left + width - 1, so right() + 1 of the i must equal the left of the W.
    void wideLetterIsWiderThanNarrowOne()
    {
        BookFixture::showText(m_view, cr(QStringLiteral("iW")));
        QVERIFY(textOf()->characterRect(1).width() > textOf()->characterRect(0).width());
        // The two boxes meet: each ends where the next begins.
        QCOMPARE(textOf()->characterRect(0).right() + 1, textOf()->characterRect(1).left());
    }

    void offScreenHasNoPlace()
    {
        BookFixture::showText(m_view, manyLines(2000));
        QVERIFY(textOf()->characterRect(1800 * 10).isEmpty());
        QVERIFY(textOf()->characterRect(-1).isEmpty());
        QVERIFY(textOf()->characterRect(textOf()->characterCount() + 1).isEmpty());
        const QWidget *viewport = m_view->viewport();
        QCOMPARE(textOf()->offsetAtPoint(viewport->mapToGlobal(QPoint(-3, 5))), -1);
        QCOMPARE(textOf()->offsetAtPoint(viewport->mapToGlobal(QPoint(5, viewport->height() + 3))), -1);
    }

    // scrollToSubstring brings both ends of 12000 to 12004 on screen without moving the caret,
    // unlike setCursorPosition.
    void scrollsASubstringIntoView()
    {
        BookFixture::showText(m_view, manyLines(2000));
        const int start = 1200 * 10;
        QVERIFY(textOf()->characterRect(start).isEmpty());
        textOf()->scrollToSubstring(start, start + 4);
        QVERIFY(!textOf()->characterRect(start).isEmpty());
        QVERIFY(!textOf()->characterRect(start + 4).isEmpty());
        QCOMPARE(m_view->caretPosition(), 0);
    }

    // The text has no formatting, so any offset inside it, its end, -1 (the end) and -2 (the
    // caret) all get one run, 0 to 11, with no attributes. Offset 12 is past the end and gets -1,
    // -1.
    void attributesAreOneRun_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("inside") << 4 << 0 << 11;
        QTest::newRow("the end") << 11 << 0 << 11;
        QTest::newRow("-1 for the end") << -1 << 0 << 11;
        QTest::newRow("-2 for the caret") << -2 << 0 << 11;
        QTest::newRow("past the end: none") << 12 << -1 << -1;
    }
    void attributesAreOneRun()
    {
        QFETCH(int, offset);
        QFETCH(int, start);
        QFETCH(int, end);
        BookFixture::showText(m_view, cr(QStringLiteral("abc|def|ghi")));
        int gotStart = -9;
        int gotEnd = -9;
        QCOMPARE(textOf()->attributes(offset, &gotStart, &gotEnd), QString());
        QCOMPARE(gotStart, start);
        QCOMPARE(gotEnd, end);
    }

    // Offsets in "Hello, brave world": the comma is 5, "brave" runs 7 to 12, the space is 12 and
    // "world" runs 13 to 18. A word boundary gives words, the spaces and the punctuation between
    // them as pieces, so the piece before "brave" is ", ".
    void textByBoundary_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("side"); // -1 before, 0 at, 1 after
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");

        const QString hello = QStringLiteral("Hello, brave world");
        const int word = QAccessible::WordBoundary;
        QTest::newRow("word at a letter inside it") << hello << 0 << 8 << word << 0 << "brave" << 7 << 12;
        QTest::newRow("word at its first letter") << hello << 0 << 7 << word << 0 << "brave" << 7 << 12;
        QTest::newRow("word at the space after it is the space")
            << hello << 0 << 12 << word << 0 << " " << 12 << 13;
        QTest::newRow("word before a word is what separates them")
            << hello << 0 << 8 << word << -1 << ", " << 5 << 7;
        QTest::newRow("word after a word is the space after it")
            << hello << 0 << 8 << word << 1 << " " << 12 << 13;
        QTest::newRow("word after the space is the next word")
            << hello << 0 << 12 << word << 1 << "world" << 13 << 18;
        QTest::newRow("word before the first: none") << hello << 0 << 2 << word << -1 << "" << -1 << -1;
        QTest::newRow("word after the last: none") << hello << 0 << 15 << word << 1 << "" << -1 << -1;
        QTest::newRow("word at the text's end is the last word")
            << hello << 0 << 18 << word << 0 << "world" << 13 << 18;
        QTest::newRow("word across a line break")
            << QStringLiteral("one|two") << 0 << 5 << word << 0 << "two" << 4 << 7;
        QTest::newRow("-1 stands for the end") << hello << 0 << -1 << word << 0 << "world" << 13 << 18;
        QTest::newRow("-2 stands for the caret") << hello << 9 << -2 << word << 0 << "brave" << 7 << 12;
        QTest::newRow("past the end: none") << hello << 0 << 19 << word << 0 << "" << -1 << -1;
        QTest::newRow("before the start: none") << hello << 0 << -3 << word << 0 << "" << -1 << -1;
        QTest::newRow("empty text: none") << QString() << 0 << 0 << word << 0 << "" << -1 << -1;

        // The a's run from 2 to 5002, so a lookup that sees only part of the text around offset
        // 2500 must still return the word whole, with its spaces at 1 and 5002.
        const QString longWord =
            QStringLiteral("x ") + QString(5000, QLatin1Char('a')) + QStringLiteral(" y");
        QTest::newRow("a word longer than the first piece copied is whole")
            << longWord << 0 << 2500 << word << 0 << QString(5000, QLatin1Char('a')) << 2 << 5002;
        QTest::newRow("the space before a long word") << longWord << 0 << 2500 << word << -1 << " " << 1 << 2;
        QTest::newRow("the space after a long word")
            << longWord << 0 << 2500 << word << 1 << " " << 5002 << 5003;

        // Characters are whole code points, so the emoji in "a\U0001F600b" spans 1 to 3 and the b
        // after it is 3 to 4. At the end there is no character, but the one before it is the last.
        const int character = QAccessible::CharBoundary;
        QTest::newRow("char at") << hello << 0 << 7 << character << 0 << "b" << 7 << 8;
        QTest::newRow("char before") << hello << 0 << 7 << character << -1 << " " << 6 << 7;
        QTest::newRow("char after") << hello << 0 << 7 << character << 1 << "r" << 8 << 9;
        QTest::newRow("char at the end: none") << hello << 0 << 18 << character << 0 << "" << -1 << -1;
        QTest::newRow("char before the end is the last")
            << hello << 0 << 18 << character << -1 << "d" << 17 << 18;
        QTest::newRow("char before the first: none") << hello << 0 << 0 << character << -1 << "" << -1 << -1;
        QTest::newRow("char keeps a surrogate pair whole")
            << QStringLiteral("a\U0001F600b") << 0 << 1 << character << 0 << QStringLiteral("\U0001F600") << 1
            << 3;
        QTest::newRow("char after a surrogate pair")
            << QStringLiteral("a\U0001F600b") << 0 << 1 << character << 1 << "b" << 3 << 4;
        QTest::newRow("char at a line break is a newline")
            << QStringLiteral("ab|c") << 0 << 2 << character << 0 << "|" << 2 << 3;

        // A line includes the break that ends it, so in "abc|def|ghi" offset 5 gives "def|" from 4
        // to 8, and the break at 3 belongs to "abc|". After a final break, the end is an empty
        // line at 4, 4.
        const QString lines = QStringLiteral("abc|def|ghi");
        const int line = QAccessible::LineBoundary;
        QTest::newRow("line at, with its break") << lines << 0 << 5 << line << 0 << "def|" << 4 << 8;
        QTest::newRow("line at a break is the line it ends")
            << lines << 0 << 3 << line << 0 << "abc|" << 0 << 4;
        QTest::newRow("line at the last line has no break")
            << lines << 0 << 9 << line << 0 << "ghi" << 8 << 11;
        QTest::newRow("line at the end") << lines << 0 << 11 << line << 0 << "ghi" << 8 << 11;
        QTest::newRow("line at the end after a final break is empty")
            << QStringLiteral("abc|") << 0 << 4 << line << 0 << "" << 4 << 4;
        QTest::newRow("line before") << lines << 0 << 5 << line << -1 << "abc|" << 0 << 4;
        QTest::newRow("line before the first: none") << lines << 0 << 1 << line << -1 << "" << -1 << -1;
        QTest::newRow("line after") << lines << 0 << 5 << line << 1 << "ghi" << 8 << 11;
        QTest::newRow("line after the last: none") << lines << 0 << 9 << line << 1 << "" << -1 << -1;
        QTest::newRow("an empty line") << QStringLiteral("a||b") << 0 << 2 << line << 0 << "|" << 2 << 3;
        QTest::newRow("a paragraph is a line")
            << lines << 0 << 5 << int(QAccessible::ParagraphBoundary) << 0 << "def|" << 4 << 8;

        // A sentence takes the spaces after its full stop: "Three four. " runs 9 to 21. A single
        // line break does not end a sentence, while a blank line does, so in "Title||It was"
        // offset 8 gives "It was" from 7 to 13.
        const QString sentences = QStringLiteral("One two. Three four. Five.");
        const int sentence = QAccessible::SentenceBoundary;
        QTest::newRow("sentence at") << sentences << 0 << 11 << sentence << 0 << "Three four. " << 9 << 21;
        QTest::newRow("sentence before") << sentences << 0 << 11 << sentence << -1 << "One two. " << 0 << 9;
        QTest::newRow("sentence after") << sentences << 0 << 11 << sentence << 1 << "Five." << 21 << 26;
        QTest::newRow("a sentence runs on over a line break")
            << QStringLiteral("It was|late. Then") << 0 << 2 << sentence << 0 << "It was|late. " << 0 << 13;
        QTest::newRow("a blank line ends a sentence")
            << QStringLiteral("Title||It was") << 0 << 8 << sentence << 0 << "It was" << 7 << 13;

        // NoBoundary makes the whole text one piece, with nothing before it or after it.
        const int none = QAccessible::NoBoundary;
        QTest::newRow("no boundary is all of the text")
            << QStringLiteral("ab|c") << 0 << 1 << none << 0 << "ab|c" << 0 << 4;
        QTest::newRow("nothing before all of the text")
            << QStringLiteral("ab|c") << 0 << 1 << none << -1 << "" << -1 << -1;
        QTest::newRow("nothing after all of the text")
            << QStringLiteral("ab|c") << 0 << 1 << none << 1 << "" << -1 << -1;
    }
    // setSelection(caret, caret) places the caret for the -2 rows. The outputs start at -9, so one
    // left unset shows up as a mismatch.
    void textByBoundary()
    {
        QFETCH(QString, book);
        QFETCH(int, caret);
        QFETCH(int, offset);
        QFETCH(int, type);
        QFETCH(int, side);
        QFETCH(QString, expected);
        QFETCH(int, start);
        QFETCH(int, end);
        BookFixture::showText(m_view, cr(book));
        m_view->setSelection(caret, caret);
        int gotStart = -9;
        int gotEnd = -9;
        QString got;
        if (side < 0)
            got = textOf()->textBeforeOffset(offset, boundary(type), &gotStart, &gotEnd);
        else if (side == 0)
            got = textOf()->textAtOffset(offset, boundary(type), &gotStart, &gotEnd);
        else
            got = textOf()->textAfterOffset(offset, boundary(type), &gotStart, &gotEnd);
        QCOMPARE(got, lf(expected));
        QCOMPARE(gotStart, start);
        QCOMPARE(gotEnd, end);
    }

    // Every caret move in a book of megabytes asks for a word, a line or a sentence; each must cost
    // what the neighbourhood costs. Copying the book for each would take tens of seconds here.
    void aLineIsWhatTheScreenShowsAndAParagraphTheLogicalLine()
    {
        // One logical line that the 400-pixel view wraps onto several screen lines.
        QStringList words;
        // word00 to word59 joined by spaces make 419 characters on one logical line, which the
        // 400-pixel view wraps. screenLineAt(0) gives the first screen line as a start and end
        // pair.
        for (int i = 0; i < 60; ++i)
            words << QStringLiteral("word%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString text = words.join(QLatin1Char(' ')) + cr(QStringLiteral("|next"));
        BookFixture::showText(m_view, text);
        const auto [first, second] = m_view->screenLineAt(0);
        QCOMPARE(first, 0);
        QVERIFY(second > 0 && second < text.indexOf(QChar(13)));
        int start = -1;
        int end = -1;
        // Line boundaries follow the screen: offset 2 gives text up to second, the next line
        // starts at second, and the line before second + 1 is 0 to second.
        QCOMPARE(textOf()->textAtOffset(2, QAccessible::LineBoundary, &start, &end), text.left(second));
        QCOMPARE(start, 0);
        QCOMPARE(end, second);
        textOf()->textAfterOffset(2, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, second);
        QCOMPARE(m_view->screenLineAt(second).first, second);
        textOf()->textBeforeOffset(second + 1, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, second);
        // A paragraph is the whole logical line through its break, handed out as a line feed.
        QCOMPARE(textOf()->textAtOffset(2, QAccessible::ParagraphBoundary, &start, &end),
                 text.left(text.indexOf(QChar(13)) + 1).replace(QChar(13), QChar(10)));
    }

    void largeBookAnswersFromTheNeighbourhood()
    {
        const QString pattern = QStringLiteral("Line %1 alpha beta. Gamma delta epsilon.|");
        // With six digits the line is 45 characters. The "%1" in the pattern becomes six digits, 4
        // more than its two.
        const int lineLength = int(pattern.arg(0, 6, 10, QLatin1Char('0')).size());
        // 2 * 1024 * 1024 / 45 gives 46603 lines, 2097135 characters in all.
        const int lineCount = 2 * 1024 * 1024 / lineLength;
        QString book;
        book.reserve(qsizetype(lineCount) * lineLength);
        for (int i = 0; i < lineCount; ++i)
            book += pattern.arg(i, 6, 10, QLatin1Char('0'));
        BookFixture::showText(m_view, cr(book));
        QCOMPARE(textOf()->characterCount(), lineCount * lineLength);

        const int betaInLine =
            int(pattern.indexOf(QLatin1String("beta"))) + 4; // after "%1" grows to 6 digits
        // In the pattern "delta" is at 26, so in a real line it starts at 30; beta starts at 14 +
        // 4 = 18.
        const int deltaInLine = int(pattern.indexOf(QLatin1String("delta"))) + 4;
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < 300; ++n) {
            const int lineNo = lineCount / 2 + n * 17;
            const int lineStart = lineNo * lineLength;
            const QString number = QStringLiteral("%1").arg(lineNo, 6, 10, QLatin1Char('0'));
            int start = -1;
            int end = -1;
            QCOMPARE(
                textOf()->textAtOffset(lineStart + betaInLine + 1, QAccessible::WordBoundary, &start, &end),
                QStringLiteral("beta"));
            QCOMPARE(start, lineStart + betaInLine);
            QCOMPARE(textOf()->textAtOffset(lineStart + 3, QAccessible::LineBoundary, &start, &end),
                     lf(pattern.arg(number)));
            QCOMPARE(start, lineStart);
            QCOMPARE(end, lineStart + lineLength);
            QCOMPARE(
                textOf()->textAtOffset(lineStart + betaInLine, QAccessible::SentenceBoundary, &start, &end),
                QStringLiteral("Line %1 alpha beta. ").arg(number));
            // The sentence ending at the line's full stop also takes the line's break, handed out
            // as a line feed.
            QCOMPARE(
                textOf()->textAtOffset(lineStart + deltaInLine, QAccessible::SentenceBoundary, &start, &end),
                QStringLiteral("Gamma delta epsilon.\n"));
            QCOMPARE(
                textOf()->textAfterOffset(lineStart + deltaInLine, QAccessible::CharBoundary, &start, &end),
                QStringLiteral("e"));
        }
        // 300 rounds of five lookups must finish under five seconds together.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    }

    // Steps the reading chain and the program take in one go: "caret N" puts the caret at N,
    // "select A-B" selects from A to B, "probe F-L" reads the characters F to L (CharsAt).
    void burstsAreToldOnceSettled_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("caretEvents");
        QTest::addColumn<int>("selectionEvents");
        // probe stands for CharsAt reads, which move nothing and so tell nothing. Where a burst of
        // moves ends in one caret and one selection, one event of each is sent; where it ends
        // where it began, none is.
        QTest::newRow("probes with nothing selected tell nothing")
            << QStringLiteral("probe 0-3;probe 4-7;probe 8-11;probe 2-5;probe 6-9;probe 10-13;probe 1-4;"
                              "probe 5-8;probe 9-12;probe 3-6")
            << 0 << 0;
        QTest::newRow("a spoken piece: caret, probes, piece selected")
            << QStringLiteral("caret 20;probe 22-25;probe 26-29;probe 30-33;probe 34-37;probe 38-41;"
                              "select 20-44")
            << 1 << 1;
        QTest::newRow("the next piece after a selected one")
            << QStringLiteral("select 0-19;caret 20;probe 22-25;probe 30-33;select 20-44") << 1 << 1;
        QTest::newRow("a heading piece selected twice")
            << QStringLiteral("caret 20;select 20-44;select 20-30") << 1 << 1;
        // The caret starts at 0 with nothing selected, so the final "caret 0" ends where the burst
        // began.
        QTest::newRow("moves that end where they began tell nothing")
            << QStringLiteral("caret 20;caret 31;select 3-9;caret 0") << 0 << 0;
        QTest::newRow("caret moves with nothing selected change no selection")
            << QStringLiteral("caret 5;caret 9;caret 14") << 1 << 0;
    }
    void burstsAreToldOnceSettled()
    {
        QFETCH(QString, steps);
        QFETCH(int, caretEvents);
        QFETCH(int, selectionEvents);
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        BookFixture::showText(m_view, cr(QStringLiteral("A first sentence. A second one, longer.|"
                                                        "||And a third, in a paragraph of its own.")));
        settle();
        sentEvents.clear();
        // Steps are split on ';', then on ' '. parts.value(1) gives an empty string for a missing
        // part, and range[1] is only read for select.
        for (const QString &step : steps.split(u';')) {
            const QStringList parts = step.split(u' ');
            const QStringList range = parts.value(1).split(u'-');
            if (parts[0] == QLatin1String("caret"))
                m_view->setSelStart(range[0].toInt());
            else if (parts[0] == QLatin1String("select"))
                m_view->setSelection(range[0].toInt(), range[1].toInt());
            else if (parts[0] == QLatin1String("probe"))
                m_view->CharsAt(range[0].toInt(), range[1].toInt());
            else
                QFAIL(qPrintable(step));
        }
        // Nothing is sent while the steps run; the news waits for the event loop.
        QCOMPARE(int(sentEvents.size()), 0);
        settle();
        const auto moves = viewEvents(QAccessible::TextCaretMoved);
        const auto selections = viewEvents(QAccessible::TextSelectionChanged);
        QCOMPARE(int(moves.size()), caretEvents);
        QCOMPARE(int(selections.size()), selectionEvents);
        // The events sent describe the final state, so positions passed through during the burst
        // are not told.
        if (!moves.empty())
            QCOMPARE(moves.back().cursor, m_view->caretPosition());
        if (!selections.empty()) {
            QCOMPARE(selections.back().selectionStart, m_view->selStart());
            QCOMPARE(selections.back().selectionEnd, m_view->selStart() + m_view->selLength());
        }
    }

    // Showing a new book sends one TextUpdated that carries no text, then one caret move to 0.
    void replacingTheTextIsAnnouncedWithoutIt()
    {
        if (!m_eventsReach)
            QSKIP("accessibility cannot be switched on here; events are not seen");
        BookFixture::showText(m_view, QStringLiteral("the first book"));
        m_view->setSelection(5, 5);
        settle();
        sentEvents.clear();
        BookFixture::showText(m_view, QStringLiteral("a second book, whose text no event carries"));
        settle();
        const auto updates = viewEvents(QAccessible::TextUpdated);
        QCOMPARE(int(updates.size()), 1);
        QCOMPARE(updates.back().textCarried, qsizetype(0));
        const auto moves = viewEvents(QAccessible::TextCaretMoved);
        QCOMPARE(int(moves.size()), 1);
        QCOMPARE(moves.back().cursor, 0);
        // The caret news comes after the text's, so a reader asks the new text where the caret is.
        const auto isUpdate = [this](const SentEvent &e) {
            return e.object == m_view && e.type == QAccessible::TextUpdated;
        };
        const auto isMove = [this](const SentEvent &e) {
            return e.object == m_view && e.type == QAccessible::TextCaretMoved;
        };
        // Both find_if calls find an event, since one update and one move were counted above, so
        // comparing their positions gives the order they were sent in.
        QVERIFY(std::find_if(sentEvents.begin(), sentEvents.end(), isUpdate) <
                std::find_if(sentEvents.begin(), sentEvents.end(), isMove));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMemoAccessible)
#include "tst_memoaccessible.moc"
