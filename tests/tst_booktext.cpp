// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding, header cut, search and bookmark file names of a book's text, in the UTF-16 form and in
// the one byte a character a store keeps a book in when it fits.
#include "tests/support/EveryForm.h"

#include "book/BookText.h"
#include "book/TextStore.h"
#include "common/CodePage.h"
#include "common/LexoraError.h"
#include "tests/support/BookTextReference.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {
// The first bytes of a 64-bit program and of a PNG image, as found at the start of such files.
const QByteArray ElfHeader("\x7f"
                           "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0",
                           24);
// Both headers pass their lengths explicitly because they hold NUL bytes, at which a plain C
// string would end.
const QByteArray PngHeader("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29);

// Lets rows write each line break as '|'; decoded book text has CR (13) as its one line break, so
// cr("a|b") is "a", CR, "b".
QString cr(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(13));
}

// The stores a text may be held in, as the header cut meets them.
QList<std::pair<const char *, TextStore>> storesOf(const QString &text)
{
    // Any text can be held as UTF-16, so that store is always the first.
    QList<std::pair<const char *, TextStore>> stores{{"UTF-16", TextStore::fromUtf16(text)}};
    // A one-byte Latin-1 store is only added when every character fits it.
    if (EveryForm::fitsLatin1(text))
        stores.append({"one byte a character", TextStore::fromLatin1(text.toLatin1())});
    // A third store is added only when EveryForm finds a code page for the text; a null page skips
    // it.
    if (std::shared_ptr<const CodePage> page = EveryForm::pageFor(text))
        stores.append(
            {"one byte a character through a code page", TextStore::fromBytes(page->bytesOf(text), page)});
    return stores;
}

// The line index a store should have for its text, worked out the plain way; the line of every
// position is asked only when everyPosition says so (a whole book would take long).
void verifyLineIndex(const TextStore &store, bool everyPosition = true)
{
    // Splitting on CR gives one more line than there are breaks, so an empty text counts as one
    // empty line.
    const QString text = store.chars().toString();
    const QStringList lines = text.split(QChar(13));
    QCOMPARE(store.lineCount(), lines.size());
    qsizetype start = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        QCOMPARE(store.lineStart(line), start);
        // A line's end is the position of its CR (or the text's end), not past it.
        QCOMPARE(store.lineEnd(line), start + lines.at(line).size());
        QCOMPARE(store.lineAt(start), line);
        for (qsizetype p = start + 1; everyPosition && p <= start + lines.at(line).size(); ++p)
            QCOMPARE(store.lineAt(p), line);
        // The + 1 steps over the CR to the next line's start.
        start += lines.at(line).size() + 1;
    }
    // A position past the text maps to the last line rather than to no line.
    QCOMPARE(store.lineAt(text.size() + 5), lines.size() - 1);
}
} // namespace

class TestBookText : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the file's bytes, the text with its line breaks folded to CR, and the
    // encoding decode() must report.
    void decode_data()
    {
        using Enc = TextEncoding::Encoding;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Enc>("encoding");
        // Fifteen bytes put the CR of "\r\n" on the last byte of the first sixteen-byte block
        // (index 15) and its LF on the first of the next (index 16).
        const QByteArray x15(15, 'x');
        QTest::newRow("CR LF, lone LF and lone CR each give one CR")
            << QByteArray("a\r\nb\nc\rd") << cr(QStringLiteral("a|b|c|d")) << Enc::Utf8;
        // LF then CR is not a pair, so it is two breaks; CR CR LF is a lone CR then a pair, also
        // two.
        QTest::newRow("LF CR is two breaks, CR CR LF is two breaks")
            << QByteArray("a\n\rb\r\r\nc") << cr(QStringLiteral("a||b||c")) << Enc::Utf8;
        QTest::newRow("final break kept") << QByteArray("end\r\n") << cr(QStringLiteral("end|")) << Enc::Utf8;
        QTest::newRow("CR LF split across sixteen-byte blocks is one break")
            << x15 + "\r\ny" << cr(QString(15, QLatin1Char('x')) + QStringLiteral("|y")) << Enc::Utf8;
        QTest::newRow("valid UTF-8 decodes as UTF-8")
            << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9") << Enc::Utf8;
        QTest::newRow("character beyond the basic plane gives a surrogate pair")
            << QByteArray("a\xf0\x9f\x98\x80z") << QStringLiteral("a\U0001F600z") << Enc::Utf8;
        QTest::newRow("paragraph separator is a line break")
            << QByteArray("a\xe2\x80\xa9z") << cr(QStringLiteral("a|z")) << Enc::Utf8;
        QTest::newRow("frame markers become replacement characters")
            << QByteArray("a\xef\xb7\x90\xef\xb7\x91z") << QStringLiteral("a\ufffd\ufffdz") << Enc::Utf8;
        // Only the mark at the very start goes; the same bytes later stay as the character U+FEFF.
        QTest::newRow("byte order mark at the start of UTF-8 is dropped")
            << QByteArray("\xef\xbb\xbf"
                          "ab\xef\xbb\xbf")
            << QStringLiteral("ab\ufeff") << Enc::Utf8;
        QTest::newRow("invalid UTF-8 falls back to Windows-1252")
            << QByteArray("r\x82sum\x82 \x93q\x94 \xe9")
            << QStringLiteral("r\u201asum\u201a \u201cq\u201d \u00e9") << Enc::Windows1252;
        // The whole file takes one encoding: a single invalid byte at the end turns all of it into
        // Windows-1252, so even the leading byte order mark is kept, as three characters.
        QTest::newRow("one invalid byte late makes earlier UTF-8 Windows-1252 too")
            << QByteArray("\xef\xbb\xbf"
                          "caf\xc3\xa9\n") +
                   x15 + "\x93"
            << cr(QStringLiteral("\u00ef\u00bb\u00bfcaf\u00c3\u00a9|") + QString(15, QLatin1Char('x')) +
                  QStringLiteral("\u201c"))
            << Enc::Windows1252;
        QTest::newRow("sequence cut short by the end is Windows-1252")
            << QByteArray("ab\xe2\x80") << QStringLiteral("ab\u00e2\u20ac") << Enc::Windows1252;
        QTest::newRow("encoded surrogate is not UTF-8")
            << QByteArray("\xed\xa0\x80") << QStringLiteral("\u00ed\u00a0\u20ac") << Enc::Windows1252;
        // A NUL becomes exactly one U+FFFD, so the text keeps one character for the byte.
        QTest::newRow("NUL becomes a replacement character, one position")
            << QByteArray("a\0b", 3) << QStringLiteral("a\ufffdb") << Enc::Utf8;
        QTest::newRow("Ctrl-Z at the end is kept")
            << QByteArray("END\r\n\x1a") << cr(QStringLiteral("END|\x1a")) << Enc::Utf8;
        // Empty input gives an empty text and reports UTF-8.
        QTest::newRow("empty") << QByteArray() << QString() << Enc::Utf8;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(TextEncoding::Encoding, encoding);
        // found starts as the encoding the row does not expect, so the check at the end shows
        // decode() wrote it rather than leaving it alone.
        TextEncoding::Encoding found = encoding == TextEncoding::Encoding::Utf8
                                           ? TextEncoding::Encoding::Windows1252
                                           : TextEncoding::Encoding::Utf8;
        QCOMPARE(BookText::decode(bytes, &found), text);
        QCOMPARE(found, encoding);
    }

    // The decoder converts and folds line breaks in one pass; it must give what converting the
    // whole text first and folding its line breaks after gives, at every alignment of the bytes.
    void decodeMatchesConvertThenFold_data()
    {
        // Each row is a set of byte pieces that the test joins at random.
        QTest::addColumn<QList<QByteArray>>("pieces");
        // NUL and tab are in the set too: NUL must turn into U+FFFD and tab must pass through, not
        // break.
        const QList<QByteArray> breaks = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", QByteArray("\0", 1), "\t"};
        const QList<QByteArray> ascii = {"a", "Chapter", " ", "word ", "0123456789abcdef"};
        const QList<QByteArray> utf8 = {"\xc3\xa9",     "\xe2\x80\x9c",     "\xe2\x80\xa9",
                                        "\xef\xb7\x90", "\xf0\x9f\x98\x80", "\xef\xbb\xbf"};
        const QList<QByteArray> cp1252 = {"\x93", "\xe9", "\x81", "\xc3", "\xf0\x9f"};
        QTest::newRow("ASCII with every kind of line break") << ascii + breaks;
        QTest::newRow("UTF-8 characters among ASCII and breaks") << ascii + breaks + utf8;
        QTest::newRow("Windows-1252 bytes among ASCII and breaks") << ascii + breaks + cp1252;
        // Only the first Windows-1252 piece is mixed in here.
        QTest::newRow("UTF-8 and stray bytes mixed") << ascii + breaks + utf8 + cp1252.mid(0, 1);
    }
    void decodeMatchesConvertThenFold()
    {
        QFETCH(QList<QByteArray>, pieces);
        // A fixed seed makes every run build the same byte strings, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            // Up to 79 pieces a round, so lengths cross many sixteen-byte blocks.
            const int count = int(random.bounded(80));
            for (int i = 0; i < count; ++i)
                bytes += pieces.at(int(random.bounded(pieces.size())));
            // Convert first (the encoding rule of toText), then fold every break to one CR.
            QString expected = TextEncoding::toText(bytes, TextEncoding::Encoding::Utf8);
            QString folded;
            // The plain reference fold, one character at a time, that decode() must match.
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const char16_t c = expected.at(i).unicode();
                // For CR followed by LF the LF is skipped and the CR adds one break below: CR CR
                // LF gives two breaks, as the first CR is not followed by LF.
                if (c == 13 && i + 1 < expected.size() && expected.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                // LF, CR and U+2029 each become one CR.
                if (c == 10 || c == 13 || c == 0x2029)
                    folded += QChar(13);
                else if (c == 0 || c == 0xFDD0 || c == 0xFDD1)
                    folded += QChar(0xFFFD);
                else
                    folded += QChar(c);
            }
            // Called without the encoding pointer; the text alone must match.
            QCOMPARE(BookText::decode(bytes), folded);
        }
    }

    // decodeStore() must give decode()'s text and encoding, held one byte a character exactly when
    // every character fits.
    void decodeStore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // compact: whether the store must hold one byte a character.
        QTest::addColumn<bool>("compact");
        const QByteArray x15(15, 'x');
        // Each repetition is 53 bytes, so a line of 159 bytes runs across about ten sixteen-byte
        // blocks.
        const QByteArray line =
            QByteArray("It was the best of times, it was the worst of times; ").repeated(3);
        QTest::newRow("CR LF, lone LF and lone CR") << QByteArray("a\r\nb\nc\rd") << true;
        QTest::newRow("LF CR and CR CR LF") << QByteArray("a\n\rb\r\r\nc") << true;
        QTest::newRow("CR LF split across sixteen-byte blocks") << x15 + "\r\ny" << true;
        QTest::newRow("long lines with LF: blocks written where they lie")
            << (line + "\n").repeated(20) << true;
        // Each CR LF folds to one CR, so every line leaves the output one more position behind the
        // input: 20 behind after 20 lines.
        QTest::newRow("long lines with CR LF: the output falls behind the input")
            << (line + "\r\n").repeated(20) << true;
        QTest::newRow("long lines with lone CRs") << (line + "\r").repeated(20) << true;
        QTest::newRow("UTF-8 within Latin-1") << QByteArray("caf\xc3\xa9 na\xc3\xafve \xc3\xbf") << true;
        QTest::newRow("UTF-8 within Latin-1 in long lines")
            << (line + "caf\xc3\xa9\xc2\xa0" + line + "\r\n").repeated(10) << true;
        QTest::newRow("UTF-8 C1 characters fit, though their bytes would not in Windows-1252")
            << QByteArray("a\xc2\x80\xc2\x85\xc2\x9f") << true;
        QTest::newRow("UTF-8 paragraph separator becomes a break that fits")
            << QByteArray("a\xe2\x80\xa9\nz") << true;
        QTest::newRow("UTF-8 beyond Latin-1 is held as UTF-16")
            << QByteArray("\xe2\x80\x9cq\xe2\x80\x9d") << false;
        // All fits up to the last three bytes, so the store must change form at the very end.
        QTest::newRow("UTF-8 beyond Latin-1 only at the end of a long text")
            << (line + "\n").repeated(20) + "\xe2\x80\x94" << false;
        QTest::newRow("character beyond the basic plane") << QByteArray("a\xf0\x9f\x98\x80z") << false;
        QTest::newRow("frame markers become replacement characters") << QByteArray("a\xef\xb7\x90z") << false;
        QTest::newRow("byte order mark at the start is dropped") << QByteArray("\xef\xbb\xbf"
                                                                               "ab\xc3\xa9")
                                                                 << true;
        QTest::newRow("byte order mark later is a character beyond Latin-1")
            << QByteArray("ab\xef\xbb\xbf") << false;
        // Bytes 0x80 to 0x9F are left out because Windows-1252 puts most of them beyond Latin-1,
        // as the next row shows.
        QTest::newRow("Windows-1252 without bytes 0x80 to 0x9F")
            << QByteArray("r\xe9sum\xe9 \xff\xa0") << true;
        QTest::newRow("Windows-1252 quotation marks are held as UTF-16") << QByteArray("\x93q\x94") << false;
        QTest::newRow("Windows-1252 holes keep their C1 code and fit")
            << QByteArray("\x81\x8d\x8f\x90\x9d\xe9") << true;
        QTest::newRow("Windows-1252 in long lines with CR LF")
            << (line + "r\xe9sum\xe9" + line + "\r\n").repeated(10) << true;
        QTest::newRow("invalid UTF-8 late, after UTF-8 that fits: Windows-1252 that fits")
            << QByteArray("\xef\xbb\xbf"
                          "caf\xc3\xa9\n") +
                   x15 + "\xe9"
            << true;
        QTest::newRow("invalid UTF-8 late, after bytes Windows-1252 takes beyond Latin-1")
            << QByteArray("\xc2\x93\n") + x15 + "\xe9" << false;
        // The late invalid byte makes the whole file Windows-1252, so the leading bytes no longer
        // read as one character beyond Latin-1, and the store fits.
        QTest::newRow("a character beyond Latin-1 in what turns out Windows-1252 fits")
            << QByteArray("\xe4\xb8\xad") + x15 + "\xe9" << true;
        QTest::newRow("a sequence cut short by the end, within Latin-1") << QByteArray("ab\xc3") << true;
        QTest::newRow("a sequence cut short by the end, beyond Latin-1") << QByteArray("ab\xe2\x80") << false;
        // U+FFFD, which a NUL becomes, lies beyond Latin-1, so any text with a NUL is held as
        // UTF-16.
        QTest::newRow("NUL in ASCII is held as UTF-16") << QByteArray("a\0b", 3) << false;
        QTest::newRow("NUL in a long ASCII text") << (line + "\n").repeated(3) + QByteArray("\0", 1) << false;
        QTest::newRow("NUL in Windows-1252") << QByteArray("\xe9\0", 2) << false;
        QTest::newRow("Ctrl-Z at the end fits") << QByteArray("END\r\n\x1a") << true;
        // An empty text counts as fitting.
        QTest::newRow("empty") << QByteArray() << true;
    }
    void decodeStore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, compact);
        TextEncoding::Encoding expected;
        const QString text = BookText::decode(bytes, &expected);
        TextEncoding::Encoding found = expected == TextEncoding::Encoding::Utf8
                                           ? TextEncoding::Encoding::Windows1252
                                           : TextEncoding::Encoding::Utf8;
        // decode() is the reference: the store must give its text and encoding, with found preset
        // the wrong way as in decode().
        const TextStore store = BookText::decodeStore(bytes, &found);
        QCOMPARE(store.chars().toString(), text);
        QCOMPARE(found, expected);
        QCOMPARE(store.isCompact(), compact);
        // Checks every position's line, since these texts are short.
        verifyLineIndex(store);
    }

    // Random mixes, so that every kind of byte meets every alignment of the sixteen-byte blocks and
    // every distance between where the output is written and where the input is read.
    void decodeStoreMatchesDecode_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        const QList<QByteArray> breaks = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
        const QList<QByteArray> ascii = {
            "a",     "Chapter",          " ",
            "word ", "0123456789abcdef", "a longer run of plain letters, past one block"};
        const QList<QByteArray> latin1Utf8 = {"\xc3\xa9", "\xc2\xa0", "\xc2\x85", "\xe2\x80\xa9",
                                              "\xef\xbb\xbf"};
        const QList<QByteArray> latin1Cp1252 = {"\xe9", "\xa0", "\x81", "\xc3", "\xff"};
        // Pieces whose text cannot fit one byte a character; NUL is among them because it becomes
        // U+FFFD.
        const QList<QByteArray> beyond = {"\xe2\x80\x9c", "\x93", QByteArray("\0", 1)};
        QTest::newRow("ASCII with every kind of line break") << ascii + breaks;
        QTest::newRow("UTF-8 within Latin-1") << ascii + breaks + latin1Utf8;
        QTest::newRow("Windows-1252 within Latin-1") << ascii + breaks + latin1Cp1252;
        QTest::newRow("UTF-8 and Windows-1252 within Latin-1") << ascii + breaks + latin1Utf8 + latin1Cp1252;
        // ASCII listed twice doubles its weight, so these mixes often fit for a while before a
        // piece beyond Latin-1 comes.
        QTest::newRow("now and then a character beyond Latin-1")
            << ascii + ascii + breaks + latin1Utf8 + latin1Cp1252 + beyond;
    }
    void decodeStoreMatchesDecode()
    {
        QFETCH(QList<QByteArray>, pieces);
        // Fixed seed, so each failing input can be rebuilt.
        QRandomGenerator random(11);
        for (int round = 0; round < 1000; ++round) {
            QByteArray bytes;
            // Up to 119 pieces a round.
            const int count = int(random.bounded(120));
            for (int i = 0; i < count; ++i)
                bytes += pieces.at(int(random.bounded(pieces.size())));
            TextEncoding::Encoding expected;
            const QString text = BookText::decode(bytes, &expected);
            TextEncoding::Encoding found;
            const TextStore store = BookText::decodeStore(bytes, &found);
            // Percent encoding prints the failing bytes in readable form.
            const QByteArray where = "bytes: " + bytes.toPercentEncoding();
            QVERIFY2(store.chars().toString() == text, where);
            QVERIFY2(found == expected, where);
            // Compact must follow exactly whether the decoded text fits Latin-1.
            QVERIFY2(store.isCompact() == EveryForm::fitsLatin1(text), where);
            verifyLineIndex(store, false);
            // Stops at the first failure so the log shows one input and not up to a thousand.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void lineIndex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<qsizetype>>("starts");
        // size: the number of characters in the store.
        QTest::addColumn<qsizetype>("size");
        using Starts = QList<qsizetype>;
        QTest::newRow("empty text: one empty line") << QByteArray() << Starts{0} << qsizetype(0);
        QTest::newRow("no break: one line") << QByteArray("abc") << Starts{0} << qsizetype(3);
        // "ab" and one CR make size 3; the final break opens an empty line at 3.
        QTest::newRow("a final break starts an empty last line")
            << QByteArray("ab\r\n") << Starts{0, 3} << qsizetype(3);
        // CR LF, LF and CR fold to three CRs, so size 3 and four lines at 0, 1, 2 and 3.
        QTest::newRow("only breaks, each kind")
            << QByteArray("\r\n\n\r") << Starts{0, 1, 2, 3} << qsizetype(3);
        // With the mark dropped and CR LF folded the text is "ab", CR, two characters, CR, "d":
        // size 7, lines at 0, 3 and 6.
        QTest::newRow("lines after a dropped byte order mark and a folded CR LF")
            << QByteArray("\xef\xbb\xbf"
                          "ab\r\nc\xc3\xa9\nd")
            << Starts{0, 3, 6} << qsizetype(7);
        // The three-byte sequence is one character, then "q", two CRs and "z": size 5, lines at 0,
        // 3 and 4.
        QTest::newRow("lines of a text held as UTF-16")
            << QByteArray("\xe2\x80\x9cq\r\n\nz") << Starts{0, 3, 4} << qsizetype(5);
    }
    void lineIndex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<qsizetype>, starts);
        QFETCH(qsizetype, size);
        const TextStore store = BookText::decodeStore(bytes);
        QCOMPARE(store.size(), size);
        QCOMPARE(store.lineCount(), starts.size());
        for (qsizetype line = 0; line < starts.size(); ++line) {
            QCOMPARE(store.lineStart(line), starts.at(line));
            // A line ends one before the next line's start, where its CR stands; the last line
            // ends at size.
            const qsizetype end = line + 1 < starts.size() ? starts.at(line + 1) - 1 : size;
            QCOMPARE(store.lineEnd(line), end);
            for (qsizetype p = starts.at(line); p <= end; ++p)
                QCOMPARE(store.lineAt(p), line);
        }
        // A position past the end gives the last line.
        QCOMPARE(store.lineAt(size + 1), starts.size() - 1);
    }

    // Editing a store keeps its one-byte form while the new text fits it, through the code page
    // when it has one, and widens it to UTF-16 through that page when the text does not fit.
    void storeEditing_data()
    {
        QTest::addColumn<QString>("text");
        // An empty name starts the store as Latin-1 without a code page.
        QTest::addColumn<QString>("page"); // empty: Latin-1
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("n");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("compact");
        // paged: whether the store still has a code page after the edit.
        QTest::addColumn<bool>("paged");
        const QString ru = cr(QString::fromUtf8("Глава первая|Поздним вечером"));
        const QString pl = cr(QString::fromUtf8("Rozdział pierwszy|Było już późno"));
        // Replaces "café", positions 0 to 3, with "thé"; every letter still fits Latin-1.
        QTest::newRow("Latin-1: Latin-1 letters stay one byte")
            << cr(QString::fromUtf8("café|au lait")) << QString() << qsizetype(0) << qsizetype(4)
            << QString::fromUtf8("thé") << true << false;
        QTest::newRow("Latin-1: a Cyrillic letter widens to UTF-16")
            << cr(QString::fromUtf8("café|au lait")) << QString() << qsizetype(5) << qsizetype(2)
            << QString::fromUtf8("и") << false << false;
        // "Глава " is six characters, so positions 6 to 11 are "первая", replaced by "вторая".
        QTest::newRow("Windows-1251: Cyrillic letters stay in the page")
            << ru << QStringLiteral("Windows-1251") << qsizetype(6) << qsizetype(6)
            << QString::fromUtf8("вторая") << true << true;
        // Replaces the space at 5 with a CR, so the store's line index must gain a line.
        QTest::newRow("Windows-1251: a line break in the new text")
            << ru << QStringLiteral("Windows-1251") << qsizetype(5) << qsizetype(1) << cr(QStringLiteral("|"))
            << true << true;
        // Inserts at 0 and removes nothing; the store becomes UTF-16 and has no code page
        // afterwards.
        QTest::newRow("Windows-1251: a Latin-1 letter the page lacks widens through the page")
            << ru << QStringLiteral("Windows-1251") << qsizetype(0) << qsizetype(0) << QString::fromUtf8("é ")
            << false << false;
        // The first line has 12 characters and its CR is at 12, so 13 starts the second line,
        // whose first 7 characters go.
        QTest::newRow("KOI8-R: a Greek letter widens through the page")
            << ru << QStringLiteral("KOI8-R") << qsizetype(13) << qsizetype(7) << QString::fromUtf8("λόγος")
            << false << false;
        // The first line, 17 characters, is replaced by another 17 that the page holds.
        QTest::newRow("ISO-8859-2: Polish letters stay in the page")
            << pl << QStringLiteral("ISO-8859-2") << qsizetype(0) << qsizetype(17)
            << QString::fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ") << true << true;
        // Only removes, so the form cannot change.
        QTest::newRow("CP866: removing nothing but a letter")
            << ru << QStringLiteral("CP866") << qsizetype(0) << qsizetype(1) << QString() << true << true;
    }
    void storeEditing()
    {
        QFETCH(QString, text);
        QFETCH(QString, page);
        QFETCH(qsizetype, position);
        QFETCH(qsizetype, n);
        QFETCH(QString, replacement);
        QFETCH(bool, compact);
        QFETCH(bool, paged);
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Iso8859_1;
        std::shared_ptr<const CodePage> codePage;
        if (!page.isEmpty()) {
            // The page name must be known, or the row is wrong.
            QVERIFY(TextEncoding::fromName(page, &encoding));
            codePage = CodePage::of(encoding);
            QVERIFY(codePage);
            // The text must fit the page, so the store starts in one-byte form.
            QVERIFY(codePage->holds(text));
        }
        TextStore store = codePage ? TextStore::fromBytes(codePage->bytesOf(text), codePage)
                                   : TextStore::fromLatin1(text.toLatin1());
        // The store must read back the text it was built from before any edit.
        QCOMPARE(store.chars().toString(), text);
        QString expected = text;
        // QString::replace on the same arguments gives the expected text.
        expected.replace(position, n, replacement);
        store.replace(position, n, replacement);
        QCOMPARE(store.chars().toString(), expected);
        QCOMPARE(store.isCompact(), compact);
        // A null codePage() means the store has no page.
        QCOMPARE(store.codePage() != nullptr, paged);
        verifyLineIndex(store);
        // Cutting either end keeps the form.
        store.truncate(store.size() - 2);
        store.removeFront(3);
        QCOMPARE(store.chars().toString(), expected.mid(3, expected.size() - 5));
        QCOMPARE(store.isCompact(), compact);
        QCOMPARE(store.codePage() != nullptr, paged);
        verifyLineIndex(store);
    }

    void cutHeader_data()
    {
        QTest::addColumn<QString>("text");
        // cut: what must be left after the header is cut; found: whether cutHeader() reports a
        // header.
        QTest::addColumn<QString>("cut");
        QTest::addColumn<bool>("found");
        // The marker line and the line after it go, that line being blank here.
        QTest::newRow("marker line and the line after it go")
            << cr(QStringLiteral("Title|legal|*END*THE SMALL PRINT*END*||Body|more"))
            << cr(QStringLiteral("Body|more")) << true;
        // The line after the marker goes even when it is not blank.
        QTest::newRow("text after the blank line is kept whole")
            << cr(QStringLiteral("T|*END*x|line after|Body")) << cr(QStringLiteral("Body")) << true;
        // When the text opens with a blank line, only the marker line goes and the line after it
        // stays.
        QTest::newRow("a first blank line keeps the line after the marker")
            << cr(QStringLiteral("|head|*END*x|kept|Body")) << cr(QStringLiteral("kept|Body")) << true;
        // The "*END*" at position 0 is passed over and the one on the third line counts, so
        // everything through "d" goes.
        QTest::newRow("marker at position 0 is not found there")
            << cr(QStringLiteral("*END*a|b|*END*c|d|Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("marker searched without regard to case")
            << cr(QStringLiteral("T|*end*x||Body")) << cr(QStringLiteral("Body")) << true;
        // The first "*END*" counts; the second line goes as the line after it, and its own "*END*"
        // does not count again, so the blank line and "Body" stay.
        QTest::newRow("marker split over two lines: the first one counts")
            << cr(QStringLiteral("T|*END*THE SMALL|ETEXTS*END*||Body")) << cr(QStringLiteral("|Body"))
            << true;
        // With no line after the marker, everything goes.
        QTest::newRow("marker on the last line empties the text")
            << QStringLiteral("T *END*") << QString() << true;
        QTest::newRow("no marker: the text stays whole")
            << cr(QStringLiteral("A book|without header")) << cr(QStringLiteral("A book|without header"))
            << false;
        QTest::newRow("empty text") << QString() << QString() << false;
        // The marker line and the empty last line after it both go.
        QTest::newRow("one line after the marker: nothing left")
            << cr(QStringLiteral("Title|*END*|")) << QString() << true;
        QTest::newRow("a header beyond Latin-1")
            << cr(QStringLiteral("\u201cT\u201d|*END*||Body")) << cr(QStringLiteral("Body")) << true;
        // The text kept runs from the line after START up to the END line; the END line and the
        // licence go, and the blank lines inside stay.
        QTest::newRow("today's layout: body between the START and END lines")
            << cr(QStringLiteral("Title|*** START OF THE PROJECT GUTENBERG EBOOK T ***||Body||"
                                 "*** END OF THE PROJECT GUTENBERG EBOOK T ***|Licence"))
            << cr(QStringLiteral("|Body||")) << true;
        QTest::newRow("today's layout: older THIS PROJECT wording")
            << cr(QStringLiteral("T|*** START OF THIS PROJECT GUTENBERG EBOOK T ***|Body|"
                                 "*** END OF THIS PROJECT GUTENBERG EBOOK T ***|L"))
            << cr(QStringLiteral("Body|")) << true;
        // Case, spacing and the number of stars around the words do not stop these lines being
        // found.
        QTest::newRow("today's layout: small letters, tight stars, wide gaps")
            << cr(QStringLiteral("T|***start of  the\tProject Gutenberg eBook T***|Body|"
                                 "  **  End Of The Project  Gutenberg EBook T ***|L"))
            << cr(QStringLiteral("Body|")) << true;
        // With no END line, all after START is kept.
        QTest::newRow("today's layout without an END line keeps the rest")
            << cr(QStringLiteral("T|*** START OF THE PROJECT GUTENBERG EBOOK T ***|Body|more"))
            << cr(QStringLiteral("Body|more")) << true;
        QTest::newRow("a START line on the last line leaves nothing")
            << QStringLiteral("*** START OF THE PROJECT GUTENBERG EBOOK T ***") << QString() << true;
        // A START line cut in two goes with its second half.
        QTest::newRow("a long title run on to the next line goes with its START line")
            << cr(QStringLiteral("T|*** START OF THE PROJECT GUTENBERG EBOOK A VERY|LONG TITLE ***|Body|"
                                 "*** END OF THE PROJECT GUTENBERG EBOOK A VERY LONG TITLE ***"))
            << cr(QStringLiteral("Body|")) << true;
        // An END line is only looked for after the START line.
        QTest::newRow("an END line before the START line does not end the body")
            << cr(QStringLiteral("*** END OF THE PROJECT GUTENBERG EBOOK X ***|"
                                 "*** START OF THE PROJECT GUTENBERG EBOOK T ***|Body"))
            << cr(QStringLiteral("Body")) << true;
        // The words alone, outside a marker line, leave the text as it is.
        QTest::newRow("the word Gutenberg in the text is no marker")
            << cr(QStringLiteral(
                   "The Project Gutenberg eBook|*** START OF THE PROJECT GUTENBERG EBOOK T ***|"
                   "Body about Project Gutenberg.|*** END OF THE PROJECT GUTENBERG EBOOK T ***"))
            << cr(QStringLiteral("Body about Project Gutenberg.|")) << true;
        QTest::newRow("a line not opened by stars is no marker")
            << cr(QStringLiteral("T|START OF THE PROJECT GUTENBERG EBOOK T|Body"))
            << cr(QStringLiteral("T|START OF THE PROJECT GUTENBERG EBOOK T|Body")) << false;
        // This line is neither a START line nor an "*END*" marker, so nothing is cut.
        QTest::newRow("the old small print's START line is no marker")
            << cr(QStringLiteral("T|***START**THE SMALL PRINT!**FOR PUBLIC DOMAIN ETEXTS**START***|Body"))
            << cr(QStringLiteral("T|***START**THE SMALL PRINT!**FOR PUBLIC DOMAIN ETEXTS**START***|Body"))
            << false;
        QTest::newRow("an END line without a START line leaves the text whole")
            << cr(QStringLiteral("Body|*** END OF THE PROJECT GUTENBERG EBOOK T ***|L"))
            << cr(QStringLiteral("Body|*** END OF THE PROJECT GUTENBERG EBOOK T ***|L")) << false;
        // An "*END*" marker before the START line wins: the old cut is made and the START and END
        // lines stay in the text.
        QTest::newRow("*END* before the START line: the old cut, the END line stays")
            << cr(QStringLiteral("T|*END*x||*** START OF THE PROJECT GUTENBERG EBOOK T ***|Body|"
                                 "*** END OF THE PROJECT GUTENBERG EBOOK T ***"))
            << cr(QStringLiteral("*** START OF THE PROJECT GUTENBERG EBOOK T ***|Body|"
                                 "*** END OF THE PROJECT GUTENBERG EBOOK T ***"))
            << true;
        // An "*END*" after the END line does not count, so the START/END cut is made.
        QTest::newRow("*END* only in the licence after the body: today's cut")
            << cr(QStringLiteral("T|*** START OF THE PROJECT GUTENBERG EBOOK T ***|Body|"
                                 "*** END OF THE PROJECT GUTENBERG EBOOK T ***|*END THE SMALL PRINT*END*|"))
            << cr(QStringLiteral("Body|")) << true;
        QTest::newRow("today's layout beyond Latin-1")
            << cr(QStringLiteral("\u041a|*** START OF THE PROJECT GUTENBERG EBOOK \u041a "
                                 "***|\u0413\u043b\u0430\u0432\u0430|"
                                 "*** END OF THE PROJECT GUTENBERG EBOOK \u041a ***"))
            << cr(QStringLiteral("\u0413\u043b\u0430\u0432\u0430|")) << true;
    }
    void cutHeader()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QFETCH(bool, found);
        // The store's cut, in each form, must leave what the cut of the string leaves.
        for (auto &[form, store] : storesOf(text)) {
            // The form's name is the message on failure.
            QVERIFY2(BookText::cutHeader(store) == found, form);
            QVERIFY2(store.chars().toString() == cut, form);
            // The line index must match the cut text.
            verifyLineIndex(store);
        }
        // The reference cut works on the QString in place, so text must equal cut after it.
        QCOMPARE(BookTextReference::cutHeader(text), found);
        QCOMPARE(text, cut);
    }

    // A real book's chapters wrapped as an e-text of today's layout: what is shown is the book from
    // the line after the START line up to the END line, whatever the line ends and wording.
    void todaysLayoutOfRealBook_data()
    {
        QTest::addColumn<QByteArray>("startLine");
        QTest::addColumn<QByteArray>("endLine");
        QTest::addColumn<QByteArray>("licence");
        QTest::addColumn<QByteArray>("lineEnd");
        // Licence text that follows the END line and must go with it.
        const QByteArray licence = "\nSection 1. General Terms of Use and Redistributing Project Gutenberg\n"
                                   "electronic works.\n\nEnd of the Project Gutenberg EBook.\n";
        QTest::newRow("today's wording, LF line ends")
            << QByteArray("*** START OF THE PROJECT GUTENBERG EBOOK ALICE'S ADVENTURES IN WONDERLAND ***")
            << QByteArray("*** END OF THE PROJECT GUTENBERG EBOOK ALICE'S ADVENTURES IN WONDERLAND ***")
            << licence << QByteArray("\n");
        QTest::newRow("older THIS PROJECT wording, CR LF line ends")
            << QByteArray("*** START OF THIS PROJECT GUTENBERG EBOOK ALICE ***")
            << QByteArray("*** END OF THIS PROJECT GUTENBERG EBOOK ALICE ***") << licence
            << QByteArray("\r\n");
        // Here the only "*END*" comes after the END line, so the START/END cut must still be made.
        QTest::newRow("older small print with *END* after the END line")
            << QByteArray("***START OF THE PROJECT GUTENBERG EBOOK ALICE***")
            << QByteArray("***END OF THE PROJECT GUTENBERG EBOOK ALICE***")
            << licence + "*END THE SMALL PRINT! FOR PUBLIC DOMAIN EBOOKS*Ver.02/11/02*END*\n"
            << QByteArray("\n");
    }
    void todaysLayoutOfRealBook()
    {
        QFETCH(QByteArray, startLine);
        QFETCH(QByteArray, endLine);
        QFETCH(QByteArray, licence);
        QFETCH(QByteArray, lineEnd);
        // The folder of shared books comes from the environment; without it the test is skipped.
        const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
        if (dir.isEmpty() || !QDir(dir).exists(QStringLiteral("alice.txt")))
            QSKIP("the shared books are not here");
        QString alice = BookTextReference::readFile(QDir(dir).filePath(QStringLiteral("alice.txt")));
        // The reference reader and cut give the book's text without its own header.
        QVERIFY(BookTextReference::cutHeader(alice));
        // The first chapters, up to a line break.
        const QString body = alice.left(alice.indexOf(QChar(13), 20000) + 1);
        QByteArray bytes = "The Project Gutenberg eBook of Alice's Adventures in Wonderland\n\n"
                           "This ebook is for the use of anyone anywhere in the United States.\n\n"
                           "Title: Alice's Adventures in Wonderland\n\n" +
                           startLine + "\n" + body.toLatin1().replace('\r', '\n') + endLine + "\n" + licence;
        // Every LF becomes the row's line end, so the CR LF row has CR LF throughout.
        bytes.replace("\n", lineEnd);
        QTemporaryDir temp;
        QFile file(temp.filePath(QStringLiteral("alice-today.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        // Reads the file from disk as the program does, then cuts its header.
        TextStore store = BookText::readStore(file.fileName());
        QVERIFY(BookText::cutHeader(store));
        // What is left must be exactly the body put in.
        QCOMPARE(store.chars().toString(), body);
        verifyLineIndex(store, false);
        QString text = BookTextReference::readFile(file.fileName());
        QVERIFY(BookTextReference::cutHeader(text));
        QCOMPARE(text, body);
    }

    // LF and CR LF files must leave the same text, so positions in either agree.
    void lineEndsGiveSamePositions()
    {
        QString lf = BookText::decode("Head\n*END*x\n\nCHAPTER I\nIt was.\n\nCHAPTER II\n");
        QString crlf = BookText::decode("Head\r\n*END*x\r\n\r\nCHAPTER I\r\nIt was.\r\n\r\nCHAPTER II\r\n");
        BookTextReference::cutHeader(lf);
        BookTextReference::cutHeader(crlf);
        QCOMPARE(crlf, lf);
        // After the cut the text starts with "CHAPTER I" (9) and a CR, "It was." (7) and a CR, and
        // an empty line's CR: 10 + 8 + 1 = 19.
        QCOMPARE(lf.indexOf(QStringLiteral("CHAPTER II")), 19);
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        // start and length give the range searched; found is the match's position or -1.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("found");
        QTest::newRow("not case-sensitive") << "a Chapter"
                                            << "CHAPTER" << 0 << 9 << 2;
        QTest::newRow("start is inclusive") << "abcabc"
                                            << "abc" << 3 << 3 << 3;
        // The range is 1 to 5; the match at 3 ends at 6, outside it, so none is found.
        QTest::newRow("occurrence must end inside the range") << "abcabc"
                                                              << "abc" << 1 << 4 << -1;
        QTest::newRow("negative length searches the same span") << "abcabc"
                                                                << "abc" << 1 << -5 << 3;
        // start equals the text's size, so nothing is searched.
        QTest::newRow("start past the end") << "abc"
                                            << "c" << 3 << 1 << -1;
        // The pattern may itself hold line breaks.
        QTest::newRow("spans line breaks") << cr("a||b") << cr("||") << 0 << 4 << 1;
        // The range 1 to 6 holds no whole "abc"; the one starting at 6 runs past it.
        QTest::newRow("a match that would end past the range is none, though a later one fits")
            << "abcab abc"
            << "abc" << 1 << 5 << -1;
        QTest::newRow("accented capitals match small accented letters")
            << QStringLiteral("x GR\u00dcN") << QStringLiteral("gr\u00fcn") << 0 << 6 << 2;
        // The micro sign U+00B5 and capital mu fold alike, so they match.
        QTest::newRow("the micro sign matches Greek capital mu, which folds as it does")
            << QStringLiteral("5 \u00b5m") << QStringLiteral("\u039cM") << 0 << 4 << 2;
        QTest::newRow("y with diaeresis matches its capital, beyond Latin-1")
            << QStringLiteral("a \u00ff") << QStringLiteral("\u0178") << 0 << 3 << 2;
        // U+0109 folds to no letter in Latin-1, so it matches nothing in "cat".
        QTest::newRow("a letter beyond Latin-1 that folds to none in it")
            << "a cat" << QStringLiteral("\u0109at") << 0 << 5 << -1;
        QTest::newRow("a character beyond the basic plane")
            << "a cat" << QStringLiteral("\U0001F600") << 0 << 5 << -1;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, found);
        // The same position is required for each BookChars that EveryForm::check hands the lambda.
        EveryForm::check(
            text, [&](BookChars chars) { QCOMPARE(BookText::find(chars, what, start, length), found); });
    }

    void bookmarkFileName_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("bookmarks");
        // Only the part after the last dot of the file name is replaced by "bmk".
        QTest::newRow("extension replaced") << "/home/u/tale.txt"
                                            << "/home/u/tale.bmk";
        // The dot is in the folder name, so ".bmk" is added, not swapped in.
        QTest::newRow("dot in a folder name, none in the file name") << "/home/u/books.old/tale"
                                                                     << "/home/u/books.old/tale.bmk";
        QTest::newRow("backslash path") << "C:\\books\\tale.txt"
                                        << "C:\\books\\tale.bmk";
        // The dot comes before the last backslash, so it is the folder's and ".bmk" is added.
        QTest::newRow("backslash after the dot") << "C:\\books.old\\tale"
                                                 << "C:\\books.old\\tale.bmk";
        QTest::newRow("only the last extension") << "/b/tale.tar.txt"
                                                 << "/b/tale.tar.bmk";
        // An empty path gives the bare extension.
        QTest::newRow("empty path") << ""
                                    << ".bmk";
    }
    void bookmarkFileName()
    {
        QFETCH(QString, book);
        QFETCH(QString, bookmarks);
        QCOMPARE(BookText::bookmarkFileName(book), bookmarks);
    }

    void readFileFailures_data()
    {
        QTest::addColumn<QString>("name");
        // message: text that must appear in the error raised.
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing.txt"
                                      << "does not exist";
        QTest::newRow("a folder chosen as a book") << "folder"
                                                   << "is a folder";
        QTest::newRow("unreadable file") << "locked.txt"
                                         << "Cannot open file";
        QTest::newRow("a FIFO, which would wait for a writer") << "fifo"
                                                               << "is not a regular file";
        QTest::newRow("larger than a book may be") << "huge.txt"
                                                   << "larger than 64 MB";
        // An absolute path taken as it is; the file reads on past the size it reports and must
        // still be stopped at the limit.
        QTest::newRow("a file that claims 0 bytes and never ends") << "/proc/self/pagemap"
                                                                   << "larger than 64 MB";
        QTest::newRow("a program") << "program.txt"
                                   << "program.txt does not look like a text book";
        QTest::newRow("a PNG image renamed .txt") << "image.txt"
                                                  << "image.txt does not look like a text book";
    }
    void readFileFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Builds every file the rows name in a fresh folder, before each row.
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600);
        QFile huge(dir.filePath(QStringLiteral("huge.txt")));
        // Resizing to one byte over MaxBookBytes makes the file too big without writing its bytes.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(BookText::MaxBookBytes + 1)); // sparse
        huge.close();
        const auto writeFile = [&](const QString &fileName, const QByteArray &bytes) {
            QFile f(dir.filePath(fileName));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        };
        writeFile(QStringLiteral("program.txt"), ElfHeader);
        writeFile(QStringLiteral("image.txt"), PngHeader);
        QFile locked(dir.filePath(QStringLiteral("locked.txt")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        // An empty file with every permission taken away, so opening it for reading fails.
        locked.setPermissions(QFileDevice::Permissions());
        // If the file opens anyway, the process can read any file and the row cannot fail as it
        // should.
        if (name == QLatin1String("locked.txt") && QFile(locked.fileName()).open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
        try {
            // Absolute names are used as they stand; the rest are looked up in the folder.
            BookText::readStore(name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name));
            // Reached only if readStore() returns instead of throwing.
            QFAIL("no failure raised");
        } catch (const LexoraError &e) {
            // The message is printed on failure to show what was raised instead.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Binary files are refused before they are shown: a NUL among the first bytes says so, as
    // diff and grep decide. A stray NUL further into a text is no reason to refuse the book.
    void looksLikeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // text: whether looksLikeText() accepts the bytes.
        QTest::addColumn<bool>("text");
        const QByteArray prose =
            QByteArray("It was the best of times, it was the worst of times.\r\n").repeated(200);
        QTest::newRow("an ELF program") << ElfHeader << false;
        QTest::newRow("a PNG image") << PngHeader << false;
        QTest::newRow("a JPEG image") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) << false;
        QTest::newRow("a zip archive") << QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) << false;
        QTest::newRow("plain ASCII prose") << prose << true;
        QTest::newRow("an empty file") << QByteArray() << true;
        QTest::newRow("UTF-8 with accents and a byte order mark")
            << QByteArray("\xef\xbb\xbf") + QString::fromUtf8("Caf\u00e9 \u201cx\u201d").toUtf8() << true;
        QTest::newRow("Windows-1252 with bytes above ASCII") << QByteArray("Caf\xe9 \x93x\x94\r\n") << true;
        QTest::newRow("a NUL in the first line")
            << QByteArray("Title\0 of the book\r\n", 20) + prose << false;
        // The NUL sits at index LooksLikeTextBytes - 1, the last byte examined.
        QTest::newRow("a NUL at the last byte looked at")
            << QByteArray(BookText::LooksLikeTextBytes - 1, 'a') + QByteArray(1, '\0') + prose << false;
        // The NUL sits at index LooksLikeTextBytes, the first byte not examined, so the file
        // passes.
        QTest::newRow("a stray NUL just past the bytes looked at")
            << QByteArray(BookText::LooksLikeTextBytes, 'a') + QByteArray(1, '\0') + prose << true;
        // A UTF-16 byte order mark lets the NUL bytes of UTF-16 through.
        QTest::newRow("UTF-16 little-endian with its byte order mark")
            << QByteArray("\xff\xfeH\0i\0\r\0\n\0", 10) << true;
        QTest::newRow("UTF-16 big-endian with its byte order mark")
            << QByteArray("\xfe\xff\0H\0i", 6) << true;
        // Without the mark the NUL bytes of UTF-16 make it look binary.
        QTest::newRow("UTF-16 without a byte order mark is not taken for text")
            << QByteArray("H\0i\0\r\0\n\0", 8) << false;
    }
    void looksLikeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, text);
        QCOMPARE(BookText::looksLikeText(bytes), text);
    }

    void unbreakableRuns_data()
    {
        QTest::addColumn<QString>("text");
        // found: whether the text holds a run longer than the default limit with nothing to break
        // it.
        QTest::addColumn<bool>("found");
        QTest::newRow("ordinary prose") << QStringLiteral("It was the best of times.") << false;
        // A run of exactly 2000 is allowed; the run must be longer than the limit.
        QTest::newRow("a run of exactly the limit") << QString(2000, QLatin1Char('a')) << false;
        QTest::newRow("one letter past the limit") << QString(2001, QLatin1Char('a')) << true;
        QTest::newRow("long but broken by line breaks")
            << (QString(1500, QLatin1Char('a')) + QChar(13) + QString(1500, QLatin1Char('a'))) << false;
        QTest::newRow("broken by an ideographic space")
            << (QString(1500, QLatin1Char('a')) + QChar(0x3000) + QString(1500, QLatin1Char('a'))) << false;
        // U+FFFD counts as a character that does not break a run.
        QTest::newRow("replacement characters of NUL bytes") << QString(3000, QChar(0xFFFD)) << true;
        QTest::newRow("accented letters past the limit") << QString(2001, QChar(0xE9)) << true;
        // A no-break space still breaks the run here, as do U+0085 and the control character 0x1A
        // below.
        QTest::newRow("broken by a no-break space")
            << (QString(1500, QLatin1Char('a')) + QChar(0xA0) + QString(1500, QLatin1Char('a'))) << false;
        QTest::newRow("broken by a next-line character")
            << (QString(1500, QLatin1Char('a')) + QChar(0x85) + QString(1500, QLatin1Char('a'))) << false;
        QTest::newRow("broken by a control character")
            << (QString(1500, QLatin1Char('a')) + QChar(0x1A) + QString(1500, QLatin1Char('a'))) << false;
        // The no-break space ends the first run and the 2001 characters after it make a new one
        // past the limit.
        QTest::newRow("a no-break space then a run past the limit")
            << (QString(10, QLatin1Char('a')) + QChar(0xA0) + QString(2001, QChar(0xFF))) << true;
    }
    void unbreakableRuns()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        EveryForm::check(text, [&](BookChars chars) { QCOMPARE(BookText::hasUnbreakableRun(chars), found); });
    }

    // Random words and breaks against small limits, so that runs end just short of, at and just
    // past every limit; the answer must be that of counting every character.
    void unbreakableRunsAgreeWithCounting_data()
    {
        QTest::addColumn<QString>("alphabet");
        // The first four characters do not break a run; every one after them does.
        QTest::newRow("Latin-1 letters and breaks")
            << QStringLiteral("ab\u00e9\u00ff \r\t\u00a0\u0085\u001a");
        // An em dash is among the first four and does not break a run; the space, CR, U+3000 and
        // U+2029 do.
        QTest::newRow("breaks beyond Latin-1 too") << QStringLiteral("ab\u00e9\u2014 \r\u3000\u2029");
    }
    void unbreakableRunsAgreeWithCounting()
    {
        QFETCH(QString, alphabet);
        // Fixed seed, so a failing text can be rebuilt.
        QRandomGenerator random(5);
        for (int round = 0; round < 2000; ++round) {
            QString text;
            // Up to 39 characters a text.
            for (int i = int(random.bounded(40)); i > 0; --i) {
                // Mostly one of the first four, which break nothing, so that runs of every length
                // up to the text's come about.
                const bool nonBreaking = random.bounded(3) != 0;
                // Two picks in three come from the first four, the rest from the whole alphabet,
                // which may still give one of the four.
                text += alphabet.at(nonBreaking ? random.bounded(4) : random.bounded(int(alphabet.size())));
            }
            // Limits from 0 to 11 lie within the texts' lengths, so runs end short of, at and past
            // them.
            const qsizetype limit = random.bounded(12);
            qsizetype run = 0;
            qsizetype longest = 0;
            for (const QChar c : text) {
                // A character extends the run only if its code is above 32 and QChar::isSpace() is
                // false; any other character sets it back to 0.
                run = c.unicode() > 32 && !c.isSpace() ? run + 1 : 0;
                longest = qMax(longest, run);
            }
            EveryForm::check(text, [&](BookChars chars) {
                // hasUnbreakableRun() must be true exactly when the longest run is longer than the
                // limit.
                QVERIFY2(BookText::hasUnbreakableRun(chars, limit) == (longest > limit),
                         qPrintable(QStringLiteral("\"%1\", limit %2").arg(text).arg(limit)));
            });
            // Stops at the first failure so the log shows one text.
            if (QTest::currentTestFailed())
                return;
        }
    }

    void readEmptyFile()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("empty.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // An empty file reads as an empty text, not as an error.
        QCOMPARE(BookTextReference::readFile(f.fileName()), QString());
        const TextStore store = BookText::readStore(f.fileName());
        QVERIFY(store.isEmpty());
        // An empty store still has one, empty, line.
        QCOMPARE(store.lineCount(), 1);
    }

    // Every real book reads into a store with the text, encoding and header cut of the string
    // readers, held one byte a character exactly when it fits.
    void realBooksReadIntoStores()
    {
        const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
        if (dir.isEmpty() || !QDir(dir).exists())
            QSKIP("the shared books are not here");
        // Only .txt files in the folder are read, and at least one must be there.
        const QStringList books = QDir(dir).entryList({QStringLiteral("*.txt")}, QDir::Files);
        QVERIFY(!books.isEmpty());
        for (const QString &b : books) {
            const QString path = QDir(dir).filePath(b);
            TextEncoding::Encoding expected;
            // The string reader is the reference for text and encoding.
            QString text = BookTextReference::readFile(path, &expected);
            TextEncoding::Encoding found;
            TextStore store = BookText::readStore(path, &found);
            QVERIFY2(store.chars().toString() == text, qPrintable(b));
            QVERIFY2(found == expected, qPrintable(b));
            QVERIFY2(store.isCompact() == EveryForm::fitsLatin1(text), qPrintable(b));
            // Both cuts run here, in place, and must agree on whether a header was found.
            QVERIFY2(BookText::cutHeader(store) == BookTextReference::cutHeader(text), qPrintable(b));
            // The texts are compared again, now after both cuts.
            QVERIFY2(store.chars().toString() == text, qPrintable(b));
            // Only line starts are checked, since whole books are long.
            verifyLineIndex(store, false);
        }
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestBookText)
#include "tst_booktext.moc"
