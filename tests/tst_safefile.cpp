// SPDX-License-Identifier: GPL-3.0-or-later
// Stored files: only regular files are opened, never waiting; a write that fails at any step keeps
// the previous file whole.
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Files written from now on may not grow past limit bytes, as on a disk that is almost full: the
// write that crosses it fails with an error instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void refusedForReading_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing"
                                      << "it does not exist";
        QTest::newRow("folder") << "folder"
                                << "it is a folder";
        QTest::newRow("FIFO, which would wait for a writer for ever") << "fifo"
                                                                      << "it is not a regular file";
        QTest::newRow("device") << "/dev/zero"
                                << "it is not a regular file";
        QTest::newRow("larger than the limit") << "big"
                                               << "it is larger than 1 MB, the most this file may hold";
        QTest::newRow("inside a file") << "big/inside"
                                       << "Not a directory";
    }
    void refusedForReading()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QDir dir(m_dir.path());
        dir.mkdir(QStringLiteral("folder"));
        mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600);
        QFile big(dir.filePath(QStringLiteral("big")));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1024 * 1024 + 1));
        big.close();

        QFile file;
        QString why;
        QVERIFY(!SafeFile::openForReading(file, dir.filePath(path), qint64(1024) * 1024, &why));
        QCOMPARE(why, reason);
        QVERIFY(!file.isOpen());
    }

    void readsARegularFileAndALinkToOne()
    {
        QDir dir(m_dir.path());
        QFile f(dir.filePath(QStringLiteral("book.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("text"), 4);
        f.close();
        QVERIFY(QFile::link(f.fileName(), dir.filePath(QStringLiteral("link.txt"))));
        for (const QString &name : {QStringLiteral("book.txt"), QStringLiteral("link.txt")}) {
            QFile file;
            QString why;
            QVERIFY2(SafeFile::openForReading(file, dir.filePath(name), 4, &why), qPrintable(why));
            QCOMPARE(file.readAll(), QByteArray("text"));
        }
    }

    void replaceWritesTheWholeFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("new.ini"));
        QCOMPARE(SafeFile::replace(path, "first"), QString());
        QCOMPARE(contents(path), QByteArray("first"));
        QCOMPARE(SafeFile::replace(path, "second, longer"), QString());
        QCOMPARE(contents(path), QByteArray("second, longer"));
        QCOMPARE(
            QDir(m_dir.path()).entryList({QStringLiteral("new.ini*")}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void failedReplaceKeepsThePreviousFile_data()
    {
        QTest::addColumn<qint64>("sizeLimit");
        QTest::addColumn<QString>("reason");
        // The disk fills while the data goes out of the buffer: the write of the first buffer
        // already fails, or only the flush at the end.
        QTest::newRow("disk full at the first byte") << qint64(0) << "cannot write it: File too large";
        QTest::newRow("disk full at the end") << qint64(100 * 1024) << "cannot write it: File too large";
    }
    void failedReplaceKeepsThePreviousFile()
    {
        QFETCH(qint64, sizeLimit);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(QStringLiteral("kept.bmk"));
        const QByteArray previous(1000, 'p');
        QCOMPARE(SafeFile::replace(path, previous), QString());
        const QByteArray larger(qsizetype(200) * 1024, 'n');
        QString why;
        {
            const FileSizeLimit full{rlim_t(sizeLimit)};
            why = SafeFile::replace(path, larger);
        }
        QVERIFY2(why.startsWith(reason), qPrintable(why));
        QCOMPARE(contents(path), previous);
        // No temporary file is left behind.
        QCOMPARE(
            QDir(m_dir.path()).entryList({QStringLiteral("kept.bmk*")}, QDir::Files | QDir::Hidden).size(),
            1);
    }

    void replaceInAMissingFolderSaysWhy()
    {
        const QString why = SafeFile::replace(m_dir.filePath(QStringLiteral("no/such/file")), "x");
        QCOMPARE(why, QStringLiteral("cannot create it: No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
