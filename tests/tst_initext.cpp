// SPDX-License-Identifier: GPL-3.0-or-later
// The private-profile rules on a settings file's bytes.
#include "common/IniText.h"

#include <QTest>

// Drives the pure byte functions IniText::value and IniText::withValue on in-memory files; no disk
// is touched. value returns an optional, and withValue returns the whole rewritten file.
class TestIniText : public QObject
{
    Q_OBJECT

private slots:
    void value_data();
    void value();
    void withValue_data();
    void withValue();
    void writtenValueReadsBack_data();
    void writtenValueReadsBack();
    void everyBookKeepsItsOwnPlace_data();
    void everyBookKeepsItsOwnPlace();
    void olderFilesStillRead_data();
    void olderFilesStillRead();
};

using IniText::KeyMatch;

namespace {
// Written apart: QString::fromUtf8 drops a leading U+FEFF.
const QString bom(QChar(0xFEFF));
} // namespace

// The present column separates a missing key from one that is present with an empty value;
// expected alone could not show that.
void TestIniText::value_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("exact"); // KeyMatch::Exact, as for a book path; else AnyCase

    // Shared by most rows: three keys, the last one (Puppet) with an empty value.
    const QByteArray main = "[Main]\nFontHeight=-13\nFontName=Courier New\nPuppet=\n";
    QTest::newRow("key found") << main << "Main"
                               << "FontHeight" << true << "-13" << false;
    // Only the spaces around a value are trimmed; spaces inside it stay.
    QTest::newRow("value keeps inner spaces") << main << "Main"
                                              << "FontName" << true << "Courier New" << false;
    QTest::newRow("empty value is present and empty") << main << "Main"
                                                      << "Puppet" << true << "" << false;
    QTest::newRow("absent key") << main << "Main"
                                << "Left" << false << "" << false;
    QTest::newRow("absent section") << main << "Other"
                                    << "FontHeight" << false << "" << false;
    QTest::newRow("empty file") << QByteArray() << "Main"
                                << "FontHeight" << false << "" << false;
    // With AnyCase, section names compare without regard to case.
    QTest::newRow("section name without regard to case") << main << "MAIN"
                                                         << "FontHeight" << true << "-13" << false;
    QTest::newRow("key name without regard to case") << main << "Main"
                                                     << "fontheight" << true << "-13" << false;
    // Spaces and tabs on both sides of the key and of the value are dropped.
    QTest::newRow("spaces around key and value ignored") << QByteArray("[Main]\n  Left \t=  41  \n") << "Main"
                                                         << "Left" << true << "41" << false;
    // Blanks outside and inside the brackets of a header do not count.
    QTest::newRow("spaces around section name ignored") << QByteArray("  [ Main ]  \nLeft=41\n") << "Main"
                                                        << "Left" << true << "41" << false;
    QTest::newRow("CR LF file reads the same") << QByteArray("[Main]\r\nLeft=41\r\nTop=69\r\n") << "Main"
                                               << "Left" << true << "41" << false;
    QTest::newRow("last line without line end") << QByteArray("[Main]\nTop=69") << "Main"
                                                << "Top" << true << "69" << false;
    QTest::newRow("key in another section is not seen")
        << QByteArray("[Other]\nLeft=1\n[Main]\nTop=2\n") << "Main"
        << "Left" << false << "" << false;
    // [Main] and [main] are the same section, and the first one's value wins.
    QTest::newRow("first of two sections of that name wins")
        << QByteArray("[Main]\nLeft=1\n[main]\nLeft=2\n") << "Main"
        << "Left" << true << "1" << false;
    // The line is split at the first '=' only, so the value keeps the rest.
    QTest::newRow("value holding equals signs") << QByteArray("[Main]\nFileName=/b/a=b.txt\n") << "Main"
                                                << "FileName" << true << "/b/a=b.txt" << false;
    QTest::newRow("book path key") << QByteArray("[Main]\n/home/u/Books/tale.txt=10234\n") << "Main"
                                   << "/home/u/Books/tale.txt" << true << "10234" << true;
    // An older, unescaped book line: with Exact, the full path "/b/x=y.txt" finds 77, so the key
    // is not simply the text before the first '='.
    QTest::newRow("book path key holding an equals sign") << QByteArray("[Main]\n/b/x=y.txt=77\n") << "Main"
                                                          << "/b/x=y.txt" << true << "77" << true;
    // AnyCase matching reaches beyond ASCII: "GRÜßE.TXT" matches the stored "Grüße.txt".
    QTest::newRow("non-ASCII key and value")
        << QByteArray("[Main]\n/b/Gr\xc3\xbc\xc3\x9f"
                      "e.txt=5\nFontName=\xc3\x89l\xc3\xa9gant\n")
        << "Main" << QString::fromUtf8("/b/GRÜßE.TXT") << true << "5" << false;
    // A UTF-8 byte order mark at the very start of the file is skipped, so the first line is still
    // seen as the [Main] header.
    QTest::newRow("byte order mark before first section")
        << QByteArray("\xEF\xBB\xBF[Main]\nLeft=41\n") << "Main"
        << "Left" << true << "41" << false;
    // A line without '=' is skipped, and the later "Left=41" is found.
    QTest::newRow("line without equals is no key") << QByteArray("[Main]\nLeft\nLeft=41\n") << "Main"
                                                   << "Left" << true << "41" << false;
    // Even with a line "=5" in the section, an empty key is reported absent.
    QTest::newRow("empty key is never found") << QByteArray("[Main]\n=5\n") << "Main"
                                              << "" << false << "" << false;
    // The explicit length keeps the zero bytes. "[Main\0]" is not a [Main] header, so nothing is
    // found.
    QTest::newRow("binary junk is no key") << QByteArray("\x00\xff\xfe[Main\x00]\n\x01=\x02\n", 14) << "Main"
                                           << "Left" << false << "" << false;

    // With Exact, case matters: "alice" is a different book from "Alice".
    QTest::newRow("book path key in another case is another book")
        << QByteArray("[Main]\n/lib/Alice.txt=5\n") << "Main"
        << "/lib/alice.txt" << false << "" << true;
    // The exactly spelled line is chosen even though a line in another case comes first.
    QTest::newRow("book path key as spelled")
        << QByteArray("[Main]\n/lib/alice.txt=4\n/lib/Alice.txt=5\n") << "Main"
        << "/lib/Alice.txt" << true << "5" << true;
    // Even under AnyCase, an exact spelling beats an earlier line in another case: "Left" reads 2,
    // not the first line's 1.
    QTest::newRow("fixed key as spelled before another case")
        << QByteArray("[Main]\nleft=1\nLeft=2\n") << "Main"
        << "Left" << true << "2" << false;
    // A line starting with '%' holds an escaped key; %3D decodes to '=', and the plain "/b/x" line
    // before it stays a separate key.
    QTest::newRow("escaped key holding an equals sign")
        << QByteArray("[Main]\n/b/x=7\n%/b/x%3D1.txt=5\n") << "Main"
        << "/b/x=1.txt" << true << "5" << true;
    QTest::newRow("book beside one whose name holds an equals sign")
        << QByteArray("[Main]\n%/b/x%3D1.txt=5\n/b/x=7\n") << "Main"
        << "/b/x" << true << "7" << true;
    // The byte order mark is only skipped at the start of the file; inside a value it is kept.
    QTest::newRow("value starting with U+FEFF keeps it")
        << QByteArray("[Main]\nName=\xEF\xBB\xBFx\n") << "Main"
        << "Name" << true << bom + "x" << false;
    // A lone CR ends a line just as LF does.
    QTest::newRow("lone CR ends a line") << QByteArray("[Main]\rLeft=41\rTop=69\r") << "Main"
                                         << "Top" << true << "69" << false;
    // "[Other]\r" is a complete header, so Top belongs to [Other] and not to [Main].
    QTest::newRow("last section header ended by a lone CR starts its section")
        << QByteArray("[Main]\nLeft=1\n[Other]\rTop=2") << "Main"
        << "Top" << false << "" << false;
    QTest::newRow("key after a lone CR header is in that section")
        << QByteArray("[Main]\nLeft=1\n[Other]\rTop=2") << "Other"
        << "Top" << true << "2" << false;
    // CR CR LF reads as a lone CR followed by CR LF, that is an empty line, and the key after it
    // is still found.
    QTest::newRow("CR CR LF is two line ends") << QByteArray("[Main]\r\r\nLeft=41\r\n") << "Main"
                                               << "Left" << true << "41" << false;
    // With Exact, the trailing blank is part of the asked key, so the stored "/b/a.txt" does not
    // match it.
    QTest::newRow("key with a trailing blank is not the trimmed key")
        << QByteArray("[Main]\n/b/a.txt=5\n") << "Main"
        << "/b/a.txt " << false << "" << true;
    // A line break in the asked key is not the same as the space in the stored line.
    QTest::newRow("key with a line break is not the one with a space")
        << QByteArray("[Main]\n/b/a b.txt=5\n") << "Main"
        << "/b/a\nb.txt" << false << "" << true;
    // A line starting with ';' is a comment, so it holds no key even when the asked key itself
    // starts with ';'.
    QTest::newRow("comment-like key is not read from a comment line")
        << QByteArray("[Main]\n;x=5\n") << "Main"
        << ";x" << false << "" << true;
    // A line starting with '[' is a header, so "[x=5]" gives no key "[x".
    QTest::newRow("section-like key is not read from a header line")
        << QByteArray("[Main]\n[x=5]\nLeft=1\n") << "Main"
        << "[x" << false << "" << true;
    // A value starting with '%' is decoded; %0A turns back into a line break.
    QTest::newRow("escaped value with a line break")
        << QByteArray("[Main]\nFileName=%/b/a%0Ab.txt\n") << "Main"
        << "FileName" << true << "/b/a\nb.txt" << false;
    // A leading '%' that does not open a valid escaped form leaves the value exactly as written.
    QTest::newRow("value starting with percent that is no escape stays as it is")
        << QByteArray("[Main]\nName=%PATH%\n") << "Main"
        << "Name" << true << "%PATH%" << false;
    QTest::newRow("percent alone stays as it is") << QByteArray("[Main]\nName=%\n") << "Main"
                                                  << "Name" << true << "%" << false;
}

void TestIniText::value()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    QFETCH(bool, exact);
    const std::optional<QString> v =
        IniText::value(file, section, key, exact ? KeyMatch::Exact : KeyMatch::AnyCase);
    QCOMPARE(v.has_value(), present);
    if (present)
        QCOMPARE(*v, expected);
}

// withValue() always writes into section Main; these rows vary the key, the value, the file and
// the matching rule.
void TestIniText::withValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("exact"); // KeyMatch::Exact, as for a book path; else AnyCase

    // From empty input, the section header and the key are written, each ending in LF.
    QTest::newRow("new file gets the section and the key")
        << QByteArray() << "FontHeight"
        << "10" << QByteArray("[Main]\nFontHeight=10\n") << false;
    QTest::newRow("empty value written with nothing after the equals sign")
        << QByteArray("[Main]\nFontHeight=10\n") << "Puppet"
        << "" << QByteArray("[Main]\nFontHeight=10\nPuppet=\n") << false;
    QTest::newRow("existing key replaced in place")
        << QByteArray("[Main]\nLeft=1\nTop=2\nWidth=3\n") << "Top"
        << "69" << QByteArray("[Main]\nLeft=1\nTop=69\nWidth=3\n") << false;
    // The key's spelling and the blanks before '=' are kept from the old line; the blanks after
    // '=' are not.
    QTest::newRow("replacement keeps the key's spelling and spaces before the equals sign")
        << QByteArray("[Main]\n  top = 2\n") << "Top"
        << "69" << QByteArray("[Main]\n  top =69\n") << false;
    // The new key goes after [Main]'s last key line, ahead of the blank line that comes before
    // [Other].
    QTest::newRow("new key goes at the end of its section, before the next")
        << QByteArray("[Main]\nLeft=1\n\n[Other]\nx=y\n") << "Top"
        << "69" << QByteArray("[Main]\nLeft=1\nTop=69\n\n[Other]\nx=y\n") << false;
    // A missing section is appended at the end, after one blank line, and everything before it is
    // left as it was.
    QTest::newRow("new section goes at the end, foreign lines kept")
        << QByteArray("; a comment\n[Other]\nx=y\n") << "Left"
        << "41" << QByteArray("; a comment\n[Other]\nx=y\n\n[Main]\nLeft=41\n") << false;
    // The missing final line end is supplied before the new key is added.
    QTest::newRow("file without final line end") << QByteArray("[Main]\nLeft=1") << "Top"
                                                 << "2" << QByteArray("[Main]\nLeft=1\nTop=2\n") << false;
    // The file's CR LF style is used for the added line as well.
    QTest::newRow("CR LF file keeps its line ends")
        << QByteArray("[Main]\r\nLeft=1\r\n") << "Top"
        << "2" << QByteArray("[Main]\r\nLeft=1\r\nTop=2\r\n") << false;
    QTest::newRow("CR LF line replaced keeps its CR LF")
        << QByteArray("[Main]\r\nLeft=1\r\nTop=2\r\n") << "Left"
        << "41" << QByteArray("[Main]\r\nLeft=41\r\nTop=2\r\n") << false;
    QTest::newRow("foreign section and odd lines never move")
        << QByteArray("junk line\n[Main]\nLeft=1\n# note\nTop=2\n[Other]\nLeft=9\n") << "Left"
        << "41" << QByteArray("junk line\n[Main]\nLeft=41\n# note\nTop=2\n[Other]\nLeft=9\n") << false;
    // LF becomes %0A and CR becomes %0D, and the value is marked with a leading '%', so it stays
    // on one line.
    QTest::newRow("line breaks in a value are escaped on its one line")
        << QByteArray("[Main]\n") << "FileName"
        << "/b/a\nb\r.txt" << QByteArray("[Main]\nFileName=%/b/a%0Ab%0D.txt\n") << false;
    // The '=' in a value is escaped as %3D too, so the injected header and key stay inside
    // Puppet's single line.
    QTest::newRow("a value cannot smuggle in a section")
        << QByteArray("[Main]\n") << "Puppet"
        << "x\n[Main]\nLeft=0" << QByteArray("[Main]\nPuppet=%x%0A[Main]%0ALeft%3D0\n") << false;
    // An older unescaped line of the same book is rewritten in place with the escaped key, not
    // duplicated.
    QTest::newRow("older line of a book path key holding an equals sign gets its escaped key")
        << QByteArray("[Main]\n/b/x=y.txt=77\n") << "/b/x=y.txt"
        << "78" << QByteArray("[Main]\n%/b/x%3Dy.txt=78\n") << true;
    // Empty and blank keys return the input bytes unchanged.
    QTest::newRow("empty key leaves the file as it is") << QByteArray("[Main]\nLeft=1\n") << ""
                                                        << "5" << QByteArray("[Main]\nLeft=1\n") << false;
    QTest::newRow("blank key leaves the file as it is") << QByteArray("[Main]\nLeft=1\n") << "  "
                                                        << "5" << QByteArray("[Main]\nLeft=1\n") << false;
    QTest::newRow("UTF-8 text") << QByteArray() << "FontName" << QString::fromUtf8("Élégant")
                                << QByteArray("[Main]\nFontName=\xc3\x89l\xc3\xa9gant\n") << false;

    QTest::newRow("book path key holding an equals sign is escaped")
        << QByteArray("[Main]\n/b/x=7\n") << "/b/x=1.txt"
        << "5" << QByteArray("[Main]\n/b/x=7\n%/b/x%3D1.txt=5\n") << true;
    QTest::newRow("book beside one whose name holds an equals sign gets a line of its own")
        << QByteArray("[Main]\n%/b/x%3D1.txt=5\n") << "/b/x"
        << "7" << QByteArray("[Main]\n%/b/x%3D1.txt=5\n/b/x=7\n") << true;
    QTest::newRow("older line of a book whose name goes on with an equals sign is not the book's")
        << QByteArray("[Main]\n/b/x=1.txt=5\n") << "/b/x"
        << "7" << QByteArray("[Main]\n/b/x=1.txt=5\n/b/x=7\n") << true;
    QTest::newRow("book path in another case gets a line of its own")
        << QByteArray("[Main]\n/lib/Alice.txt=5\n") << "/lib/alice.txt"
        << "9" << QByteArray("[Main]\n/lib/Alice.txt=5\n/lib/alice.txt=9\n") << true;
    // The key is escaped with a leading '%', so the line "%[x=5]" no longer starts with '[' and
    // cannot read as a header. The value "5]" needs no escape.
    QTest::newRow("key that would make a section header is escaped")
        << QByteArray("[Main]\n") << "[x"
        << "5]" << QByteArray("[Main]\n%[x=5]\n") << true;
    QTest::newRow("comment-like key is escaped") << QByteArray("[Main]\n") << ";x"
                                                 << "5" << QByteArray("[Main]\n%;x=5\n") << true;
    // The leading blank sits after the '%' marker, where trimming cannot reach it; the trailing
    // blank becomes %20 for the same reason.
    QTest::newRow("key with blanks at its ends is escaped")
        << QByteArray("[Main]\n") << " /b/a.txt "
        << "5" << QByteArray("[Main]\n% /b/a.txt%20=5\n") << true;
    QTest::newRow("key with line breaks is escaped")
        << QByteArray("[Main]\n") << "/b/a\r\nb.txt"
        << "5" << QByteArray("[Main]\n%/b/a%0D%0Ab.txt=5\n") << true;
    // The leading '%' marks the escape, and the key's own '%' becomes %25, giving "%%25x".
    QTest::newRow("key starting with the escape mark is escaped")
        << QByteArray("[Main]\n") << "%x"
        << "5" << QByteArray("[Main]\n%%25x=5\n") << true;
    // A tab inside a key is neither at an end nor a line break, so it is written unescaped.
    QTest::newRow("tab inside a key stays as it is") << QByteArray("[Main]\n") << "/b/a\tb.txt"
                                                     << "5" << QByteArray("[Main]\n/b/a\tb.txt=5\n") << true;
    QTest::newRow("value with blanks at its ends is escaped")
        << QByteArray("[Main]\n") << "FileName"
        << "/b/a.txt " << QByteArray("[Main]\nFileName=%/b/a.txt%20\n") << false;
    // A byte order mark is written as plain UTF-8, because only the start of the file is stripped
    // on reading.
    QTest::newRow("value starting with U+FEFF is written as it is")
        << QByteArray("[Main]\n") << "Name" << bom + "x" << QByteArray("[Main]\nName=\xEF\xBB\xBFx\n")
        << false;
    // The new key goes into [Main], before the "[Other]\r" header that ends the file.
    QTest::newRow("key after a last section ended by a lone CR stays in its section")
        << QByteArray("[Main]\nLeft=1\n[Other]\r") << "Top"
        << "2" << QByteArray("[Main]\nLeft=1\nTop=2\n[Other]\r") << false;
    QTest::newRow("lone CR file keeps its line ends")
        << QByteArray("[Main]\rLeft=1\r") << "Top"
        << "2" << QByteArray("[Main]\rLeft=1\rTop=2\r") << false;
    // The blank line and the new lines all use the file's lone CR.
    QTest::newRow("new section after a last line ended by a lone CR")
        << QByteArray("[Other]\rx=y\r") << "Left"
        << "41" << QByteArray("[Other]\rx=y\r\r[Main]\rLeft=41\r") << false;
    // The lone CR that ends Left=1 stays, and the added line ends with LF.
    QTest::newRow("new key after a section's last line ended by a lone CR")
        << QByteArray("[Main]\nLeft=1\r") << "Top"
        << "2" << QByteArray("[Main]\nLeft=1\rTop=2\n") << false;
}

void TestIniText::withValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QFETCH(bool, exact);
    QCOMPARE(IniText::withValue(file, QStringLiteral("Main"), key, value,
                                exact ? KeyMatch::Exact : KeyMatch::AnyCase),
             expected);
}

// Round trips: anything written under a key must read back the same, under both matching rules,
// and must replace rather than add when written again.
void TestIniText::writtenValueReadsBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("number") << "Left"
                            << "-41"
                            << "-41";
    QTest::newRow("path with spaces") << "FileName"
                                      << "/home/u/My Books/a tale.txt"
                                      << "/home/u/My Books/a tale.txt";
    // The spaces at both ends survive because the value is escaped when written.
    QTest::newRow("value with spaces around reads back whole") << "FontName"
                                                               << "  Courier  "
                                                               << "  Courier  ";
    QTest::newRow("path key with a line break reads back under the same key") << "/b/a\nb.txt"
                                                                              << "12"
                                                                              << "12";
    QTest::newRow("key with a leading bracket") << "[x].txt"
                                                << "3"
                                                << "3";
    QTest::newRow("key and value that would make a header line") << "[x"
                                                                 << "5]"
                                                                 << "5]";
    // CR LF, a lone CR and a trailing LF must each come back as they were.
    QTest::newRow("value with line breaks") << "FileName"
                                            << "/b/a\r\nb\rc\n"
                                            << "/b/a\r\nb\rc\n";
    // A value starting with '%' has to be escaped on writing, or reading would decode "%2F" into
    // '/'.
    QTest::newRow("value starting with the escape mark") << "FileName"
                                                         << "%2F%x"
                                                         << "%2F%x";
    QTest::newRow("value starting with U+FEFF") << "FontName" << bom + "Courier" << bom + "Courier";
    QTest::newRow("book key whose value holds an equals sign") << "/b/x.txt"
                                                               << "1=2"
                                                               << "1=2";
    // Control characters other than line breaks, together with '=', pass through unchanged.
    QTest::newRow("value holding every control character")
        << "Name" << QString::fromLatin1("a\x01\x02\t\x1f\x7f=b")
        << QString::fromLatin1("a\x01\x02\t\x1f\x7f=b");
}

void TestIniText::writtenValueReadsBack()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    // Under either rule of key matching: the program's own keys and book paths.
    for (const KeyMatch match : {KeyMatch::AnyCase, KeyMatch::Exact}) {
        // The starting file has no [Main], so the first write creates the section.
        const QByteArray file =
            IniText::withValue("[Other]\nLeft=9\n", QStringLiteral("Main"), key, value, match);
        // "<absent>" tells a missing key apart from an empty value.
        QCOMPARE(
            IniText::value(file, QStringLiteral("Main"), key, match).value_or(QStringLiteral("<absent>")),
            readBack);
        // Writing it again replaces, never adds.
        QCOMPARE(IniText::withValue(file, QStringLiteral("Main"), key, value, match), file);
    }
}

// Pairs of book paths that trimming, case folding, splitting at the first '=', or escaping could
// mix up.
void TestIniText::everyBookKeepsItsOwnPlace_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");

    QTest::newRow("names that differ only in case") << "/lib/Alice.txt"
                                                    << "/lib/alice.txt";
    QTest::newRow("a book and one whose name goes on with an equals sign") << "/b/x"
                                                                           << "/b/x=1.txt";
    QTest::newRow("names with an equals sign at different places") << "/b/a=b=c.txt"
                                                                   << "/b/a=b";
    QTest::newRow("a trailing blank") << "/b/a.txt"
                                      << "/b/a.txt ";
    QTest::newRow("a leading blank") << "/b/a.txt"
                                     << " /b/a.txt";
    QTest::newRow("a line break and a space") << "/b/a\nb.txt"
                                              << "/b/a b.txt";
    QTest::newRow("a CR and an LF") << "/b/a\rb.txt"
                                    << "/b/a\nb.txt";
    // ";x" itself is stored as "%;x", so the literal path "%;x" must get a different escaped form.
    QTest::newRow("a comment-like name and its escaped form") << ";x"
                                                              << "%;x";
    QTest::newRow("a name holding an equals sign and one that is its escaped form") << "/b/x=1.txt"
                                                                                    << "%/b/x%3D1.txt";
    // A leading U+FEFF is part of the key, not a mark to skip.
    QTest::newRow("a leading U+FEFF") << bom + "/b/a.txt"
                                      << "/b/a.txt";
    // A path that looks like a header must be escaped and still be told apart from "Main".
    QTest::newRow("a section-like name") << "[Main]"
                                         << "Main";
}

void TestIniText::everyBookKeepsItsOwnPlace()
{
    // Whichever is written first, each path reads its own position back, and writing one again
    // changes only its own line.
    QFETCH(QString, one);
    QFETCH(QString, other);
    const QString section = QStringLiteral("Main");
    // Both write orders, since a later write could otherwise take over an earlier book's line.
    for (const auto &[first, second] : {std::pair(one, other), std::pair(other, one)}) {
        // FontHeight is an ordinary AnyCase key, checked below to show that book writes leave it
        // alone.
        QByteArray file = "[Main]\nFontHeight=10\n";
        file = IniText::withValue(file, section, first, QStringLiteral("11"), KeyMatch::Exact);
        file = IniText::withValue(file, section, second, QStringLiteral("22"), KeyMatch::Exact);
        QCOMPARE(IniText::value(file, section, first, KeyMatch::Exact), QStringLiteral("11"));
        QCOMPARE(IniText::value(file, section, second, KeyMatch::Exact), QStringLiteral("22"));
        QCOMPARE(IniText::value(file, section, QStringLiteral("FontHeight")), QStringLiteral("10"));
        // "33" is as long as "11", so an in-place replacement keeps the file size.
        const QByteArray again =
            IniText::withValue(file, section, first, QStringLiteral("33"), KeyMatch::Exact);
        QCOMPARE(again.size(), file.size());
        QCOMPARE(IniText::value(again, section, first, KeyMatch::Exact), QStringLiteral("33"));
        QCOMPARE(IniText::value(again, section, second, KeyMatch::Exact), QStringLiteral("22"));
        // Header, FontHeight and the two books: four LF-terminated lines, so the rewrite added
        // none.
        QCOMPARE(again.count('\n'), 4);
    }
}

void TestIniText::olderFilesStillRead_data()
{
    // Files as older versions wrote them: every ordinary key is where it was.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("exact"); // a book path key, as the reading position is read

    // Written without any escaping: keys holding '=', spaces, non-ASCII letters and a '%' that is
    // not at the start.
    const QByteArray older = "[Main]\n/b/tale.txt=10234\n/b/x=y.txt=77\nFontHeight=-13\nFileName=/b/x=y.txt\n"
                             "/b/My Books/a tale.txt=5\n/b/Gr\xc3\xbc\xc3\x9f"
                             "e.txt=6\n/b/50%.txt=7\n";
    QTest::newRow("ordinary book path") << older << "/b/tale.txt"
                                        << "10234" << true;
    QTest::newRow("book path holding an equals sign") << older << "/b/x=y.txt"
                                                      << "77" << true;
    QTest::newRow("value holding an equals sign") << older << "FileName"
                                                  << "/b/x=y.txt" << false;
    QTest::newRow("book path with spaces") << older << "/b/My Books/a tale.txt"
                                           << "5" << true;
    QTest::newRow("book path beyond ASCII") << older << QString::fromUtf8("/b/Grüße.txt") << "6" << true;
    // The '%' is not the first character, so the key is not read as escaped.
    QTest::newRow("book path holding a percent sign") << older << "/b/50%.txt"
                                                      << "7" << true;
    // The line "/b/x=y.txt=77" starts with "/b/x=", yet "/b/x" must not be found in it.
    QTest::newRow("the book before the equals sign is not that line's") << older << "/b/x"
                                                                        << "<absent>" << true;
}

void TestIniText::olderFilesStillRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(bool, exact);
    // value_or gives the "<absent>" that the last row expects.
    QCOMPARE(IniText::value(file, QStringLiteral("Main"), key, exact ? KeyMatch::Exact : KeyMatch::AnyCase)
                 .value_or(QStringLiteral("<absent>")),
             expected);
}

QTEST_GUILESS_MAIN(TestIniText)
#include "tst_initext.moc"
