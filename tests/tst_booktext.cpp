// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding, header cut, search and bookmark file names of a book's text.
#include "book/BookText.h"
#include "common/LexoraError.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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
        using Enc = TextEncoding::Encoding;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Enc>("encoding");
        const QByteArray x15(15, 'x');
        QTest::newRow("CR LF, lone LF and lone CR each give one CR")
            << QByteArray("a\r\nb\nc\rd") << cr(QStringLiteral("a|b|c|d")) << Enc::Utf8;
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
        QTest::newRow("byte order mark at the start of UTF-8 is dropped")
            << QByteArray("\xef\xbb\xbf"
                          "ab\xef\xbb\xbf")
            << QStringLiteral("ab\ufeff") << Enc::Utf8;
        QTest::newRow("invalid UTF-8 falls back to Windows-1252")
            << QByteArray("r\x82sum\x82 \x93q\x94 \xe9")
            << QStringLiteral("r\u201asum\u201a \u201cq\u201d \u00e9") << Enc::Windows1252;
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
        QTest::newRow("NUL becomes a replacement character, one position")
            << QByteArray("a\0b", 3) << QStringLiteral("a\ufffdb") << Enc::Utf8;
        QTest::newRow("Ctrl-Z at the end is kept")
            << QByteArray("END\r\n\x1a") << cr(QStringLiteral("END|\x1a")) << Enc::Utf8;
        QTest::newRow("empty") << QByteArray() << QString() << Enc::Utf8;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(TextEncoding::Encoding, encoding);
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
        QTest::addColumn<QList<QByteArray>>("pieces");
        const QList<QByteArray> breaks = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", QByteArray("\0", 1), "\t"};
        const QList<QByteArray> ascii = {"a", "Chapter", " ", "word ", "0123456789abcdef"};
        const QList<QByteArray> utf8 = {"\xc3\xa9",     "\xe2\x80\x9c",     "\xe2\x80\xa9",
                                        "\xef\xb7\x90", "\xf0\x9f\x98\x80", "\xef\xbb\xbf"};
        const QList<QByteArray> cp1252 = {"\x93", "\xe9", "\x81", "\xc3", "\xf0\x9f"};
        QTest::newRow("ASCII with every kind of line break") << ascii + breaks;
        QTest::newRow("UTF-8 characters among ASCII and breaks") << ascii + breaks + utf8;
        QTest::newRow("Windows-1252 bytes among ASCII and breaks") << ascii + breaks + cp1252;
        QTest::newRow("UTF-8 and stray bytes mixed") << ascii + breaks + utf8 + cp1252.mid(0, 1);
    }
    void decodeMatchesConvertThenFold()
    {
        QFETCH(QList<QByteArray>, pieces);
        QRandomGenerator random(7);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            const int count = int(random.bounded(80));
            for (int i = 0; i < count; ++i)
                bytes += pieces.at(int(random.bounded(pieces.size())));
            // Convert first (the encoding rule of toText), then fold every break to one CR.
            QString expected = TextEncoding::toText(bytes, TextEncoding::Encoding::Utf8);
            QString folded;
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const char16_t c = expected.at(i).unicode();
                if (c == 13 && i + 1 < expected.size() && expected.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                if (c == 10 || c == 13 || c == 0x2029)
                    folded += QChar(13);
                else if (c == 0 || c == 0xFDD0 || c == 0xFDD1)
                    folded += QChar(0xFFFD);
                else
                    folded += QChar(c);
            }
            QCOMPARE(BookText::decode(bytes), folded);
        }
    }

    void cutHeader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<bool>("found");
        QTest::newRow("marker line and the line after it go")
            << cr(QStringLiteral("Title|legal|*END*THE SMALL PRINT*END*||Body|more"))
            << cr(QStringLiteral("Body|more")) << true;
        QTest::newRow("text after the blank line is kept whole")
            << cr(QStringLiteral("T|*END*x|line after|Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("a first blank line keeps the line after the marker")
            << cr(QStringLiteral("|head|*END*x|kept|Body")) << cr(QStringLiteral("kept|Body")) << true;
        QTest::newRow("marker at position 0 is not found there")
            << cr(QStringLiteral("*END*a|b|*END*c|d|Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("marker searched without regard to case")
            << cr(QStringLiteral("T|*end*x||Body")) << cr(QStringLiteral("Body")) << true;
        QTest::newRow("marker split over two lines: the first one counts")
            << cr(QStringLiteral("T|*END*THE SMALL|ETEXTS*END*||Body")) << cr(QStringLiteral("|Body"))
            << true;
        QTest::newRow("marker on the last line empties the text")
            << QStringLiteral("T *END*") << QString() << true;
        QTest::newRow("no marker: the text stays whole")
            << cr(QStringLiteral("A book|without header")) << cr(QStringLiteral("A book|without header"))
            << false;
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
        QTest::newRow("not case-sensitive") << "a Chapter"
                                            << "CHAPTER" << 0 << 9 << 2;
        QTest::newRow("start is inclusive") << "abcabc"
                                            << "abc" << 3 << 3 << 3;
        QTest::newRow("occurrence must end inside the range") << "abcabc"
                                                              << "abc" << 1 << 4 << -1;
        QTest::newRow("negative length searches the same span") << "abcabc"
                                                                << "abc" << 1 << -5 << 3;
        QTest::newRow("start past the end") << "abc"
                                            << "c" << 3 << 1 << -1;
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
        QTest::newRow("extension replaced") << "/home/u/tale.txt"
                                            << "/home/u/tale.bmk";
        QTest::newRow("dot in a folder name, none in the file name") << "/home/u/books.old/tale"
                                                                     << "/home/u/books.old/tale.bmk";
        QTest::newRow("backslash path") << "C:\\books\\tale.txt"
                                        << "C:\\books\\tale.bmk";
        QTest::newRow("backslash after the dot") << "C:\\books.old\\tale"
                                                 << "C:\\books.old\\tale.bmk";
        QTest::newRow("only the last extension") << "/b/tale.tar.txt"
                                                 << "/b/tale.tar.bmk";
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
    }
    void readFileFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600);
        QFile huge(dir.filePath(QStringLiteral("huge.txt")));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(BookText::MaxBookBytes + 1)); // sparse
        huge.close();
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

    void unbreakableRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("ordinary prose") << QStringLiteral("It was the best of times.") << false;
        QTest::newRow("a run of exactly the limit") << QString(2000, QLatin1Char('a')) << false;
        QTest::newRow("one letter past the limit") << QString(2001, QLatin1Char('a')) << true;
        QTest::newRow("long but broken by line breaks")
            << (QString(1500, QLatin1Char('a')) + QChar(13) + QString(1500, QLatin1Char('a'))) << false;
        QTest::newRow("broken by an ideographic space")
            << (QString(1500, QLatin1Char('a')) + QChar(0x3000) + QString(1500, QLatin1Char('a'))) << false;
        QTest::newRow("replacement characters of NUL bytes") << QString(3000, QChar(0xFFFD)) << true;
    }
    void unbreakableRuns()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QCOMPARE(BookText::hasUnbreakableRun(text), found);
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
