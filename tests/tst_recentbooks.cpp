// SPDX-License-Identifier: GPL-3.0-or-later
// The list of books opened last: newest first, ten at most, in a section of its own.
#include "common/IniFile.h"
#include "common/RecentBooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestRecentBooks : public QObject
{
    Q_OBJECT

private slots:
    // Rows for withFirst: the opened book goes first, an entry already listed moves up instead of
    // appearing twice, and the list holds at most ten books.
    void withFirst_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first book") << QStringList() << "/a.txt" << QStringList{"/a.txt"};
        QTest::newRow("a new book goes first")
            << QStringList{"/a.txt", "/b.txt"} << "/c.txt" << QStringList{"/c.txt", "/a.txt", "/b.txt"};
        QTest::newRow("a listed book moves up, not twice")
            << QStringList{"/a.txt", "/b.txt", "/c.txt"} << "/c.txt"
            << QStringList{"/c.txt", "/a.txt", "/b.txt"};
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QStringLiteral("/%1.txt").arg(i);
        // Ten books /0.txt to /9.txt; opening an eleventh puts it first and drops /9.txt, the
        // oldest.
        QStringList shifted = ten.mid(0, 9);
        shifted.prepend(QStringLiteral("/new.txt"));
        QTest::newRow("the eleventh pushes the oldest out") << ten << "/new.txt" << shifted;
    }
    void withFirst()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, opened);
        QFETCH(QStringList, after);
        QCOMPARE(RecentBooks::withFirst(before, opened), after);
    }

    // The main section holds a key shaped like a book path; the recent list must live apart from
    // it. Adding /a.txt again moves it back to the front, giving a then the name containing '='.
    void storedInASectionOfItsOwn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Lexora.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray main = "[Main]\nFontHeight=-13\nFileName=/b.txt\n/b.txt=10\n";
        f.write(main);
        f.close();
        TIniFile ini(path);
        RecentBooks recent(ini);
        recent.add(QStringLiteral("/a.txt"));
        recent.add(QStringLiteral("/b.txt=odd name.txt"));
        recent.add(QStringLiteral("/a.txt"));
        // A new RecentBooks on the same TIniFile reads back what add wrote.
        QCOMPARE(RecentBooks(ini).books(), (QStringList{"/a.txt", "/b.txt=odd name.txt"}));
        recent.remove(QStringLiteral("/a.txt"));
        QCOMPARE(RecentBooks(ini).books(), QStringList{"/b.txt=odd name.txt"});
        // The main section keeps its keys, values and order.
        QVERIFY(f.open(QIODevice::ReadOnly));
        // On disk the main section stays byte for byte, and the recent books follow it after an
        // empty line in a section of their own.
        QVERIFY(f.readAll().startsWith(main + "\n[Recent Books]\n"));
    }
};

QTEST_GUILESS_MAIN(TestRecentBooks)
#include "tst_recentbooks.moc"
