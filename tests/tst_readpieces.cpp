// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeCharacter.h"
#include "tests/support/MainFormFixture.h"

#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "speech/SpeechPiece.h"
#include "tests/support/BookFixture.h"
#include "tests/support/BookTextReference.h"
#include "tests/support/EveryForm.h"

#include <QDir>

#include <QTest>

// ReadNextPiece on a headless main window: what it selects, what it hands to the character and
// where it says the next piece starts.
class TestReadPieces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void piece_data();
    void piece();
    void pieceOfABookInACodePage_data();
    void pieceOfABookInACodePage();
    void readingGoesOnPieceByPiece();
    void bookWithoutBlankLinesReadsSentenceBySentence();
    void failedSpeakKeepsSelectionAndRequest_data();
    void failedSpeakKeepsSelectionAndRequest();

private:
    void setText(const QString &text, qint32 caret);
    void checkPiece();

    std::unique_ptr<MainFormFixture> m_fixture;
    CharacterScript m_script;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<FakeCharacter> m_character;
};

// One fixture serves every test function; a failed QVERIFY here stops the whole test case, so no
// test runs on a fixture that is not valid.
void TestReadPieces::initTestCase()
{
    m_fixture = std::make_unique<MainFormFixture>();
    QVERIFY(m_fixture->isValid());
}

void TestReadPieces::cleanupTestCase()
{
    m_fixture.reset();
}

// Runs before each test function and before each data row, so every row starts with a new form, a
// fresh script and a new fake character set on the form under an empty name.
void TestReadPieces::init()
{
    m_form = std::make_unique<TMainForm>();
    m_script = CharacterScript();
    m_character = std::make_unique<FakeCharacter>(m_script);
    m_form->characterControl().setCharacter(QString(), m_character.get());
}

// Releases the character before the form. Then it drains the fixture's collected errors; a test
// that makes a step fail must take its message itself, or this comparison fails.
void TestReadPieces::cleanup()
{
    m_character.reset();
    m_form.reset();
    // No step of a reading may fail unless the test makes it fail, and then takes the message.
    QCOMPARE(m_fixture->takeErrors(), QStringList());
}

// Puts the text into the memo and moves the caret. Checking selStart confirms the caret really
// landed where the row says, including at the very end of the text.
void TestReadPieces::setText(const QString &text, qint32 caret)
{
    BookFixture::showText(m_form->lexoraMemo(), text);
    m_form->lexoraMemo()->setSelStart(caret);
    QCOMPARE(m_form->lexoraMemo()->selStart(), caret);
}

// In these rows \r is a line break and \r\r a blank line. The speech is the speed tag, then the
// piece with breaks turned into spaces, Latin letters lowered unless it is a heading. A
// nextReadPos of 0 means the next piece starts again from the top of the text.
void TestReadPieces::piece_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("caret");
    QTest::addColumn<qint32>("speed");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("speech");
    QTest::addColumn<qint32>("nextReadPos");

    const QString afterSentence = QStringLiteral("It was Mr. Smith who came.\r\rThen he left.");
    // Trace: in "It was Mr. Smith who came" the final period is at index 25, so the piece stops
    // just before it and nextReadPos is 26, one past the period, which is therefore never spoken
    // twice.
    QTest::newRow("period after Mr passed over, piece ends before the final period")
        << afterSentence << 0 << 140 << "It was Mr. Smith who came"
        << "\\spd=140\\it was mr. smith who came" << 26;
    QTest::newRow("Mrs and Miss passed over")
        << "Mrs. Day met Miss. Ray. Then.\r\r" << 0 << 140 << "Mrs. Day met Miss. Ray"
        << "\\spd=140\\mrs. day met miss. ray" << 23;
    QTest::newRow("period after Dr ends the piece") << "Dr. Watson came.\r\r" << 0 << 140 << "Dr"
                                                    << "\\spd=140\\dr" << 3;
    QTest::newRow("period after MR in capitals ends the piece") << "MR. Watson came.\r\r" << 0 << 140 << "MR"
                                                                << "\\spd=140\\mr" << 3;
    QTest::newRow("period after lower-case mr ends the piece") << "mr. Watson came.\r\r" << 0 << 140 << "mr"
                                                               << "\\spd=140\\mr" << 3;
    // The caret at 4 sits on the first break after "One."; the piece keeps both breaks (spoken as
    // two spaces), and nextReadPos 10 is one past the period after "Two" at index 9.
    QTest::newRow("piece after a paragraph end starts with the blank line")
        << "One.\r\rTwo. Three.\r\rEnd." << 4 << 140 << "\r\rTwo"
        << "\\spd=140\\  two" << 10;
    QTest::newRow("paragraph without a period ends at the blank line")
        << "No period here\r\rNext one. Last.\r\r" << 0 << 140 << "No period here"
        << "\\spd=140\\no period here" << 15;
    // Only one break is selected, yet nextReadPos is 4, two past the caret.
    QTest::newRow("run of blank lines gives a piece of line breaks")
        << "A.\r\r\r\rB. C.\r\r" << 2 << 140 << "\r"
        << "\\spd=140\\ " << 4;
    QTest::newRow("no period after the caret: the piece ends at the blank line")
        << "Para one\r\rpara Two" << 0 << 140 << "Para one"
        << "\\spd=140\\para one" << 9;
    QTest::newRow("no blank line after the caret: the piece ends at the period")
        << "First. Second." << 0 << 140 << "First"
        << "\\spd=140\\first" << 6;
    // With no end in sight the piece is the rest of the text and nextReadPos wraps to 0.
    QTest::newRow("neither a period nor a blank line: the rest of the text, then from the start")
        << "Para one\rpara Two" << 0 << 140 << "Para one\rpara Two"
        << "\\spd=140\\para one para two" << 0;
    QTest::newRow("last sentence without a blank line after it: the rest with its line break")
        << "Last one\r" << 0 << 140 << "Last one\r"
        << "\\spd=140\\last one " << 0;
    QTest::newRow("one paragraph per line: the piece is the sentence")
        << "It was late. He left.\rShe stayed. The end.\r" << 0 << 140 << "It was late"
        << "\\spd=140\\it was late" << 12;
    QTest::newRow("one paragraph per line: the next line's sentence starts with its break")
        << "It was late. He left.\rShe stayed. The end.\r" << 21 << 140 << "\rShe stayed"
        << "\\spd=140\\ she stayed" << 33;
    QTest::newRow("a blank line before the period still ends the piece first")
        << "Title\r\rIt was late." << 0 << 140 << "Title"
        << "\\spd=140\\title" << 6;
    QTest::newRow("caret at the end: empty piece, bare speed tag") << "Done." << 5 << 140 << ""
                                                                   << "\\spd=140\\" << 0;
    QTest::newRow("empty text: empty piece, bare speed tag") << "" << 0 << 140 << ""
                                                             << "\\spd=140\\" << 0;
    // "CHAPTER XIV" fills indices 0 to 10 and its line break is at 11, so the next piece starts at
    // 12 and the numeral is spoken as 14.
    QTest::newRow("heading at the caret spoken with its number, next piece after its line")
        << "CHAPTER XIV\rIt began. Then.\r\r" << 0 << 140 << "CHAPTER XIV"
        << "\\spd=140\\Chapter 14" << 12;
    QTest::newRow("heading one line break after the caret still spoken with its number")
        << "\rCHAPTER XIV\rIt began. Then.\r\r" << 0 << 140 << "\rCHAPTER XIV"
        << "\\spd=140\\Chapter 14" << 13;
    QTest::newRow("heading two line breaks after the caret: Chapter 0, the numeral follows")
        << "\r\rCHAPTER XIV\rIt began. Then.\r\r" << 0 << 140 << "\r\rCHAPTER"
        << "\\spd=140\\Chapter 0" << 10;
    QTest::newRow("heading at the end of the text runs to the end")
        << "CHAPTER XIV" << 0 << 140 << "CHAPTER XIV"
        << "\\spd=140\\Chapter 14" << 0;
    QTest::newRow("arabic chapter number spoken as Chapter 0")
        << "Chapter 3 begins here. More.\r\r" << 0 << 140 << "Chapter 3"
        << "\\spd=140\\Chapter 0" << 10;
    QTest::newRow("word Chapter inside a piece: offsets count from the caret")
        << "He read Chapter IV aloud. Done.\r\r" << 0 << 140 << "He read Chapter"
        << "\\spd=140\\Chapter 100" << 16;
    QTest::newRow("lower-case chapter is no heading") << "chapter iv. Then.\r\r" << 0 << 140 << "chapter iv"
                                                      << "\\spd=140\\chapter iv" << 11;
    // Unlike the Latin rows, the expected speech keeps the capital letter of the Cyrillic text.
    QTest::newRow("Cyrillic piece handed over with its own letters")
        << QStringLiteral("Глава первая. Было утро.\r\r") << 0 << 140 << QStringLiteral("Глава первая")
        << QStringLiteral("\\spd=140\\Глава первая") << 13;
    QTest::newRow("speed 250 in the tag") << "Hi. There.\r\r" << 0 << 250 << "Hi"
                                          << "\\spd=250\\hi" << 3;
}

// The text goes into the memo as a QString; checkPiece then reads the piece and checks every
// result.
void TestReadPieces::piece()
{
    QFETCH(QString, text);
    QFETCH(qint32, caret);
    setText(text, caret);
    checkPiece();
}

// The same pieces of a book held in the bytes of a code page (Windows-1251 for all of them, ASCII
// included), as a Russian book is.
void TestReadPieces::pieceOfABookInACodePage_data()
{
    // The same rows as piece, so text stored as code-page bytes must give exactly the same pieces
    // as text stored as a QString.
    piece_data();
}

// The row fails if no code page can hold its text, and the store must report a code page, which
// proves the memo really holds bytes.
void TestReadPieces::pieceOfABookInACodePage()
{
    QFETCH(QString, text);
    QFETCH(qint32, caret);
    const std::shared_ptr<const CodePage> page = EveryForm::pageFor(text);
    QVERIFY(page);
    BookFixture::showText(m_form->lexoraMemo(), text, page);
    QVERIFY(m_form->lexoraMemo()->store().codePage());
    m_form->lexoraMemo()->setSelStart(caret);
    QCOMPARE(m_form->lexoraMemo()->selStart(), caret);
    checkPiece();
}

// ReadNextPiece selects from the caret onward, so selStart must stay at the caret. The character
// must get exactly one speak with an empty URL, and the chain must keep the request that call
// returned.
void TestReadPieces::checkPiece()
{
    QFETCH(qint32, caret);
    QFETCH(qint32, speed);
    QFETCH(QString, selected);
    QFETCH(QString, speech);
    QFETCH(qint32, nextReadPos);

    // The speed has to be set before the piece is read, because it is written into the tag of that
    // piece.
    m_form->readingChain().setSpeechSpeed(speed);
    m_form->ReadNextPiece();

    TLexoraMemo *memo = m_form->lexoraMemo();
    QCOMPARE(memo->selStart(), caret);
    QCOMPARE(memo->selText(), selected);
    QCOMPARE(m_form->readingChain().NextReadPos(), nextReadPos);
    QCOMPARE(m_character->spoken, QStringList{speech});
    QCOMPARE(m_character->urls, QStringList{QString()});
    // The balloon shows the piece as the book has it, capitals and all.
    QCOMPARE(m_character->shown, QStringList{ReplaceCRBySpace(selected)});
    QVERIFY(m_form->readingChain().SpeakRequest());
    QCOMPARE(m_form->readingChain().SpeakRequest(), m_character->lastRequest);
}

void TestReadPieces::readingGoesOnPieceByPiece()
{
    // The chain as the character's request-complete drives it: caret to NextReadPos, next piece.
    setText(QStringLiteral("Hello there. Mr. Brown came.\r\rCHAPTER II\rThe end.\r\r"), 0);
    TLexoraMemo *memo = m_form->lexoraMemo();
    // The pieces work on the view's store; copying the text again per piece would make every piece
    // cost as much as the whole book.
    const char *stored = memo->chars().latin1().data();
    // Six reads over a text of five pieces: the fifth, the trailing blank line, wraps nextReadPos
    // to 0, so the sixth starts again with "hello there".
    for (int i = 0; i < 6; ++i) {
        m_form->ReadNextPiece();
        memo->setSelStart(m_form->readingChain().NextReadPos());
    }
    // Pointers are compared, not contents: the same address means the store's buffer was neither
    // copied nor rebuilt.
    QCOMPARE(memo->chars().latin1().data(), stored);
    const QStringList expected = {
        QStringLiteral("\\spd=140\\hello there"), QStringLiteral("\\spd=140\\ mr. brown came"),
        QStringLiteral("\\spd=140\\Chapter 0"),   QStringLiteral("\\spd=140\\ii the end"),
        QStringLiteral("\\spd=140\\  "),          QStringLiteral("\\spd=140\\hello there")};
    QCOMPARE(m_character->spoken, expected);
}

void TestReadPieces::bookWithoutBlankLinesReadsSentenceBySentence()
{
    // A real book written the way most books from elsewhere are: one paragraph per line, no blank
    // lines. Every piece must still be one sentence, never the rest of the book.
    const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
    // The test needs the shared books; without LEXORA_BOOKS or alice.txt it is skipped rather than
    // failed.
    if (dir.isEmpty() || !QDir(dir).exists(QStringLiteral("alice.txt")))
        QSKIP("the shared books are not here");
    QString alice = BookTextReference::readFile(QDir(dir).filePath(QStringLiteral("alice.txt")));
    QVERIFY(BookTextReference::cutHeader(alice));
    // Each paragraph becomes a single line, its inner breaks turned into spaces, and the lines are
    // joined by one CR each, so the book has no blank line at all.
    QStringList paragraphs = alice.split(QStringLiteral("\r\r"), Qt::SkipEmptyParts);
    for (QString &paragraph : paragraphs)
        paragraph = paragraph.trimmed().replace(QChar(13), QChar(32));
    const QString book = paragraphs.join(QChar(13));
    QVERIFY(!book.contains(QStringLiteral("\r\r")));
    setText(book, 0);

    TLexoraMemo *memo = m_form->lexoraMemo();
    qint32 caret = 0;
    for (int i = 0; i < 200; ++i) {
        m_form->ReadNextPiece();
        const QString piece = memo->selText();
        const qint32 next = m_form->readingChain().NextReadPos();
        // Every read must move forward; a piece that ran to the end would wrap to 0 and fail here.
        QVERIFY2(next > caret, qPrintable(piece));
        // A heading is spoken by its own rule; every other piece is one sentence up to its period,
        // which the next piece does not repeat.
        if (!m_character->spoken.last().startsWith(QStringLiteral("\\spd=140\\Chapter "))) {
            QCOMPARE(book.at(next - 1), QLatin1Char('.'));
            // The piece starts at the caret and only its period lies between its end and next: a
            // 10-letter sentence read from caret 0 gives next 11.
            QCOMPARE(next - caret, piece.size() + 1);
            QString rest = piece;
            // These abbreviations are passed over inside a piece, so they are removed before
            // looking for any other period.
            for (const char *abbreviation : {"Mrs.", "Miss.", "Mr."})
                rest.remove(QLatin1String(abbreviation));
            QVERIFY2(!rest.contains(QLatin1Char('.')), qPrintable(piece));
        }
        memo->setSelStart(next);
        caret = next;
    }
    // Every one of the 200 reads reached the character.
    QCOMPARE(m_character->spoken.size(), 200);
}

// When speaking fails, the expected message is the script's failure text with a period added.
void TestReadPieces::failedSpeakKeepsSelectionAndRequest_data()
{
    QTest::addColumn<bool>("characterLoaded");
    QTest::addColumn<QString>("message");

    QTest::newRow("no character loaded")
        << false << "No speaking character is loaded. Choose one with Agent > Select Agent.";
    QTest::newRow("the character's speak call fails") << true << "No speech engine.";
}

void TestReadPieces::failedSpeakKeepsSelectionAndRequest()
{
    QFETCH(bool, characterLoaded);
    QFETCH(QString, message);

    // Either the fake character's Speak call is made to fail, or no character is set at all.
    if (characterLoaded) {
        m_script.failing = QStringList{QStringLiteral("Speak")};
        m_script.failure = QStringLiteral("No speech engine");
    } else {
        m_form->characterControl().setCharacter(QString(), nullptr);
    }
    // A request of its own is set first, so the test can see that a failed read does not replace
    // it.
    const AgentRequestPtr previous = std::make_shared<AgentRequest>();
    m_form->readingChain().setSpeakRequest(previous);
    setText(QStringLiteral("Hi. There.\r\r"), 0);

    // ErrorBoundary::run returns false when the call fails, and the message reaches the fixture,
    // where the next line takes it so that cleanup finds none.
    const bool succeeded = ErrorBoundary::run(m_form.get(), [this] { m_form->ReadNextPiece(); });

    QVERIFY(!succeeded);
    QCOMPARE(m_fixture->takeErrors(), QStringList{message});
    // The piece was selected and nextReadPos set before speaking failed; both stay as they were,
    // and the earlier request is kept.
    QCOMPARE(m_form->lexoraMemo()->selStart(), 0);
    QCOMPARE(m_form->lexoraMemo()->selText(), QStringLiteral("Hi"));
    QCOMPARE(m_form->readingChain().NextReadPos(), 3);
    QCOMPARE(m_form->readingChain().SpeakRequest(), previous);
}

QTEST_MAIN(TestReadPieces)
#include "tst_readpieces.moc"
