// SPDX-License-Identifier: GPL-3.0-or-later
// The settings accessor on real files: reads, atomic writes and the failures of a refused write.
#include "common/IniFile.h"
#include "common/LexoraError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Each slot runs between init and cleanup, so every row gets a fresh temporary folder and an
// m_path that names a settings file not yet created; rows that need other conditions build them on
// top of that.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readText_data();
    void readText();
    void readNumber_data();
    void readNumber();
    void writeIsSeenAtOnceAndKeepsOtherLines();
    void bookPositionsNeverShareALine_data();
    void bookPositionsNeverShareALine();
    void writeCreatesMissingFolder();
    void emptyKeyIsNoFailure();
    void refusedWrite_data();
    void refusedWrite();

private:
    // Returns at most 1 MiB of the settings file. When the file cannot be opened it returns the
    // marker "<no file>", so a comparison fails on a missing file instead of quietly matching
    // empty bytes.
    QByteArray fileBytes() const;
    // Replaces the whole settings file with the given bytes; the row fails if the file cannot be
    // opened or if fewer bytes are written than asked.
    void setFileBytes(const QByteArray &bytes);

    // Held by pointer so init can make a new folder for each row and cleanup can delete it, along
    // with everything the row wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A row may point this elsewhere, for example into missing subfolders, before it builds its
    // TIniFile.
    QString m_path;
};

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the name is set here, not the file. The "missing file" rows depend on that.
    m_path = m_dir->filePath(QStringLiteral("Lexora.ini"));
}

void TestIniFile::cleanup()
{
    // Folders a row made read-only must be removable again.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Deleting the QTemporaryDir removes its folder. That removal only works because the owner's
    // write permission was restored just above, after the read-only row.
    m_dir.reset();
}

QByteArray TestIniFile::fileBytes() const
{
    QFile f(m_path);
    // 1 << 20 is 1048576 bytes. That cap keeps the sparse file in the "huge" row, which is over 64
    // MB, from being read in whole.
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray("<no file>");
}

void TestIniFile::setFileBytes(const QByteArray &bytes)
{
    QFile f(m_path);
    // WriteOnly truncates any earlier content, so the file holds exactly these bytes afterwards.
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

void TestIniFile::readText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("expected");

    // 2000 characters is longer than the 1023 that reads keep, so the cut is seen.
    const QString longValue(2000, QLatin1Char('a'));
    QTest::newRow("missing file gives the default") << QByteArray("<none>") << "FontName"
                                                    << "Courier"
                                                    << "Courier";
    // A key that is present with nothing after the equals sign reads as empty text, not as the
    // default.
    QTest::newRow("empty value is not the default") << QByteArray("[Main]\nFontName=\n") << "FontName"
                                                    << "Courier"
                                                    << "";
    QTest::newRow("long value cut to 1023 characters")
        << QByteArray("[Main]\nFileName=" + longValue.toLatin1() + "\n") << "FileName"
        << "" << longValue.left(1023);
    // The file is empty, so the default is returned, and the default is cut to 1023 characters
    // too.
    QTest::newRow("long default cut to 1023 characters")
        << QByteArray() << "FileName" << longValue << longValue.left(1023);
    // The four UTF-8 bytes decode to one character that takes two UTF-16 units, at indices 1022
    // and 1023. Keeping 1023 units would keep only the first half of the pair, so the expected
    // text stops after the 1022 'a's.
    QTest::newRow("cut never splits a surrogate pair")
        << QByteArray("[Main]\nFileName=" + QByteArray(1022, 'a') + "\xF0\x9F\x98\x80" + "\n") << "FileName"
        << "" << QString(1022, QLatin1Char('a'));
    // The length 15 is passed explicitly so the embedded zero bytes stay in the array; as a plain
    // C string it would end early.
    QTest::newRow("binary file gives the default") << QByteArray("\x7f"
                                                                 "ELF\x00\x01\x02\xff\xfe\n\n\x00=\x00",
                                                                 15)
                                                   << "FontName"
                                                   << "Courier"
                                                   << "Courier";
    // The file does hold a line with an empty key ("=x"), yet the read still gives the default
    // "d".
    QTest::newRow("empty key gives the default") << QByteArray("[Main]\n=x\n") << ""
                                                 << "d"
                                                 << "d";
}

void TestIniFile::readText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, defaultValue);
    QFETCH(QString, expected);
    if (file != "<none>")
        setFileBytes(file);
    // Built const: reading needs no non-const access.
    const TIniFile ini(m_path);
    QCOMPARE(ini.ReadText(QStringLiteral("Main"), key, defaultValue), expected);
}

void TestIniFile::readNumber_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");

    // 385 is the default that readNumber passes, so each row expecting 385 found no usable number.
    QTest::newRow("absent key gives the default") << QByteArray("[Main]\n") << 385;
    QTest::newRow("decimal") << QByteArray("[Main]\nLeft=-13\n") << -13;
    // 0x29 = 2 × 16 + 9 = 41.
    QTest::newRow("0x hex") << QByteArray("[Main]\nLeft=0x29\n") << 41;
    // "Left " still matches the key Left, and "  41 " reads as 41 once trimmed.
    QTest::newRow("spaces around the value are not part of it") << QByteArray("[Main]\nLeft =  41 \n") << 41;
    // "4 1" is not one number, so the result is the default and not 4.
    QTest::newRow("no number gives the default") << QByteArray("[Main]\nLeft=4 1\n") << 385;
    QTest::newRow("empty value gives the default") << QByteArray("[Main]\nLeft=\n") << 385;
}

void TestIniFile::readNumber()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    setFileBytes(file);
    QCOMPARE(TIniFile(m_path).ReadNumber(QStringLiteral("Main"), QStringLiteral("Left"), 385), expected);
}

void TestIniFile::writeIsSeenAtOnceAndKeepsOtherLines()
{
    // CR LF line ends, a comment line and a second section with its own Left. These check that
    // only [Main]'s line changes and that the file keeps its style.
    setFileBytes("; kept\r\n[Other]\r\nLeft=9\r\n[Main]\r\nLeft=1\r\n");
    TIniFile ini(m_path);
    // Section and key are spelled in another case than in the file; the write must replace the
    // existing Left=1 line rather than add one.
    ini.WriteNumber(QStringLiteral("main"), QStringLiteral("LEFT"), 41);
    // Read through the same object straight after the write; the new value must be seen, not an
    // earlier copy.
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QStringLiteral("Left"), 0), 41);
    // A new key, so it is appended at the end of [Main] with the file's CR LF ending.
    ini.WriteText(QStringLiteral("Main"), QStringLiteral("/home/u/tale.txt"), QStringLiteral("10234"));
    QCOMPARE(fileBytes(),
             QByteArray("; kept\r\n[Other]\r\nLeft=9\r\n[Main]\r\nLeft=41\r\n/home/u/tale.txt=10234\r\n"));
    // Atomic writes leave no temporary file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Lexora.ini")});
}

void TestIniFile::bookPositionsNeverShareALine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("book"); // gets the position 9
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("other"); // keeps its position 5
    QTest::newRow("a book whose path differs only in case")
        << QByteArray("[Main]\n/lib/Alice.txt=5\n") << "/lib/alice.txt"
        << QByteArray("[Main]\n/lib/Alice.txt=5\n/lib/alice.txt=9\n") << "/lib/Alice.txt";
    QTest::newRow("a book beside the older line of one whose path goes on with an equals sign")
        << QByteArray("[Main]\n/b/x=1.txt=5\n") << "/b/x" << QByteArray("[Main]\n/b/x=1.txt=5\n/b/x=9\n")
        << "/b/x=1.txt";
    // A key holding '=' is written escaped: a leading '%', and the '=' becomes %3D.
    QTest::newRow("a book whose path holds an equals sign beside the book before it")
        << QByteArray("[Main]\n/b/x=5\n") << "/b/x=1.txt" << QByteArray("[Main]\n/b/x=5\n%/b/x%3D1.txt=9\n")
        << "/b/x";
    QTest::newRow("a book whose path ends with a blank")
        << QByteArray("[Main]\n/b/a.txt=5\n") << "/b/a.txt "
        << QByteArray("[Main]\n/b/a.txt=5\n%/b/a.txt%20=9\n") << "/b/a.txt";
    QTest::newRow("a book whose path holds a line break")
        << QByteArray("[Main]\n/b/a b.txt=5\n") << "/b/a\nb.txt"
        << QByteArray("[Main]\n/b/a b.txt=5\n%/b/a%0Ab.txt=9\n") << "/b/a b.txt";
    // The lone CR ends the [Other] header, so the new book is inserted before it, inside [Main].
    QTest::newRow("a section after the books ended by a lone CR")
        << QByteArray("[Main]\n/b/a.txt=5\n[Other]\r") << "/b/b.txt"
        << QByteArray("[Main]\n/b/a.txt=5\n/b/b.txt=9\n[Other]\r") << "/b/a.txt";
}

void TestIniFile::bookPositionsNeverShareALine()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, book);
    QFETCH(QByteArray, after);
    QFETCH(QString, other);
    setFileBytes(before);
    TIniFile ini(m_path);
    const QString main = QStringLiteral("Main");
    // With Exact matching, each row's "after" bytes show the new book added on a line of its own;
    // the other book's line is never overwritten.
    ini.WriteNumber(main, book, 9, IniText::KeyMatch::Exact);
    QCOMPARE(fileBytes(), after);
    QCOMPARE(ini.ReadNumber(main, book, -1, IniText::KeyMatch::Exact), 9);
    QCOMPARE(ini.ReadNumber(main, other, -1, IniText::KeyMatch::Exact), 5);
}

void TestIniFile::writeCreatesMissingFolder()
{
    // Two folder levels that do not exist. The write is expected to create them rather than fail.
    m_path = m_dir->filePath(QStringLiteral("gone/deeper/Lexora.ini"));
    TIniFile ini(m_path);
    ini.WriteNumber(QStringLiteral("Main"), QStringLiteral("FontHeight"), -12);
    // With no earlier file to copy a style from, the new file uses LF line ends.
    QCOMPARE(fileBytes(), QByteArray("[Main]\nFontHeight=-12\n"));
}

void TestIniFile::emptyKeyIsNoFailure()
{
    // Saving with no book writes the reading position under an empty key: that must never fail,
    // not even where nothing can be written.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Lexora.ini")));
    // The settings path is a folder, so any real write here would fail. The write calls must still
    // return without throwing.
    TIniFile ini(m_path);
    ini.WriteNumber(QStringLiteral("Main"), QString(), 7);
    // A key made only of blanks is treated like an empty one.
    ini.WriteNumber(QStringLiteral("Main"), QStringLiteral("  "), 7);
    // An empty key reads as the default 1.
    QCOMPARE(ini.ReadNumber(QStringLiteral("Main"), QString(), 1), 1);
}

void TestIniFile::refusedWrite_data()
{
    // how picks the setup in refusedWrite; reason is the text expected after the colon in the
    // error message.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("settings file is a folder") << "folder"
                                               << "cannot read it: it is a folder";
    QTest::newRow("configuration folder is a file") << "parentfile"
                                                    << "cannot create it: Not a directory";
    // Over MaxFileBytes, the file is refused for reading as well as for writing.
    QTest::newRow("file too large to be ours")
        << "huge"
        << "cannot read it: it is larger than 64 MB, the most this file may hold";
    QTest::newRow("read-only folder") << "readonly"
                                      << "cannot create it: Permission denied";
}

void TestIniFile::refusedWrite()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    // Rows that start from an existing file get these bytes, so it can be shown afterwards that
    // they are untouched.
    const QByteArray before = "[Main]\nLeft=1\n";
    if (how == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Lexora.ini")));
    } else if (how == QLatin1String("parentfile")) {
        // The parent "config" is created as an empty regular file, so nothing can be created
        // "inside" it. The QFile closes at the end of the block.
        m_path = m_dir->filePath(QStringLiteral("config/Lexora.ini"));
        QFile f(m_dir->filePath(QStringLiteral("config")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (how == QLatin1String("huge")) {
        setFileBytes(before);
        QFile f(m_path);
        // One byte past the limit is enough to be refused.
        QVERIFY(f.resize(TIniFile::MaxFileBytes + 1)); // sparse: costs no disk
        // Even though the file starts with Left=1, the oversized file reads as the default "d".
        QCOMPARE(
            TIniFile(m_path).ReadText(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("d")),
            QStringLiteral("d"));
    } else {
        // The superuser's writes ignore permission bits, so this row would not fail there.
        if (geteuid() == 0)
            QSKIP("the superuser may write into a read-only folder");
        setFileBytes(before);
        // Without write permission on the folder, no new file can be made in it. cleanup gives the
        // permission back.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    // Snapshot after setup, compared after the failed write to show that nothing was written, cut
    // or replaced.
    const QByteArray existing = fileBytes().left(64);
    const qint64 existingSize = QFileInfo(m_path).size();
    TIniFile ini(m_path);
    QString message;
    // If nothing is thrown, message stays empty and the comparison below fails.
    try {
        ini.WriteNumber(QStringLiteral("Main"), QStringLiteral("Left"), 41);
    } catch (const LexoraError &e) {
        message = e.message();
    }
    // The fixed text first, then why.
    QCOMPARE(message, QStringLiteral("Unable to write to %1: %2").arg(m_path, reason));
    QCOMPARE(fileBytes().left(64), existing);
    QCOMPARE(QFileInfo(m_path).size(), existingSize);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
