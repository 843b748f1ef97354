// SPDX-License-Identifier: GPL-3.0-or-later
// Stored files: only regular files are opened, never waiting; a write that fails at any step keeps
// the previous file whole.
#include "common/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files written from now on may not grow past limit bytes, as on a disk that is almost full: the
// write that crosses it fails with an error instead of killing the process.
class FileSizeLimit
{
public:
    // Saves the current file size limit and SIGXFSZ handler first, so the destructor can put both
    // back. It then ignores SIGXFSZ, whose default action ends the process, so a write past the
    // limit fails with EFBIG ("File too large") instead. Only the soft limit (rlim_cur) is
    // lowered; the hard limit stays as it was, so raising the soft limit again needs no privilege.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Restores the limit before the handler, so the low limit is never in force while the default,
    // process-ending SIGXFSZ action is back.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Not copyable: two copies would each restore the same saved state when destroyed.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Reads the whole file at path. A file that cannot be opened yields a marker text rather than
// empty bytes, so a comparison against expected contents, even empty ones, fails visibly.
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
    // Paths are relative to the test folder, except /dev/zero; QDir::filePath returns an absolute
    // path unchanged. "big/inside" names a path through a regular file, which the system rejects
    // with ENOTDIR, and its error text is expected as the reason word for word.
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
        // The results of mkdir and mkfifo are not checked, so on later rows the folder and FIFO
        // made by an earlier row are reused.
        mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600);
        QFile big(dir.filePath(QStringLiteral("big")));
        // big gets 1024 * 1024 + 1 = 1048577 bytes, one byte more than the limit passed below, so
        // a size check refuses it.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1024 * 1024 + 1));
        big.close();

        QFile file;
        QString why;
        QVERIFY(!SafeFile::openForReading(file, dir.filePath(path), qint64(1024) * 1024, &why));
        QCOMPARE(why, reason);
        // A refused open must leave the QFile closed.
        QVERIFY(!file.isOpen());
    }

    // The limit of 4 equals the file's size exactly, so a file at the limit is accepted. The link
    // is our own and leads to our own regular file, which the default link rule allows.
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

    // The second content is longer than the first, so a result that only overwrote bytes in place
    // would still show all of it. The count matches every name starting with "new.ini", hidden
    // ones included, and only the target itself may remain.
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
        // The size limit in bytes applied while the replacement is written, and the start of the
        // reason it must fail with.
        QTest::addColumn<qint64>("sizeLimit");
        QTest::addColumn<QString>("reason");
        // The disk fills while the data goes out of the buffer: the write of the first buffer
        // already fails, or only the flush at the end.
        QTest::newRow("disk full at the first byte") << qint64(0) << "cannot write it: File too large";
        QTest::newRow("disk full at the end") << qint64(100 * 1024) << "cannot write it: File too large";
    }
    // The previous content is written while no limit is in force; only the second replace runs
    // under the limit.
    void failedReplaceKeepsThePreviousFile()
    {
        QFETCH(qint64, sizeLimit);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(QStringLiteral("kept.bmk"));
        const QByteArray previous(1000, 'p');
        QCOMPARE(SafeFile::replace(path, previous), QString());
        // 200 * 1024 = 204800 bytes, more than either row's limit (0 and 102400), so both writes
        // must fail partway.
        const QByteArray larger(qsizetype(200) * 1024, 'n');
        QString why;
        {
            // The braces end the limit before the checks below, so contents() and later tests run
            // under the original limit again.
            const FileSizeLimit full{rlim_t(sizeLimit)};
            why = SafeFile::replace(path, larger);
        }
        // Only the start is compared, so the reason may carry more text after it.
        QVERIFY2(why.startsWith(reason), qPrintable(why));
        QCOMPARE(contents(path), previous);
        // No temporary file is left behind.
        QCOMPARE(
            QDir(m_dir.path()).entryList({QStringLiteral("kept.bmk*")}, QDir::Files | QDir::Hidden).size(),
            1);
    }

    void linkRules_data()
    {
        // Where the link "settings.ini" leads (relative to the test folder), whose it is (-1: ours,
        // else that user's), whether the file it leads to exists, and what a write is refused with
        // (empty: it is written through).
        QTest::addColumn<QString>("leadsTo");
        QTest::addColumn<int>("owner");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("refusal");
        const QString foreign = QStringLiteral("it is a symbolic link owned by another user");
        QTest::newRow("own link to a file is written through") << "real.ini" << -1 << true << QString();
        QTest::newRow("own link into another folder is written through")
            << "elsewhere/real.ini" << -1 << true << QString();
        QTest::newRow("own link that leads nowhere creates nothing")
            << "real.ini" << -1 << false
            << "which does not exist; Lexora Reader creates no file through a link";
        QTest::newRow("another user's link to a file is not followed")
            << "real.ini" << 65534 << true << foreign;
        QTest::newRow("another user's link that leads nowhere is not followed")
            << "real.ini" << 65534 << false << foreign;
        QTest::newRow("own link to another user's link is not followed")
            << "middle.ini" << -1 << true << foreign;
    }
    // Each row gets its own temporary folder, so links and owners set by one row cannot reach the
    // next.
    void linkRules()
    {
        QFETCH(QString, leadsTo);
        QFETCH(int, owner);
        QFETCH(bool, targetExists);
        QFETCH(QString, refusal);
        QTemporaryDir tmp;
        QDir dir(tmp.path());
        QVERIFY(dir.mkdir(QStringLiteral("elsewhere")));
        const QString link = dir.filePath(QStringLiteral("settings.ini"));
        // For "middle.ini" the chain is settings.ini -> middle.ini -> real.ini, so the file that
        // would be written is real.ini.
        const QString target =
            dir.filePath(leadsTo == QStringLiteral("middle.ini") ? QStringLiteral("real.ini") : leadsTo);
        // The target is given owner read/write and group read, so the test can later show whether
        // a write through the link kept these permissions.
        if (targetExists) {
            QCOMPARE(SafeFile::replace(target, "old"), QString());
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        }
        // A relative leadsTo is resolved from the link's own folder, which is the test folder.
        QVERIFY(::symlink(QFile::encodeName(leadsTo).constData(), QFile::encodeName(link).constData()) == 0);
        if (leadsTo == QStringLiteral("middle.ini")) {
            const QByteArray middle = QFile::encodeName(dir.filePath(leadsTo));
            QVERIFY(::symlink("real.ini", middle.constData()) == 0);
            // A non-negative owner makes the read check below expect Refused, as for the other
            // user's links.
            owner = 65534;
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a link to another user");
            // lchown changes the owner of the link itself, not of the file it leads to.
            QVERIFY(::lchown(middle.constData(), uid_t(owner), gid_t(owner)) == 0);
        } else if (owner >= 0) {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a link to another user");
            QVERIFY(::lchown(QFile::encodeName(link).constData(), uid_t(owner), gid_t(owner)) == 0);
        }

        // The write and the read go through the same link, so both apply the same link rules.
        const SafeFile::Written written = SafeFile::write(link, "new");
        QByteArray read;
        QString why;
        const SafeFile::ReadState state = SafeFile::readFile(link, 1024, &read, &why);
        // The link stays a link, whatever the outcome.
        QVERIFY(QFileInfo(link).isSymLink());
        if (refusal.isEmpty()) {
            QVERIFY2(written.ok(), qPrintable(written.reason));
            QCOMPARE(contents(target), QByteArray("new"));
            // The file written through keeps its permissions.
            QCOMPARE(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
            QCOMPARE(state, SafeFile::ReadState::Read);
            QCOMPARE(read, QByteArray("new"));
            return;
        }
        // Every refusal is reported at the Create step, whether or not the target exists.
        QCOMPARE(written.failed, SafeFile::Written::Create);
        QVERIFY2(written.reason.contains(refusal), qPrintable(written.reason));
        QCOMPARE(QFile::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(contents(target), QByteArray("old"));
        // Reading follows the same rule; a link that leads nowhere reads as no file at all.
        QCOMPARE(state, owner < 0 ? SafeFile::ReadState::Absent : SafeFile::ReadState::Refused);
        QVERIFY(read.isEmpty());
        // Files we only read (books, characters) may be reached through any link.
        QFile file;
        // Links::Any follows even another user's link, so opening succeeds exactly when the final
        // target exists.
        QCOMPARE(SafeFile::openForReading(file, link, 1024, &why, SafeFile::Links::Any), targetExists);
    }

    // a.ini and b.ini lead to each other, so resolving either one fails with ELOOP, and its system
    // error text is the whole reason.
    void linksInACircleAreRefused()
    {
        QDir dir(m_dir.path());
        const QByteArray a = QFile::encodeName(dir.filePath(QStringLiteral("a.ini")));
        const QByteArray b = QFile::encodeName(dir.filePath(QStringLiteral("b.ini")));
        QVERIFY(::symlink(b.constData(), a.constData()) == 0);
        QVERIFY(::symlink(a.constData(), b.constData()) == 0);
        const SafeFile::Written written = SafeFile::write(QFile::decodeName(a), "x");
        QCOMPARE(written.failed, SafeFile::Written::Create);
        QCOMPARE(written.reason, QString::fromLocal8Bit(std::strerror(ELOOP)));
    }

    void boundedRead_data()
    {
        // What is read, its limit, and what comes of it (the bytes' size, or the refusal).
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("size");
        // The size column matters only when the read succeeds: -1 means any non-empty result. The
        // refusal column is empty when the read must succeed.
        QTest::addColumn<QString>("refusal");
        const QString tooLarge = QStringLiteral("it is larger than 1 MB, the most this file may hold");
        QTest::newRow("a file that claims 0 bytes and never ends is refused")
            << "/proc/self/pagemap" << qint64(1024 * 1024) << qint64(0) << tooLarge;
        QTest::newRow("a file that claims 0 bytes and ends is read whole")
            << "/proc/self/status" << qint64(1024 * 1024) << qint64(-1) << QString();
        QTest::newRow("a file of exactly the limit is read whole")
            << "exact" << qint64(1024 * 1024) << qint64(1024 * 1024) << QString();
        // The file has 10 bytes when opened; the test then appends limit bytes, making 10 +
        // 1048576 = 1048586, past the limit.
        QTest::newRow("a file that grew past the limit since it was opened is refused")
            << "grown" << qint64(1024 * 1024) << qint64(0) << tooLarge;
    }
    void boundedRead()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(qint64, size);
        QFETCH(QString, refusal);
        QDir dir(m_dir.path());
        // Absolute paths under /proc are read as they are; other names are first written into the
        // test folder.
        const QString name = path.startsWith(QLatin1Char('/')) ? path : dir.filePath(path);
        if (!path.startsWith(QLatin1Char('/')))
            QCOMPARE(SafeFile::replace(name, QByteArray(path == QStringLiteral("exact") ? limit : 10, 'x')),
                     QString());
        QFile file;
        QString why;
        QVERIFY2(SafeFile::openForReading(file, name, limit, &why), qPrintable(why));
        // The growth happens after the open succeeded, so the refusal cannot come from the size
        // the file had when it was opened.
        if (path == QStringLiteral("grown")) {
            QFile grow(name);
            QVERIFY(grow.open(QIODevice::Append));
            QVERIFY(grow.write(QByteArray(limit, 'y')) == limit);
        }
        // The buffer starts non-empty, so a refusal is shown to clear it rather than leave old
        // bytes.
        QByteArray bytes("left over");
        const bool read = SafeFile::readBounded(file, limit, &bytes, &why);
        QCOMPARE(read, refusal.isEmpty());
        if (!read) {
            QCOMPARE(why, refusal);
            QVERIFY(bytes.isEmpty());
        } else if (size >= 0) {
            QCOMPARE(bytes.size(), size);
        } else {
            QVERIFY(!bytes.isEmpty());
        }
    }

    void readingAWholeFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::newRow("missing file is absent") << "missing" << int(SafeFile::ReadState::Absent);
        // A name through a regular file reads as Absent here, while openForReading reports the
        // same case as "Not a directory".
        QTest::newRow("name inside a file is absent") << "plain/inside" << int(SafeFile::ReadState::Absent);
        QTest::newRow("folder is refused") << "folder" << int(SafeFile::ReadState::Refused);
        QTest::newRow("regular file is read") << "plain" << int(SafeFile::ReadState::Read);
    }
    // The state is carried as int in the data table and compared as int. Only a Read state leaves
    // bytes; every other outcome must leave the buffer empty. The limit of 100 is above the 4
    // bytes written.
    void readingAWholeFile()
    {
        QFETCH(QString, name);
        QFETCH(int, state);
        QDir dir(m_dir.path());
        dir.mkdir(QStringLiteral("folder"));
        QCOMPARE(SafeFile::replace(dir.filePath(QStringLiteral("plain")), "text"), QString());
        QByteArray bytes;
        QString why;
        QCOMPARE(int(SafeFile::readFile(dir.filePath(name), 100, &bytes, &why)), state);
        QCOMPARE(bytes, state == int(SafeFile::ReadState::Read) ? QByteArray("text") : QByteArray());
    }

    // A missing parent folder fails at the create step, with the system's ENOENT text after the
    // "cannot create it: " prefix.
    void replaceInAMissingFolderSaysWhy()
    {
        const QString why = SafeFile::replace(m_dir.filePath(QStringLiteral("no/such/file")), "x");
        QCOMPARE(why, QStringLiteral("cannot create it: No such file or directory"));
    }
};

// No window is shown, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
