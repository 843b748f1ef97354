// SPDX-License-Identifier: GPL-3.0-or-later
// The bookmark file's bytes: writing, the line and indentation rules, and every way a read stops.
#include "common/LexoraError.h"
#include "contents/BookmarkFormat.h"

#include <QTest>

using BookmarkFormat::Entry;
using BookmarkFormat::Fault;
using TextEncoding::Encoding;

// Without these declarations, QTest::addColumn and QFETCH could not carry the two enum types.
Q_DECLARE_METATYPE(TextEncoding::Encoding)
Q_DECLARE_METATYPE(BookmarkFormat::Fault::Kind)

class TestBookmarkFormat : public QObject
{
    Q_OBJECT

private slots:
    void write_data();
    void write();
    void splitLines_data();
    void splitLines();
    void skipIndent_data();
    void skipIndent();
    void read_data();
    void read();
    void captionEncoding_data();
    void captionEncoding();
    void otherEncodingsWriteMarkedUtf8_data();
    void otherEncodingsWriteMarkedUtf8();
    void markedFileReadsAsUtf8_data();
    void markedFileReadsAsUtf8();
    void roundTrip();
    void faultRaisesItsKind();
};

namespace {

// "level:caption:position" per entry, joined by "|"; levels keep the table readable.
QString describe(const QVector<Entry> &entries)
{
    QStringList parts;
    for (const Entry &e : entries)
        parts << QStringLiteral("%1:%2:%3").arg(e.level).arg(e.caption).arg(e.position);
    return parts.join(QLatin1Char('|'));
}

// Reverses describe() for building entries from a table row. Splitting on "|" skips empty parts,
// so an empty string gives no entries. Each part must have three fields, and a caption cannot hold
// ':' or '|'. For example, "0:End:2147483647" gives level 0, caption End and the largest int
// position.
QVector<Entry> entriesOf(const QString &description)
{
    QVector<Entry> out;
    for (const QString &part : description.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        out.append(Entry{f[0].toInt(), f[1], f[2].toInt()});
    }
    return out;
}

// Two top-level chapters, the first holding one bookmark one level down and another two levels
// down, with CR LF after each line.
const QByteArray SampleFile =
    "CHAPTER 1\r\n152\r\n\tDuel at dawn\r\n231\r\n\t\tSecond look\r\n240\r\nCHAPTER 2\r\n780\r\n";
// The same tree as SampleFile, one "level:caption:position" per entry.
const QString SampleEntries =
    QStringLiteral("0:CHAPTER 1:152|1:Duel at dawn:231|2:Second look:240|0:CHAPTER 2:780");

} // namespace

void TestBookmarkFormat::write_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two chapters with nested bookmarks") << SampleEntries << SampleFile;
    QTest::newRow("no nodes give an empty file") << QString() << QByteArray();
    // The position is written in decimal with its minus sign.
    QTest::newRow("negative position with its minus sign") << "0:Before:-5" << QByteArray("Before\r\n-5\r\n");
    QTest::newRow("largest position") << "0:End:2147483647" << QByteArray("End\r\n2147483647\r\n");
    // Level 1 with an empty caption still writes its one tab before the line break.
    QTest::newRow("empty caption") << "1::7" << QByteArray("\t\r\n7\r\n");
}

void TestBookmarkFormat::write()
{
    QFETCH(QString, entries);
    QFETCH(QByteArray, expected);
    // UTF-8 is used for every row, because these rows are about layout, not encoding.
    QCOMPARE(BookmarkFormat::write(entriesOf(entries), Encoding::Utf8), expected);
}

void TestBookmarkFormat::splitLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // CR, LF and CR LF each end a line. An LF followed by a CR counts as two breaks, so it leaves
    // an empty line between them.
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    QTest::newRow("mixed breaks") << QByteArray("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final break is optional") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("empty line inside is a line") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("empty line at the end is a line") << QByteArray("a\r\n\r\n") << QStringList{"a", ""};
    QTest::newRow("LF then CR are two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("empty file has no lines") << QByteArray() << QStringList{};
    QTest::newRow("one break is one empty line") << QByteArray("\r\n") << QStringList{""};
    // The length is given because the literal holds a NUL, and without it the array would end at
    // that NUL. The test expects the lines to stop at the NUL even though bytes follow it.
    QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << QStringList{"a", "b"};
    QTest::newRow("NUL first gives nothing") << QByteArray("\0a\r\n", 4) << QStringList{};
}

void TestBookmarkFormat::splitLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QStringList got;
    // Each line is a view into the bytes and is turned into a QString only for the comparison.
    for (QByteArrayView v : BookmarkFormat::splitLines(bytes))
        got << QString::fromLatin1(v);
    QCOMPARE(got, lines);
}

void TestBookmarkFormat::skipIndent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("rest");

    // A tab and a space each count as one level, and only these two characters count as
    // indentation.
    QTest::newRow("tabs") << "\t\tSecond look" << 2 << "Second look";
    QTest::newRow("spaces count one each") << "   x" << 3 << "x";
    QTest::newRow("tabs and spaces mixed") << " \t \tx y" << 4 << "x y";
    QTest::newRow("no indentation") << "CHAPTER 1" << 0 << "CHAPTER 1";
    QTest::newRow("only indentation") << "\t \t" << 3 << "";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("other blanks are not indentation") << "\vx" << 0 << "\vx";
}

void TestBookmarkFormat::skipIndent()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, rest);
    // Starting from -1 shows that SkipIndent writes the count even when it is 0.
    int got = -1;
    QCOMPARE(BookmarkFormat::SkipIndent(text, &got).toString(), rest);
    QCOMPARE(got, count);
}

void TestBookmarkFormat::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<bool>("hasChapters");
    QTest::addColumn<BookmarkFormat::Fault::Kind>("fault");
    QTest::addColumn<QString>("message");

    const auto ok = Fault::None;
    QTest::newRow("two chapters with nested bookmarks") << SampleFile << SampleEntries << true << ok << "";
    QTest::newRow("empty file gives no nodes and no chapters") << QByteArray() << "" << false << ok << "";
    QTest::newRow("spaces as indentation, one per level")
        << QByteArray(
               "CHAPTER 1\r\n152\r\n Duel at dawn\r\n231\r\n  Second look\r\n240\r\nCHAPTER 2\r\n780\r\n")
        << SampleEntries << true << ok << "";
    QTest::newRow("lone LF and lone CR line ends")
        << QByteArray("CHAPTER 1\n152\r\tDuel at dawn\r231\n\t\tSecond look\r\n240\nCHAPTER 2\r780")
        << SampleEntries << true << ok << "";
    // The first entry is always level 0, whatever its indentation. B, one tab in, then becomes
    // level 1.
    QTest::newRow("first entry is top-level whatever its indentation")
        << QByteArray("\t\tA\r\n1\r\n\tB\r\n2\r\n") << "0:A:1|1:B:2" << false << ok << "";
    // An entry may climb back any number of levels. D returns to 1 under A, and E returns to 0.
    QTest::newRow("shallower entry climbs to its level")
        << QByteArray("A\r\n1\r\n\tB\r\n2\r\n\t\tC\r\n3\r\n\tD\r\n4\r\nE\r\n5\r\n")
        << "0:A:1|1:B:2|2:C:3|1:D:4|0:E:5" << false << ok << "";
    // Leading spaces, a plus or minus sign and a "$" hex prefix are accepted; "$FF" reads as 255.
    QTest::newRow("positions with leading spaces, sign and hex")
        << QByteArray("A\r\n  12\r\nB\r\n+7\r\nC\r\n-3\r\nD\r\n$FF\r\n") << "0:A:12|0:B:7|0:C:-3|0:D:255"
        << false << ok << "";
    // CHAPTER may appear anywhere in a caption. The next row shows that "Chapter" and "chapter" do
    // not count, so the match is case-sensitive.
    QTest::newRow("CHAPTER in a bookmark caption sets chapters")
        << QByteArray("My CHAPTER notes\r\n5\r\n") << "0:My CHAPTER notes:5" << true << ok << "";
    QTest::newRow("edited chapter captions without CHAPTER clear chapters")
        << QByteArray("Chapter one\r\n5\r\nchapter two\r\n9\r\n") << "0:Chapter one:5|0:chapter two:9"
        << false << ok << "";
    // These caption bytes are not valid UTF-8, so they are read as Windows-1252 even though the
    // read asks for UTF-8.
    QTest::newRow("caption bytes that are not UTF-8 read as Windows-1252")
        << QByteArray("Caf\xe9 \x93x\x94\r\n1\r\n") << QString::fromUtf8("0:Café “x”:1") << false << ok << "";
    // The length keeps the NUL and the bytes after it. The read stops at the NUL, so B is never
    // seen and the file counts as whole.
    QTest::newRow("NUL ends the file between entries")
        << QByteArray("A\r\n1\r\n\0B\r\n2\r\n", 14) << "0:A:1" << false << ok << "";

    // Captions longer than the tree can show quickly are cut, the rest of the file still reads.
    const QByteArray longCaption(5000, 'x');
    // A cut caption keeps MaxCaptionChars characters and gains U+2026 at the end.
    const QString cut = QString(BookmarkFormat::MaxCaptionChars, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("a caption of 5000 characters is cut, the entries after it read")
        << QByteArray("A\r\n1\r\n\t") + longCaption + "\r\n2\r\nB\r\n3\r\n"
        << QStringLiteral("0:A:1|1:%1:2|0:B:3").arg(cut) << false << ok << "";
    // A caption of exactly MaxCaptionChars characters is the boundary case: it is kept whole, with
    // no ellipsis added.
    QTest::newRow("a caption of exactly the longest length is kept whole")
        << QByteArray(BookmarkFormat::MaxCaptionChars, 'x') + "\r\n1\r\n"
        << QStringLiteral("0:%1:1").arg(QString(BookmarkFormat::MaxCaptionChars, QLatin1Char('x'))) << false
        << ok << "";
    // The CHAPTER check looks at the whole caption, so a CHAPTER past the cut still turns chapters
    // on.
    QTest::newRow("CHAPTER in the part of a long caption that is cut off still counts")
        << longCaption + "CHAPTER\r\n1\r\n"
        << QStringLiteral("0:%1:1").arg(cut) << true << ok << "";
    // The character that would straddle the limit takes two UTF-16 units. The cut falls before it
    // rather than splitting it, which leaves MaxCaptionChars - 1 x's and the ellipsis.
    QTest::newRow("a long caption is not cut inside a character beyond the basic plane")
        << QByteArray(BookmarkFormat::MaxCaptionChars - 1, 'x') + "\xf0\x9f\x98\x80yyy\r\n1\r\n"
        << QStringLiteral("0:%1:1").arg(QString(BookmarkFormat::MaxCaptionChars - 1, QLatin1Char('x')) +
                                        QChar(0x2026))
        << false << ok << "";

    const auto odd = Fault::OddLineCount;
    QTest::newRow("extra empty line at the end")
        << SampleFile + "\r\n"
        << SampleEntries << true << odd << "List index out of bounds (9)";
    // Three lines: the caption CHAPTER 9 is at index 2, and its missing position would be at index
    // 3, the number in the message. The caption still turns chapters on.
    QTest::newRow("caption without position line still counts for chapters")
        << QByteArray("A\r\n1\r\nCHAPTER 9\r\n") << "0:A:1" << true << odd << "List index out of bounds (3)";
    // The NUL ends the text right after "2", so B reads with position 2. The count of lines stays
    // even, so there is no fault.
    QTest::newRow("NUL in the middle of an entry") << QByteArray("A\r\n1\r\nB\r\n2\0"
                                                                 "0\r\n",
                                                                 13)
                                                   << "0:A:1|0:B:2" << false << ok << "";
    // The NUL cuts "B" off from its position, which leaves three lines. The missing position line
    // would be at index 3.
    QTest::newRow("NUL cuts off a position line") << QByteArray("A\r\n1\r\nB\0\r\n2\r\n", 12) << "0:A:1"
                                                  << false << odd << "List index out of bounds (3)";

    const auto deep = Fault::TooDeep;
    // C has three tabs under B at level 1, two levels deeper than allowed. The read stops there,
    // and A and B stay.
    QTest::newRow("two levels deeper fails, earlier nodes stay")
        << QByteArray("A\r\n1\r\n\tB\r\n2\r\n\t\t\tC\r\n3\r\nD\r\n4\r\n") << "0:A:1|1:B:2" << false << deep
        << "TreeView Error";
    QTest::newRow("failing entry's CHAPTER counts")
        << QByteArray("A\r\n1\r\n\t\tCHAPTER 2\r\n3\r\n") << "0:A:1" << true << deep << "TreeView Error";
    // Three leading spaces count as three levels under a level-0 entry, so the caption is too
    // deep.
    QTest::newRow("caption beginning with spaces reads deeper and fails")
        << QByteArray("A\r\n1\r\n   padded\r\n2\r\n") << "0:A:1" << false << deep << "TreeView Error";
    // Both the placement and the position "xyz" are bad, and the placement fault is the one
    // reported.
    QTest::newRow("placement is checked before the position")
        << QByteArray("A\r\n1\r\n\t\tB\r\nxyz\r\n") << "0:A:1" << false << deep << "TreeView Error";

    const auto notInt = Fault::NotAnInteger;
    // The read stops at the first position that is not an integer, so C is never read.
    QTest::newRow("letters as position") << QByteArray("A\r\n1\r\nB\r\nabc\r\nC\r\n3\r\n") << "0:A:1" << false
                                         << notInt << "'abc' is not a valid integer value";
    // The first entry's position line is empty, so no entry is kept at all.
    QTest::newRow("empty position line")
        << QByteArray("A\r\n\r\n") << "" << false << notInt << "'' is not a valid integer value";
    QTest::newRow("trailing space after the position")
        << QByteArray("A\r\n12 \r\n") << "" << false << notInt << "'12 ' is not a valid integer value";
    QTest::newRow("leading tab before the position")
        << QByteArray("A\r\n\t12\r\n") << "" << false << notInt << "'\t12' is not a valid integer value";
    // One past the largest int, 2147483647, which the write table shows as a valid position.
    QTest::newRow("position out of range") << QByteArray("A\r\n2147483648\r\n") << "" << false << notInt
                                           << "'2147483648' is not a valid integer value";
    // A "$" prefix reads as hex, but "0x" does not. The caption before it still turns chapters on.
    QTest::newRow("0x is not a position") << QByteArray("CHAPTER 1\r\n0x10\r\n") << "" << true << notInt
                                          << "'0x10' is not a valid integer value";
    // The first line is taken as a caption and the second as a position. The message is built from
    // Latin-1 so it holds the raw bytes.
    QTest::newRow("binary junk") << QByteArray("\x89PNG\x1a\xff\xfe\r\n\x01\x02\r\n") << "" << false << notInt
                                 << QString::fromLatin1("'\x01\x02' is not a valid integer value");
}

void TestBookmarkFormat::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, entries);
    QFETCH(bool, hasChapters);
    QFETCH(BookmarkFormat::Fault::Kind, fault);
    QFETCH(QString, message);
    // Every row is read as UTF-8, so only the Windows-1252 fallback row sees another encoding.
    const BookmarkFormat::ReadResult r = BookmarkFormat::read(bytes, Encoding::Utf8);
    QCOMPARE(describe(r.entries), entries);
    QCOMPARE(r.hasChapters, hasChapters);
    QCOMPARE(r.fault.kind, fault);
    QCOMPARE(r.fault.message, message);
}

void TestBookmarkFormat::captionEncoding_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");

    const QString cafe = QString::fromUtf8("Café");
    QTest::newRow("UTF-8 book writes UTF-8") << Encoding::Utf8 << cafe << QByteArray("Caf\xc3\xa9") << cafe;
    QTest::newRow("Windows-1252 book writes Windows-1252")
        << Encoding::Windows1252 << cafe << QByteArray("Caf\xe9") << cafe;
    QTest::newRow("Windows-1252 euro and quotes")
        << Encoding::Windows1252 << QString::fromUtf8("€ “x”") << QByteArray("\x80 \x93x\x94")
        << QString::fromUtf8("€ “x”");
    QTest::newRow("character Windows-1252 cannot hold becomes a question mark")
        << Encoding::Windows1252 << QString::fromUtf8("书签") << QByteArray("??") << "??";
    QTest::newRow("UTF-8 keeps any character")
        << Encoding::Utf8 << QString::fromUtf8("书签 😀")
        << QByteArray("\xe4\xb9\xa6\xe7\xad\xbe \xf0\x9f\x98\x80") << QString::fromUtf8("书签 😀");
}

void TestBookmarkFormat::captionEncoding()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, caption);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    // A single top-level entry at position 3 wraps the caption, so the expected file is the
    // caption bytes followed by CR LF, 3 and CR LF.
    const QByteArray file = BookmarkFormat::write({Entry{0, caption, 3}}, encoding);
    QCOMPARE(file, bytes + "\r\n3\r\n");
    const BookmarkFormat::ReadResult r = BookmarkFormat::read(file, encoding);
    QCOMPARE(r.entries.size(), 1);
    QCOMPARE(r.entries[0].caption, readBack);
}

// A book in any encoding but the old two has its file in UTF-8 behind a byte order mark, so every
// caption it can show is kept, and reads back the same.
void TestBookmarkFormat::otherEncodingsWriteMarkedUtf8_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QString>("captions");
    QTest::addColumn<QByteArray>("bytes");
    const QString chapter = QString::fromUtf8("0:ГЛАВА 1:12|1:Письмо сына:340");
    // The byte order mark that opens each file these rows expect.
    const QByteArray mark("\xef\xbb\xbf");
    const QByteArray chapterBytes =
        mark + QString::fromUtf8("ГЛАВА 1\r\n12\r\n\tПисьмо сына\r\n340\r\n").toUtf8();
    // Three different book encodings give the very same bytes: the mark followed by UTF-8.
    QTest::newRow("Windows-1251 book, Cyrillic captions") << Encoding::Windows1251 << chapter << chapterBytes;
    QTest::newRow("KOI8-R book, Cyrillic captions") << Encoding::Koi8R << chapter << chapterBytes;
    QTest::newRow("UTF-16 book") << Encoding::Utf16LE << chapter << chapterBytes;
    QTest::newRow("GB18030 book, a caption beyond the basic plane")
        << Encoding::Gb18030 << QString::fromUtf8("0:第一章 😀:7")
        << mark + QString::fromUtf8("第一章 😀\r\n7\r\n").toUtf8();
    QTest::newRow("ISO-8859-1 book: an encoding of its own, though close to the old one")
        << Encoding::Iso8859_1 << QStringLiteral("0:Caf\u00e9:3")
        << QByteArray("\xef\xbb\xbf"
                      "Caf\xc3\xa9\r\n3\r\n");
    // With nothing to write, the file is empty, without even the mark.
    QTest::newRow("no entries: an empty file, with no mark")
        << Encoding::Windows1251 << QString() << QByteArray();
}

void TestBookmarkFormat::otherEncodingsWriteMarkedUtf8()
{
    QFETCH(Encoding, encoding);
    QFETCH(QString, captions);
    QFETCH(QByteArray, bytes);
    const QByteArray file = BookmarkFormat::write(entriesOf(captions), encoding);
    QCOMPARE(file, bytes);
    // The read must recognise the mark under the same book encoding and give back the captions
    // unchanged.
    const BookmarkFormat::ReadResult r = BookmarkFormat::read(file, encoding);
    QCOMPARE(r.fault.kind, BookmarkFormat::Fault::None);
    QCOMPARE(describe(r.entries), captions);
}

// A file that begins with a byte order mark is UTF-8 whatever the book's encoding, and the mark is
// no part of its first caption; a file without one is read in the book's encoding, as files
// written before were.
void TestBookmarkFormat::markedFileReadsAsUtf8_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("captions");
    const QByteArray marked =
        QByteArray("\xef\xbb\xbf") + QString::fromUtf8("Caf\u00e9 \u201cx\u201d\r\n5\r\n").toUtf8();
    const QString cafe = QString::fromUtf8("0:Caf\u00e9 \u201cx\u201d:5");
    QTest::newRow("marked, UTF-8 book") << Encoding::Utf8 << marked << cafe;
    // The same marked bytes read alike under three different book encodings.
    QTest::newRow("marked, Windows-1252 book") << Encoding::Windows1252 << marked << cafe;
    QTest::newRow("marked, Windows-1251 book") << Encoding::Windows1251 << marked << cafe;
    QTest::newRow("unmarked, Windows-1251 book: Windows-1251 bytes, as an older file has them")
        << Encoding::Windows1251 << QByteArray("\xc3\xcb\xc0\xc2\xc0 1\r\n12\r\n")
        << QString::fromUtf8("0:ГЛАВА 1:12");
    // An unmarked file for a UTF-16 book is read as UTF-8, not as UTF-16.
    QTest::newRow("unmarked, UTF-16 book: read as UTF-8")
        << Encoding::Utf16BE << QString::fromUtf8("ГЛАВА 1\r\n12\r\n").toUtf8()
        << QString::fromUtf8("0:ГЛАВА 1:12");
}

void TestBookmarkFormat::markedFileReadsAsUtf8()
{
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, captions);
    const BookmarkFormat::ReadResult r = BookmarkFormat::read(bytes, encoding);
    QCOMPARE(r.fault.kind, BookmarkFormat::Fault::None);
    QCOMPARE(describe(r.entries), captions);
}

void TestBookmarkFormat::roundTrip()
{
    // A deep and wide tree, captions with odd characters; what a save writes reads back the same.
    QVector<Entry> tree;
    // The level rises by one after each entry whose index divides by 3, never passes 6, and drops
    // to 0 after each index ending a run of seven. For indices 0 to 6 the levels are 0, 1, 1, 1,
    // 2, 2, 2, and then 0 again. Since no entry is more than one level deeper than the one before
    // it, the read never stops as too deep. Positions start at -100, so negatives are covered too.
    int level = 0;
    for (int i = 0; i < 500; ++i) {
        tree.append(Entry{level, QStringLiteral("Node %1 = \"x\" ; [y] é").arg(i), i * 37 - 100});
        level = (i % 7 == 6) ? 0 : qMin(level + (i % 3 == 0 ? 1 : 0), 6);
    }
    const QByteArray bytes = BookmarkFormat::write(tree, Encoding::Utf8);
    const BookmarkFormat::ReadResult r = BookmarkFormat::read(bytes, Encoding::Utf8);
    QCOMPARE(r.fault.kind, Fault::None);
    // The entries are compared field by field against what was written.
    QCOMPARE(r.entries, tree);
    // Writing the entries read back must give the same bytes again.
    QCOMPARE(BookmarkFormat::write(r.entries, Encoding::Utf8), bytes);

    // Captions the format cannot hold are written so that the file stays whole: leading blanks go,
    // line breaks and NULs become spaces, and every later entry survives.
    const QVector<Entry> awkward{{0, QStringLiteral("A"), 1},
                                 {0, QStringLiteral("  padded"), 2},
                                 {1, QString::fromLatin1("two\r\nlines\0here", 15), 3},
                                 {0, QStringLiteral("Z"), 4}};
    const BookmarkFormat::ReadResult back =
        BookmarkFormat::read(BookmarkFormat::write(awkward, Encoding::Utf8), Encoding::Utf8);
    QCOMPARE(back.fault.kind, Fault::None);
    QCOMPARE(describe(back.entries), QStringLiteral("0:A:1|0:padded:2|1:two  lines here:3|0:Z:4"));
}

// A TooDeep fault must be raised as an ETreeViewError. A NotAnInteger fault must be raised as a
// LexoraError that is not an ETreeViewError, and each keeps its message.
void TestBookmarkFormat::faultRaisesItsKind()
{
    try {
        BookmarkFormat::raise(Fault{Fault::TooDeep, QStringLiteral("TreeView Error")});
        QFAIL("nothing thrown");
    } catch (const ETreeViewError &e) {
        QCOMPARE(e.message(), QStringLiteral("TreeView Error"));
    }
    try {
        BookmarkFormat::raise(Fault{Fault::NotAnInteger, QStringLiteral("'x' is not a valid integer value")});
        QFAIL("nothing thrown");
    } catch (const ETreeViewError &) {
        QFAIL("a bad position is no tree-view error");
    } catch (const LexoraError &e) {
        QCOMPARE(e.message(), QStringLiteral("'x' is not a valid integer value"));
    }
}

// No widgets are made in this test, so it needs no GUI application.
QTEST_GUILESS_MAIN(TestBookmarkFormat)
#include "tst_bookmarkformat.moc"
