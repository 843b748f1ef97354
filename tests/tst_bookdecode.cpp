// SPDX-License-Identifier: GPL-3.0-or-later
// Telling a book's encoding and decoding it: byte order marks, UTF-16 without one, UTF-8 with stray
// bytes, the detector's encodings, and an encoding the reader chooses. The fixtures are a chunk of a
// real e-text and short texts of our own, converted in the test by Qt's converter (ICU), which the
// program does not use, so that a fault shared by the converter and the program cannot hide.
#include "book/BookText.h"
#include "common/CodePage.h"
#include "common/TextConverter.h"
#include "common/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using TextEncoding::Encoding;
// Lets an Encoding stand in a QTest data column.
Q_DECLARE_METATYPE(TextEncoding::Encoding)

namespace {

// The fixtures use only characters that the encodings they are written in can hold, since
// encoded() stops the run when one cannot.
const QString Russian = QString::fromUtf8(
    "Глава первая\n\n"
    "Поздним осенним вечером старый учитель вернулся домой из города. Дождь шёл с самого утра, и "
    "дорога превратилась в грязную реку. Он снял мокрое пальто, зажёг лампу на столе и долго смотрел "
    "на письмо, которое лежало там с прошлой недели.\n\n"
    "Письмо было от сына. Сын писал, что приедет весной, что работа идёт хорошо и что он часто "
    "вспоминает их маленький дом у реки. Учитель улыбнулся, поставил чайник и сел у окна.\n");
// The German text has typographic opening and closing quotes, which Windows-1252 holds but
// ISO-8859-1 does not; deLatin1 below replaces them.
const QString German = QString::fromUtf8(
    "Kapitel 1\n\n"
    "Als die Glocken der alten Kirche zwölf schlugen, stand Jürgen noch immer vor der Tür des Bäckers. "
    "Er hatte seit dem frühen Morgen nichts gegessen, und der Geruch von frischem Brot ließ ihn nicht "
    "los. „Heute ist Markttag“, sagte die Frau hinter dem Ladentisch, „da gibt es für Nachzügler keine "
    "Brötchen mehr.“ Jürgen nickte, zählte die Münzen in seiner Tasche und kaufte ein großes Stück "
    "Käsekuchen.\n");
const QString Polish = QString::fromUtf8(
    "Rozdział pierwszy\n\n"
    "Było już późno, gdy Zofia wróciła z miasta. Na stole leżał list od brata, który od dwóch lat "
    "mieszkał za granicą. Pisał, że zdrowie mu dopisuje, że praca idzie dobrze i że tęskni za "
    "ojczystym krajem. Zofia długo siedziała przy oknie, patrząc na ciemny ogród, w którym wiatr "
    "poruszał gałęziami starej gruszy.\n");
// The simplified text is written in GB18030 and the traditional one in Big5.
const QString Chinese = QString::fromUtf8(
    "第一章\n\n那天晚上，老师从城里回到家中。雨从早上一直下个不停，路上全是泥水。他脱下湿透的外衣，"
    "点亮桌上的灯，看着上个星期寄来的信。信是儿子写的。儿子说春天会回来，工作很顺利，他常常想起河边的那座小房"
    "子。\n");
const QString ChineseTraditional = QString::fromUtf8(
    "第一章\n\n那天晚上，老師從城裡回到家中。雨從早上一直下個不停，路上全是泥水。他脫下濕透的外衣，"
    "點亮桌上的燈，看著上個星期寄來的信。信是兒子寫的。兒子說春天會回來，工作很順利，他常常想起河邊的那座小房"
    "子。\n");
const QString Japanese = QString::fromUtf8(
    "第一章\n\nその夜、先生は町から家に帰ってきた。雨は朝からずっと降り続いていて、道はすっかりぬかるんでいた"
    "。"
    "彼はぬれた上着を脱ぎ、机の上のランプをつけて、先週届いた手紙を長い間見つめていた。手紙は息子からだった。"
    "春には帰ると書いてあった。\n");
const QString Korean = QString::fromUtf8(
    "제1장\n\n그날 밤, 선생님은 시내에서 집으로 돌아왔다. 비는 아침부터 계속 내렸고 길은 온통 진흙탕이 "
    "되었다. 그는 젖은 외투를 벗고 책상 위의 등불을 켠 뒤 지난주에 온 편지를 오랫동안 바라보았다. 편지는 "
    "아들에게서 온 것이었다.\n");

// The start of a real e-text, its legal header and first pages (ASCII, CR LF), cut at a line's
// end; an English paragraph of our own where the shared books are not.
QString englishChunk()
{
    // LEXORA_BOOKS names the folder of shared books; when alice.txt cannot be opened there, forty
    // CR LF lines of our own take its place.
    QFile file(QDir(qEnvironmentVariable("LEXORA_BOOKS")).filePath(QStringLiteral("alice.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral(
                   "Alice was beginning to get very tired of sitting by her sister on the bank.\r\n")
            .repeated(40);
    // The first 12000 bytes are cut just after their last LF so that no line is broken off; with
    // no LF at all, lastIndexOf gives -1 and the chunk is empty.
    const QByteArray start = file.read(12000);
    return QString::fromLatin1(start.left(start.lastIndexOf('\n') + 1));
}

// Text in an encoding, by Qt's converter; a mark first when asked.
QByteArray encoded(const QString &text, const char *encoding, bool mark = false)
{
    QStringEncoder encoder(encoding,
                           mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    // qFatal stops the whole test program, since a fixture that cannot be built would make every
    // row after it meaningless.
    if (!encoder.isValid())
        qFatal("Qt's converter does not know %s", encoding);
    QByteArray bytes = encoder.encode(text);
    // hasError is set when a character of the text has no form in the encoding.
    if (encoder.hasError())
        qFatal("%s cannot hold the fixture", encoding);
    return bytes;
}

// What the view holds for a text: its line breaks folded to one CR each.
QString folded(const QString &text)
{
    // The expected text goes through BookText::decode, so each row expects the program's own
    // folding of line breaks rather than a copy of it.
    return BookText::decode(text.toUtf8());
}

} // namespace

class TestBookDecode : public QObject
{
    Q_OBJECT

private slots:
    // Each encoding is told from its bytes, and the text read is the text written, character for
    // character, so every position is where it was.
    void detectsAndDecodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Encoding>("encoding");
        // compact: the store holds one byte a character, either as Latin-1 or through a code page.
        QTest::addColumn<bool>("compact");
        const QString english = englishChunk();
        // Each text starts with the English chunk, as a real e-text in that language would.
        const QString ru = english + QStringLiteral("\r\n") + Russian;
        const QString de = english + QStringLiteral("\r\n") + German;
        QString deLatin1 = de;
        // The two typographic quotes are made ASCII quotes so that the ISO-8859-1 fixture can be
        // encoded.
        deLatin1.replace(QChar(0x201E), QLatin1Char('"')).replace(QChar(0x201C), QLatin1Char('"'));
        const QString pl = english + QStringLiteral("\r\n") + Polish;
        auto row = [](const char *name, const QByteArray &bytes, const QString &text, Encoding e,
                      bool compact) { QTest::newRow(name) << bytes << text << e << compact; };
        row("UTF-8 without a mark", encoded(ru, "UTF-8"), ru, Encoding::Utf8, false);
        row("UTF-8 with a mark: the mark is no character", encoded(ru, "UTF-8", true), ru, Encoding::Utf8,
            false);
        row("UTF-16LE with a mark", encoded(ru, "UTF-16LE", true), ru, Encoding::Utf16LE, false);
        row("UTF-16BE with a mark", encoded(ru, "UTF-16BE", true), ru, Encoding::Utf16BE, false);
        row("UTF-16LE without a mark", encoded(ru, "UTF-16LE"), ru, Encoding::Utf16LE, false);
        row("UTF-16BE without a mark", encoded(ru, "UTF-16BE"), ru, Encoding::Utf16BE, false);
        row("UTF-16LE without a mark, Chinese alone", encoded(Chinese, "UTF-16LE"), Chinese,
            Encoding::Utf16LE, false);
        // Every character of the English chunk fits in one byte, so even this UTF-16 book is held
        // compactly.
        row("UTF-16 of an English e-text is held one byte a character", encoded(english, "UTF-16LE", true),
            english, Encoding::Utf16LE, true);
        row("UTF-32LE with a mark", encoded(ru, "UTF-32LE", true), ru, Encoding::Utf32LE, false);
        row("UTF-32BE with a mark", encoded(ru, "UTF-32BE", true), ru, Encoding::Utf32BE, false);
        // Not compact: the typographic quotes lie beyond Latin-1, and Windows-1252 has no code
        // page to hold them in one byte.
        row("Windows-1252 German", encoded(de, "windows-1252"), de, Encoding::Windows1252, false);
        row("ISO-8859-1 German reads as Windows-1252, one byte a character", encoded(deLatin1, "ISO-8859-1"),
            deLatin1, Encoding::Windows1252, true);
        row("Windows-1250 Polish, one byte a character", encoded(pl, "windows-1250"), pl,
            Encoding::Windows1250, true);
        row("ISO-8859-2 Polish, one byte a character", encoded(pl, "ISO-8859-2"), pl, Encoding::Iso8859_2,
            true);
        row("Windows-1251 Russian, one byte a character", encoded(ru, "windows-1251"), ru,
            Encoding::Windows1251, true);
        row("KOI8-R Russian, one byte a character", encoded(ru, "KOI8-R"), ru, Encoding::Koi8R, true);
        row("CP866 Russian, one byte a character", encoded(ru, "IBM866"), ru, Encoding::Cp866, true);
        row("ISO-8859-5 Russian, one byte a character", encoded(ru, "ISO-8859-5"), ru, Encoding::Iso8859_5,
            true);
        // The CJK texts follow the English chunk with no line break between them.
        const QString zh = english + Chinese;
        const QString tw = english + ChineseTraditional;
        const QString ja = english + Japanese;
        const QString ko = english + Korean;
        row("GB18030 Chinese", encoded(zh, "GB18030"), zh, Encoding::Gb18030, false);
        row("Big5 Chinese", encoded(tw, "Big5"), tw, Encoding::Big5, false);
        row("Shift_JIS Japanese", encoded(ja, "Shift_JIS"), ja, Encoding::ShiftJis, false);
        row("EUC-JP Japanese", encoded(ja, "EUC-JP"), ja, Encoding::EucJp, false);
        row("EUC-KR Korean", encoded(ko, "EUC-KR"), ko, Encoding::EucKr, false);
        // As in one of the old e-texts: too few to tell, and the detector's guess was a DOS code page.
        const QByteArray fewBytes = english.toLatin1() + "r\x82sum\x82 r\x82sum\x82\r\n";
        row("four bytes beyond ASCII in an English e-text stay Windows-1252", fewBytes,
            english + QString::fromUtf8("r‚sum‚ r‚sum‚\r\n"), Encoding::Windows1252, false);
    }
    void detectsAndDecodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(Encoding, encoding);
        QFETCH(bool, compact);
        QCOMPARE(TextEncoding::name(BookText::detectEncoding(bytes)), TextEncoding::name(encoding));
        // found is preset to an encoding most rows do not expect, so a decodeBook that leaves it
        // alone fails them.
        Encoding found = Encoding::Big5;
        const TextStore store = BookText::decodeBook(bytes, &found);
        QCOMPARE(TextEncoding::name(found), TextEncoding::name(encoding));
        const QString expected = folded(text);
        QCOMPARE(store.chars().toString(), expected);
        QCOMPARE(store.isCompact(), compact);
        // After folding, every line break is one CR, so there is one line more than there are CRs.
        QCOMPARE(store.lineCount(), expected.count(QChar(13)) + 1);
        // Chosen by the reader, the same encoding reads the same.
        QCOMPARE(BookText::decodeBook(bytes, nullptr, encoding).chars().toString(), expected);
    }

    // A book that is UTF-8 but for a few bytes reads as UTF-8: each bad byte is one U+FFFD and
    // every character after it stays where it was.
    void strayBytesInUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Encoding>("encoding");
        // The German part, with Käsekuchen, comes after every fault that is put before Письмо.
        const QString book = englishChunk() + Russian + German;
        const QByteArray utf8 = book.toUtf8();
        // The byte offset and the character offset of Письмо differ, and both are needed to put
        // the fault at the same place in the bytes and in the text.
        const qsizetype middle = utf8.indexOf(QString::fromUtf8("Письмо").toUtf8());
        const qsizetype middleChar = book.indexOf(QString::fromUtf8("Письмо"));
        const QString r(1, QChar(0xFFFD));
        QTest::newRow("one stray byte is one replacement character")
            << utf8.left(middle) + "\xff" + utf8.mid(middle)
            << book.left(middleChar) + r + book.mid(middleChar) << Encoding::Utf8;
        // A lone lead byte before a space gives one U+FFFD, and the space is kept.
        QTest::newRow("a character's first byte alone, before ASCII")
            << utf8.left(middle) + "\xd0 " + utf8.mid(middle)
            << book.left(middleChar) + r + QLatin1Char(' ') + book.mid(middleChar) << Encoding::Utf8;
        QTest::newRow("a download cut in the middle of a character")
            << book.toUtf8() + QByteArray("\xd0") << book + r << Encoding::Utf8;
        // Three bytes of a four-byte sequence give three U+FFFD, one a byte, not one for the whole
        // sequence.
        QTest::newRow("a four-byte character cut after three: one replacement character a byte")
            << book.toUtf8() + QByteArray("\xf0\x9f\x98") << book + r + r + r << Encoding::Utf8;
        QTest::newRow("stray bytes after a byte order mark")
            << QByteArray("\xef\xbb\xbf") + utf8.left(middle) + "\x93\x94" + utf8.mid(middle)
            << book.left(middleChar) + r + r + book.mid(middleChar) << Encoding::Utf8;
        // Only two valid sequences stand against the stray bytes, so the bytes are taken as
        // Windows-1252 and the valid sequences are read byte by byte too.
        QTest::newRow("too few valid sequences to excuse a stray byte: Windows-1252")
            << QByteArray("caf\xc3\xa9 na\xc3\xafve \xe9t\xe9") << QString::fromUtf8("cafÃ© naÃ¯ve été")
            << Encoding::Windows1252;
    }
    void strayBytesInUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(Encoding, encoding);
        // Preset as in detectsAndDecodes.
        Encoding found = Encoding::Big5;
        const TextStore store = BookText::decodeBook(bytes, &found);
        QCOMPARE(TextEncoding::name(found), TextEncoding::name(encoding));
        const QString expected = folded(text);
        QCOMPARE(store.chars().toString(), expected);
        // The place of a word after the fault, as a bookmark stores it.
        const QString word = QString::fromUtf8("Käsekuchen");
        // Only rows built from the book have the word; the short Windows-1252 row is skipped.
        if (text.contains(word))
            QCOMPARE(store.chars().toString().indexOf(word), expected.indexOf(word));
    }

    // The reader may choose the encoding; the bytes are then read in it whatever they look like.
    void chosenEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("compact");
        const QByteArray cp1251 = encoded(Russian, "windows-1251");
        QTest::newRow("Windows-1251 bytes read as KOI8-R")
            << cp1251 << Encoding::Koi8R << QStringDecoder("KOI8-R").decode(cp1251).operator QString()
            << true;
        // The expected text comes from BookText::decode, which the row name ties to the old rule
        // for these bytes.
        QTest::newRow("Windows-1251 bytes read as Windows-1252, as the old rule read them")
            << cp1251 << Encoding::Windows1252 << BookText::decode(cp1251) << true;
        QTest::newRow("valid UTF-8 read as Windows-1252")
            << QByteArray("caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d") << Encoding::Windows1252
            << QString::fromUtf8("cafÃ© â€œqâ€\u009d") << false;
        QTest::newRow("Windows-1252 read as UTF-8: each byte that does not decode is one U+FFFD")
            << QByteArray("r\xe9sum\xe9 \x93q\x94") << Encoding::Utf8
            << QString::fromUtf8("r\uFFFDsum\uFFFD \uFFFDq\uFFFD") << false;
        QTest::newRow("ISO-8859-1 German is held one byte a character")
            << encoded(QString::fromUtf8("Jürgen zählte die Münzen.\n"), "ISO-8859-1") << Encoding::Iso8859_1
            << QString::fromUtf8("Jürgen zählte die Münzen.\r") << true;
        QTest::newRow("a byte Windows-1251 leaves undefined is U+FFFD")
            << QByteArray("a\x98z") << Encoding::Windows1251 << QString::fromUtf8("a\uFFFDz") << true;
        QTest::newRow("line breaks of every kind folded in a one-byte encoding")
            << QByteArray("\xc0\r\n\xc1\n\xc2\r\xc3\0", 9) << Encoding::Windows1251
            << QString::fromUtf8("А\rБ\rВ\rГ\uFFFD") << true;
        // KOI8-R defines every byte, so no byte of it stands for U+FFFD.
        QTest::newRow("a NUL in KOI8-R, whose page has no U+FFFD, makes the book UTF-16")
            << QByteArray("\xe7\xcc\xc1\xd7\xc1\r\n1\0\xc4\xc1", 11) << Encoding::Koi8R
            << QString::fromUtf8("Глава\r1\uFFFDда") << false;
        QTest::newRow("line breaks of every kind folded in UTF-16")
            << encoded(QStringLiteral("a\r\nb\nc\rd") + QChar(0x2029) + QStringLiteral("e"), "UTF-16BE")
            << Encoding::Utf16BE << QStringLiteral("a\rb\rc\rd\re") << true;
        QTest::newRow("a GB18030 character cut short by the end is one U+FFFD a byte")
            << encoded(QString::fromUtf8("第一章"), "GB18030") + "\x81" << Encoding::Gb18030
            << QString::fromUtf8("第一章\uFFFD") << false;
    }
    void chosenEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, chosen);
        QFETCH(QString, text);
        QFETCH(bool, compact);
        Encoding found = Encoding::Big5;
        const TextStore store = BookText::decodeBook(bytes, &found, chosen);
        // With a chosen encoding, found reports that encoding back.
        QCOMPARE(TextEncoding::name(found), TextEncoding::name(chosen));
        QCOMPARE(store.chars().toString(), folded(text));
        QCOMPARE(store.isCompact(), compact);
    }

    // A book in a one-byte encoding is held in its own bytes through the encoding's code page, and
    // reads as its UTF-16 decoding does: the same character at every position. Latin-1 and
    // Windows-1252 books keep the form they always had (no page).
    void everyByteOfAOneByteEncoding_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("paged");
        // One row for each single-byte encoding in the program's table.
        for (const TextEncoding::EncodingInfo &e : TextEncoding::encodings()) {
            if (!e.singleByte)
                continue;
            const bool latin1 = e.encoding == Encoding::Iso8859_1;
            const bool cp1252 = e.encoding == Encoding::Windows1252;
            const QByteArray name = QByteArray(e.name) + (cp1252   ? ": UTF-16, as it always was"
                                                          : latin1 ? ": Latin-1, no page"
                                                                   : ": its code page");
            // Every encoding is compact except Windows-1252, and only those other than
            // Windows-1252 and Latin-1 have a page.
            QTest::newRow(name.constData()) << e.encoding << !cp1252 << (!cp1252 && !latin1);
        }
    }
    void everyByteOfAOneByteEncoding()
    {
        QFETCH(Encoding, encoding);
        QFETCH(bool, compact);
        QFETCH(bool, paged);
        // Every byte but the line breaks and NUL, which are folded; twice, the second time backward,
        // with a line break between.
        QByteArray line;
        // Bytes 1 to 255 but LF and CR, 253 in all; NUL is left out by starting at 1.
        for (int b = 1; b < 256; ++b) {
            if (b != 10 && b != 13)
                line.append(char(b));
        }
        QByteArray back = line;
        std::reverse(back.begin(), back.end());
        const QString utf16 = TextConverter::decode(line, encoding);
        QString reversed = utf16;
        std::reverse(reversed.begin(), reversed.end());
        // The CR LF between the two halves folds to a single CR.
        const QString expected = utf16 + QChar(13) + reversed;
        const TextStore store = BookText::decodeBook(line + "\r\n" + back, nullptr, encoding);
        QCOMPARE(store.isCompact(), compact);
        // A paged store and the view it gives out hold the same page.
        QCOMPARE(store.codePage() != nullptr, paged);
        QCOMPARE(store.chars().codePage(), store.codePage());
        QCOMPARE(store.size(), expected.size());
        // Comparing character by character names the first position that differs, with both code
        // points.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (store.at(i) != expected.at(i))
                QFAIL(qPrintable(QStringLiteral("position %1: U+%2, not U+%3")
                                     .arg(i)
                                     .arg(store.at(i).unicode(), 4, 16, QLatin1Char('0'))
                                     .arg(expected.at(i).unicode(), 4, 16, QLatin1Char('0'))));
        }
        QCOMPARE(store.chars().toString(), expected);
        // With one character a byte, the first line holds 253 characters, so 200 to 319 spans the
        // CR at 253.
        QCOMPARE(store.mid(200, 120), expected.mid(200, 120));
        QCOMPARE(store.lineCount(), 2);
        // The second line starts just after that CR.
        QCOMPARE(store.lineStart(1), utf16.size() + 1);
    }

    // Random mixes of a code page's letters, every kind of line break and NULs, so that the
    // folding in place meets every alignment of its sixteen-byte blocks and every lag of the
    // output behind the input; the text must be the table's, break for break.
    void codePageFoldsAsTheTable_data()
    {
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("withNul");
        QTest::newRow("Windows-1251, NULs held by the byte of U+FFFD") << Encoding::Windows1251 << true;
        QTest::newRow("Windows-1251 without NULs") << Encoding::Windows1251 << false;
        QTest::newRow("KOI8-R without NULs") << Encoding::Koi8R << false;
        QTest::newRow("KOI8-R, whose page has no U+FFFD: a NUL makes the book UTF-16")
            << Encoding::Koi8R << true;
        QTest::newRow("CP866 without NULs") << Encoding::Cp866 << false;
        QTest::newRow("ISO-8859-2 without NULs") << Encoding::Iso8859_2 << false;
    }
    void codePageFoldsAsTheTable()
    {
        QFETCH(Encoding, encoding);
        QFETCH(bool, withNul);
        // The pieces mix every pairing of CR and LF, a run of sixteen bytes and a longer one, so
        // that the breaks fall at every offset within a block.
        QList<QByteArray> pieces = {"\r\n",
                                    "\n",
                                    "\r",
                                    "\r\r\n",
                                    "\n\r",
                                    "a",
                                    " ",
                                    "Chapter ",
                                    "\xc0\xe1\xf2",
                                    "0123456789abcdef",
                                    "\x98",
                                    "\xff\x80",
                                    "a longer run of letters, past one block \xe0\xe0\xe0\xe0\xe0"};
        if (withNul)
            pieces.append(QByteArray("\0", 1));
        // The table gives the character of each byte, and the expected text is built from it one
        // byte at a time, apart from decodeBook.
        const TextConverter::ByteTable table = TextConverter::byteTable(encoding);
        // A fixed seed makes every round repeatable.
        QRandomGenerator random(1251);
        for (int round = 0; round < 500; ++round) {
            QByteArray bytes;
            // Up to 119 pieces a round, and none at all gives an empty book.
            const int count = int(random.bounded(120));
            for (int i = 0; i < count; ++i)
                bytes += pieces.at(int(random.bounded(pieces.size())));
            QString expected;
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                const auto b = uchar(bytes.at(i));
                // A CR just before an LF is taken with it as one break, so "\r\r\n" gives two
                // breaks and "\n\r" gives two.
                if (b == 13 && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                    ++i;
                expected += b == 10 || b == 13 ? QChar(13) : b == 0 ? QChar(0xFFFD) : QChar(table[b]);
            }
            const TextStore store = BookText::decodeBook(bytes, nullptr, encoding);
            // The failure message carries the round's bytes, percent-encoded, so that a failing
            // case can be rebuilt.
            const QByteArray where = "bytes: " + bytes.toPercentEncoding();
            QVERIFY2(store.chars().toString() == expected, where);
            // The store stays compact unless a NUL must become U+FFFD in a page with no byte for
            // it.
            const bool nulWithoutByte = bytes.contains('\0') && !CodePage::of(encoding)->holds(u"\uFFFD");
            QVERIFY2(store.isCompact() == !nulWithoutByte, where);
            QVERIFY2(store.lineCount() == expected.count(QChar(13)) + 1, where);
        }
    }

    // UTF-16 without a byte order mark is told by where its NULs fall; files of other kinds with
    // NULs in them are not taken for it.
    void looksLikeUtf16_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf16");
        QTest::addColumn<Encoding>("order");
        // 8-bit prose with no NUL in it, added after the first line of the NUL row below.
        const QByteArray prose =
            QByteArray("It was the best of times, it was the worst of times.\r\n").repeated(200);
        QTest::newRow("English, little-endian")
            << encoded(englishChunk(), "UTF-16LE") << true << Encoding::Utf16LE;
        QTest::newRow("Russian, big-endian") << encoded(Russian, "UTF-16BE") << true << Encoding::Utf16BE;
        // The full-width punctuation leaves the two line feeds as the only ASCII, so their high
        // bytes are the only NULs to go by.
        QTest::newRow("Chinese, its NULs only in the line breaks")
            << encoded(Chinese, "UTF-16LE") << true << Encoding::Utf16LE;
        // The length is given because the header holds NULs; when the bytes are not taken for
        // UTF-16, found keeps its preset Utf8, which the order column expects.
        QTest::newRow("an ELF program")
            << QByteArray("\x7f"
                          "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0",
                          24)
            << false << Encoding::Utf8;
        QTest::newRow("a PNG image") << QByteArray(
                                            "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0",
                                            29)
                                     << false << Encoding::Utf8;
        QTest::newRow("a NUL in the first line of an 8-bit text")
            << QByteArray("Title\0 of the book\r\n", 20) + prose << false << Encoding::Utf8;
        // A single NUL, at the 8000th byte, with no line break anywhere.
        QTest::newRow("letters and one NUL, no line break")
            << QByteArray(7999, 'a') + QByteArray(1, '\0') << false << Encoding::Utf8;
        // 8000 letters then 4096 NULs: NULs that fall on both byte positions, not in one only.
        QTest::newRow("letters, then NULs on both sides")
            << QByteArray(8000, 'a') + QByteArray(4096, '\0') << false << Encoding::Utf8;
        QTest::newRow("no NUL at all") << prose << false << Encoding::Utf8;
    }
    void looksLikeUtf16()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf16);
        QFETCH(Encoding, order);
        // Preset to Utf8, the order the rows expect when no UTF-16 is found.
        Encoding found = Encoding::Utf8;
        QCOMPARE(BookText::looksLikeUtf16(bytes, &found), utf16);
        QCOMPARE(TextEncoding::name(found), TextEncoding::name(order));
    }

    // A book file in UTF-16 without a mark is opened though NULs fill its first bytes; other files
    // with NULs there are still refused.
    void readStoreOpensUtf16_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("UTF-16LE without a mark") << encoded(Russian, "UTF-16LE") << true;
        QTest::newRow("an ELF program")
            << QByteArray("\x7f"
                          "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0",
                          24)
            << false;
    }
    void readStoreOpensUtf16()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        try {
            Encoding found = Encoding::Utf8;
            // readStore refuses a file by throwing, which the catch below counts as the file not
            // opening.
            const TextStore store = BookText::readStore(path, &found);
            QVERIFY(opens);
            QCOMPARE(store.chars().toString(), folded(Russian));
            QCOMPARE(found, Encoding::Utf16LE);
        } catch (const std::exception &) {
            // Reached for the ELF file; a UTF-16 file reaching here fails on opens.
            QVERIFY(!opens);
        }
    }

    // Every encoding has a name that reads back to it, in any case, and is known to the converter.
    void names()
    {
        for (const TextEncoding::EncodingInfo &e : TextEncoding::encodings()) {
            Encoding back = Encoding::Utf8;
            // Each name, lower-cased, must read back through fromName to its encoding.
            QVERIFY2(TextEncoding::fromName(TextEncoding::name(e.encoding).toLower(), &back), e.name);
            QCOMPARE(back, e.encoding);
            QCOMPARE(TextEncoding::info(e.encoding).encoding, e.encoding);
        }
        Encoding back = Encoding::Utf8;
        // Automatic is no encoding, so fromName refuses it.
        QVERIFY(!TextEncoding::fromName(u"Automatic", &back));
        // IBM866, the name Qt's converter uses for CP866 above, is also taken.
        QVERIFY(TextEncoding::fromName(u"IBM866", &back));
        QCOMPARE(back, Encoding::Cp866);
    }
};

QTEST_GUILESS_MAIN(TestBookDecode)
#include "tst_bookdecode.moc"
