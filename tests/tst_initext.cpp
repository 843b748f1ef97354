// SPDX-License-Identifier: GPL-3.0-or-later
// The private-profile rules on a settings file's bytes.
#include "common/IniText.h"

#include <QTest>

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
};

void TestIniText::value_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");

    const QByteArray main = "[Main]\nFontHeight=-13\nFontName=Courier New\nPuppet=\n";
    QTest::newRow("key found") << main << "Main"
                               << "FontHeight" << true << "-13";
    QTest::newRow("value keeps inner spaces") << main << "Main"
                                              << "FontName" << true << "Courier New";
    QTest::newRow("empty value is present and empty") << main << "Main"
                                                      << "Puppet" << true << "";
    QTest::newRow("absent key") << main << "Main"
                                << "Left" << false << "";
    QTest::newRow("absent section") << main << "Other"
                                    << "FontHeight" << false << "";
    QTest::newRow("empty file") << QByteArray() << "Main"
                                << "FontHeight" << false << "";
    QTest::newRow("section name without regard to case") << main << "MAIN"
                                                         << "FontHeight" << true << "-13";
    QTest::newRow("key name without regard to case") << main << "Main"
                                                     << "fontheight" << true << "-13";
    QTest::newRow("spaces around key and value ignored") << QByteArray("[Main]\n  Left \t=  41  \n") << "Main"
                                                         << "Left" << true << "41";
    QTest::newRow("spaces around section name ignored") << QByteArray("  [ Main ]  \nLeft=41\n") << "Main"
                                                        << "Left" << true << "41";
    QTest::newRow("CR LF file reads the same") << QByteArray("[Main]\r\nLeft=41\r\nTop=69\r\n") << "Main"
                                               << "Left" << true << "41";
    QTest::newRow("last line without line end") << QByteArray("[Main]\nTop=69") << "Main"
                                                << "Top" << true << "69";
    QTest::newRow("key in another section is not seen")
        << QByteArray("[Other]\nLeft=1\n[Main]\nTop=2\n") << "Main"
        << "Left" << false << "";
    QTest::newRow("first of two sections of that name wins")
        << QByteArray("[Main]\nLeft=1\n[main]\nLeft=2\n") << "Main"
        << "Left" << true << "1";
    QTest::newRow("value holding equals signs") << QByteArray("[Main]\nFileName=/b/a=b.txt\n") << "Main"
                                                << "FileName" << true << "/b/a=b.txt";
    QTest::newRow("book path key") << QByteArray("[Main]\n/home/u/Books/tale.txt=10234\n") << "Main"
                                   << "/home/u/Books/tale.txt" << true << "10234";
    QTest::newRow("book path key holding an equals sign") << QByteArray("[Main]\n/b/x=y.txt=77\n") << "Main"
                                                          << "/b/x=y.txt" << true << "77";
    QTest::newRow("non-ASCII key and value") << QByteArray("[Main]\n/b/Gr\xc3\xbc\xc3\x9f"
                                                           "e.txt=5\nFontName=\xc3\x89l\xc3\xa9gant\n")
                                             << "Main" << QString::fromUtf8("/b/GRÜßE.TXT") << true << "5";
    QTest::newRow("byte order mark before first section")
        << QByteArray("\xEF\xBB\xBF[Main]\nLeft=41\n") << "Main"
        << "Left" << true << "41";
    QTest::newRow("line without equals is no key") << QByteArray("[Main]\nLeft\nLeft=41\n") << "Main"
                                                   << "Left" << true << "41";
    QTest::newRow("empty key is never found") << QByteArray("[Main]\n=5\n") << "Main"
                                              << "" << false << "";
    QTest::newRow("binary junk is no key") << QByteArray("\x00\xff\xfe[Main\x00]\n\x01=\x02\n", 14) << "Main"
                                           << "Left" << false << "";
}

void TestIniText::value()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, expected);
    const std::optional<QString> v = IniText::value(file, section, key);
    QCOMPARE(v.has_value(), present);
    if (present)
        QCOMPARE(*v, expected);
}

void TestIniText::withValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("new file gets the section and the key") << QByteArray() << "FontHeight"
                                                           << "10" << QByteArray("[Main]\nFontHeight=10\n");
    QTest::newRow("empty value written with nothing after the equals sign")
        << QByteArray("[Main]\nFontHeight=10\n") << "Puppet"
        << "" << QByteArray("[Main]\nFontHeight=10\nPuppet=\n");
    QTest::newRow("existing key replaced in place")
        << QByteArray("[Main]\nLeft=1\nTop=2\nWidth=3\n") << "Top"
        << "69" << QByteArray("[Main]\nLeft=1\nTop=69\nWidth=3\n");
    QTest::newRow("replacement keeps the key's spelling and spaces before the equals sign")
        << QByteArray("[Main]\n  top = 2\n") << "Top"
        << "69" << QByteArray("[Main]\n  top =69\n");
    QTest::newRow("new key goes at the end of its section, before the next")
        << QByteArray("[Main]\nLeft=1\n\n[Other]\nx=y\n") << "Top"
        << "69" << QByteArray("[Main]\nLeft=1\nTop=69\n\n[Other]\nx=y\n");
    QTest::newRow("new section goes at the end, foreign lines kept")
        << QByteArray("; a comment\n[Other]\nx=y\n") << "Left"
        << "41" << QByteArray("; a comment\n[Other]\nx=y\n\n[Main]\nLeft=41\n");
    QTest::newRow("file without final line end") << QByteArray("[Main]\nLeft=1") << "Top"
                                                 << "2" << QByteArray("[Main]\nLeft=1\nTop=2\n");
    QTest::newRow("CR LF file keeps its line ends") << QByteArray("[Main]\r\nLeft=1\r\n") << "Top"
                                                    << "2" << QByteArray("[Main]\r\nLeft=1\r\nTop=2\r\n");
    QTest::newRow("CR LF line replaced keeps its CR LF")
        << QByteArray("[Main]\r\nLeft=1\r\nTop=2\r\n") << "Left"
        << "41" << QByteArray("[Main]\r\nLeft=41\r\nTop=2\r\n");
    QTest::newRow("foreign section and odd lines never move")
        << QByteArray("junk line\n[Main]\nLeft=1\n# note\nTop=2\n[Other]\nLeft=9\n") << "Left"
        << "41" << QByteArray("junk line\n[Main]\nLeft=41\n# note\nTop=2\n[Other]\nLeft=9\n");
    QTest::newRow("line breaks in a value become spaces")
        << QByteArray("[Main]\n") << "FileName"
        << "/b/a\nb\r.txt" << QByteArray("[Main]\nFileName=/b/a b .txt\n");
    QTest::newRow("a value cannot smuggle in a section")
        << QByteArray("[Main]\n") << "Puppet"
        << "x\n[Main]\nLeft=0" << QByteArray("[Main]\nPuppet=x [Main] Left=0\n");
    QTest::newRow("book path key holding an equals sign replaced in place")
        << QByteArray("[Main]\n/b/x=y.txt=77\n") << "/b/x=y.txt"
        << "78" << QByteArray("[Main]\n/b/x=y.txt=78\n");
    QTest::newRow("empty key leaves the file as it is") << QByteArray("[Main]\nLeft=1\n") << ""
                                                        << "5" << QByteArray("[Main]\nLeft=1\n");
    QTest::newRow("blank key leaves the file as it is") << QByteArray("[Main]\nLeft=1\n") << "  "
                                                        << "5" << QByteArray("[Main]\nLeft=1\n");
    QTest::newRow("UTF-8 text") << QByteArray() << "FontName" << QString::fromUtf8("Élégant")
                                << QByteArray("[Main]\nFontName=\xc3\x89l\xc3\xa9gant\n");
}

void TestIniText::withValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(IniText::withValue(file, QStringLiteral("Main"), key, value), expected);
}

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
    QTest::newRow("value with spaces around is read trimmed") << "FontName"
                                                              << "  Courier  "
                                                              << "Courier";
    QTest::newRow("path key with a line break reads back under the same key") << "/b/a\nb.txt"
                                                                              << "12"
                                                                              << "12";
    QTest::newRow("key with a leading bracket") << "[x].txt"
                                                << "3"
                                                << "3";
}

void TestIniText::writtenValueReadsBack()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    const QByteArray file = IniText::withValue("[Other]\nLeft=9\n", QStringLiteral("Main"), key, value);
    QCOMPARE(IniText::value(file, QStringLiteral("Main"), key).value_or(QStringLiteral("<absent>")),
             readBack);
    // Writing it again replaces, never adds.
    QCOMPARE(IniText::withValue(file, QStringLiteral("Main"), key, value), file);
}

QTEST_GUILESS_MAIN(TestIniText)
#include "tst_initext.moc"
