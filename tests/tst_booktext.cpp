// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding, header cut, search and bookmark file names of a book's text.
#include "book/BookText.h"
#include "common/LexoraError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString cr(QString s)
{
    return s.replace(QLatin1Char('|'), QChar(13));
}
} // namespace

class TestBookText : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF, lone LF and lone CR each give one CR")
            << QByteArray("a\r\nb\nc\rd") << cr(QStringLiteral("a|b|c|d"));
        QTest::newRow("LF CR is two breaks, CR CR LF is two breaks")
            << QByteArray("a\n\rb\r\r\nc") << cr(QStringLiteral("a||b||c"));
        QTest::newRow("final break kept") << QByteArray("end\r\n") << cr(QStringLiteral("end|"));
        QTest::newRow("valid UTF-8 decodes as UTF-8")
            << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9");
        QTest::newRow("invalid UTF-8 falls back to Windows-1252")
            << QByteArray("r\x82sum\x82 \x93q\x94 \xe9") << QStringLiteral("r\u201asum\u201a \u201cq\u201d \u00e9");
        QTest::newRow("NUL becomes a replacement character, one position")
            << QByteArray("a\0b", 3) << QStringLiteral("a\ufffdb");
        QTest::newRow("Ctrl-Z at the end is kept") << QByteArray("END\r\n\x1a") << cr(QStringLiteral("END|\x1a"));
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(BookText::decode(bytes), text);
    }

    void cutHeader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<bool>("found");
        QTest::newRow("marker line and the line after it go")
            << cr(QStringLiteral("Title|legal|*END*THE SMALL PRINT*END*||Body|more")) << cr(QStringLiteral("Body|more"))
            << true;
        QTest::newRow("text after the blank line is kept whole")
            << cr(QStringLiteral("T|*END*x|line after|Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("a first blank line keeps the line after the marker")
            << cr(QStringLiteral("|head|*END*x|kept|Body")) << cr(QStringLiteral("kept|Body")) << true;
        QTest::newRow("marker at position 0 is not found there")
            << cr(QStringLiteral("*END*a|b|*END*c|d|Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("marker searched without regard to case")
            << cr(QStringLiteral("T|*end*x||Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("marker split over two lines: the first one counts")
            << cr(QStringLiteral("T|*END*THE SMALL|ETEXTS*END*||Body")) << cr(QStringLiteral("|Body")) << true;
        QTest::newRow("marker on the last line empties the text")
            << QStringLiteral("T *END*") << QString() << true;
        QTest::newRow("no marker: the text stays whole")
            << cr(QStringLiteral("A book|without header")) << cr(QStringLiteral("A book|without header")) << false;
        QTest::newRow("empty text") << QString() << QString() << false;
    }
    void cutHeader()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QFETCH(bool, found);
        QCOMPARE(BookText::cutHeader(text), found);
        QCOMPARE(text, cut);
    }

    void lineEndsGiveSamePositions()
    {
        QString lf = BookText::decode("Head\n*END*x\n\nCHAPTER I\nIt was.\n\nCHAPTER II\n");
        QString crlf = BookText::decode("Head\r\n*END*x\r\n\r\nCHAPTER I\r\nIt was.\r\n\r\nCHAPTER II\r\n");
        BookText::cutHeader(lf);
        BookText::cutHeader(crlf);
        QCOMPARE(crlf, lf);
        QCOMPARE(lf.indexOf(QStringLiteral("CHAPTER II")), 19);
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("found");
        QTest::newRow("not case-sensitive") << "a Chapter" << "CHAPTER" << 0 << 9 << 2;
        QTest::newRow("start is inclusive") << "abcabc" << "abc" << 3 << 3 << 3;
        QTest::newRow("occurrence must end inside the range") << "abcabc" << "abc" << 1 << 4 << -1;
        QTest::newRow("negative length searches the same span") << "abcabc" << "abc" << 1 << -5 << 3;
        QTest::newRow("start past the end") << "abc" << "c" << 3 << 1 << -1;
        QTest::newRow("spans line breaks") << cr("a||b") << cr("||") << 0 << 4 << 1;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, found);
        QCOMPARE(BookText::find(text, what, start, length), found);
    }

    void bookmarkFileName_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("bookmarks");
        QTest::newRow("extension replaced") << "/home/u/tale.txt" << "/home/u/tale.bmk";
        QTest::newRow("dot in a folder name, none in the file name") << "/home/u/books.old/tale"
                                                                     << "/home/u/books.old/tale.bmk";
        QTest::newRow("backslash path") << "C:\\books\\tale.txt" << "C:\\books\\tale.bmk";
        QTest::newRow("backslash after the dot") << "C:\\books.old\\tale" << "C:\\books.old\\tale.bmk";
        QTest::newRow("only the last extension") << "/b/tale.tar.txt" << "/b/tale.tar.bmk";
        QTest::newRow("empty path") << "" << ".bmk";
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
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing.txt" << "does not exist";
        QTest::newRow("a folder chosen as a book") << "folder" << "is a folder";
        QTest::newRow("unreadable file") << "locked.txt" << "Cannot open file";
    }
    void readFileFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        QFile locked(dir.filePath(QStringLiteral("locked.txt")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        locked.setPermissions(QFileDevice::Permissions());
        if (name == QLatin1String("locked.txt") && QFile(locked.fileName()).open(QIODevice::ReadOnly))
            QSKIP("running with rights that read any file");
        try {
            BookText::readFile(dir.filePath(name));
            QFAIL("no failure raised");
        } catch (const LexoraError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void readEmptyFile()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("empty.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(BookText::readFile(f.fileName()), QString());
    }
};

QTEST_GUILESS_MAIN(TestBookText)
#include "tst_booktext.moc"
