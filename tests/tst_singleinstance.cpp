// SPDX-License-Identifier: GPL-3.0-or-later
// One reader per settings file: who becomes the reader, the book a later launch hands over, what a
// dead or hung reader leaves behind, and which settings files count as the same.
#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Start = SingleInstance::Start;

namespace {

// The test program started as a reader of its own: "--hold-then-die" ends without letting go of its
// lock and socket, as a killed reader does; "--serve" prints each book handed to it on a line.
const char *const HoldThenDie = "--hold-then-die";
// main hands over to runReader only when this or HoldThenDie is argv[1] and exactly two arguments
// follow the program name; any other mode is taken as serving.
const char *const Serve = "--serve";

// Runs in the child process: argv[2] is the settings path. A return of 2 means another reader held
// it, and the parent then never reads its "held" line.
int runReader(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(argv[2]));
    if (instance.start({}) != Start::Running)
        return 2;
    // Flushed at once because stdout is a pipe to the parent, whose waitForReadyRead should wake
    // only after the lock is taken.
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    if (qstrcmp(argv[1], HoldThenDie) == 0)
        ::_exit(0);
    // Connected before deliverLaunches so no book is delivered before there is something to print
    // it.
    QObject::connect(&instance, &SingleInstance::launchedAgain, [](const QString &book) {
        std::fputs(qPrintable(book + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    });
    instance.deliverLaunches();
    // Serves until killed; nothing here ends the event loop.
    return app.exec();
}

} // namespace

// init gives each slot its own temporary settings folder and runtime folder; cleanup removes what
// a reader left there and puts the environment back.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstLaunchBecomesTheReader();
    void laterLaunchHandsItsBookOver_data();
    void laterLaunchHandsItsBookOver();
    void launchesWaitForDeliveryInOrder();
    void leavingLetsTheNextLaunchRun();
    void deadReaderDoesNotBlock();
    void readerThatDoesNotAnswerIsReported();
    void lockHeldWithoutListener_data();
    void lockHeldWithoutListener();
    void settingsFilesMeet_data();
    void settingsFilesMeet();
    void namesLiveInAPrivateFolder_data();
    void namesLiveInAPrivateFolder();

private:
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("config/Lexora.ini")); }
    // Starts this test program as a reader of settingsPath() and waits until it holds it.
    void startReader(QProcess &reader, const char *mode);

    // Deleted in cleanup once the reader files are removed and the environment is restored.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The variables as they stood before init, so cleanup can set them back, or unset them when
    // they were null.
    QByteArray m_runtimeBefore;
    QByteArray m_cacheBefore;
};

namespace {
QString modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("<none>");
    return QString::number(st.st_mode & 07777, 8) + (st.st_uid == ::geteuid() ? "" : " not ours");
}
} // namespace

void TestSingleInstance::init()
{
    // A settings path of its own per test, so that no test meets another's reader, or a real one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config")));
    // A private runtime folder of the test's own: never the user's, and no reader of theirs.
    m_runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    m_cacheBefore = qgetenv("XDG_CACHE_HOME");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("run")));
    // Owner-only access, so the folder meets the private-runtime case that
    // namesLiveInAPrivateFolder expects to be used.
    QVERIFY(QFile::setPermissions(m_dir->filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("run"))));
    // Only set here; the cache folder itself is not created.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
}

void TestSingleInstance::cleanup()
{
    // A killed reader (or a failed test's) would leave its files in the shared temporary folder.
    const SingleInstance names(settingsPath());
    // An empty lock path means no private folder was found, so there are no files to remove.
    if (!names.lockFilePath().isEmpty()) {
        QFile::remove(names.lockFilePath());
        QFile::remove(names.serverName());
    }
    const auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_RUNTIME_DIR", m_runtimeBefore);
    restore("XDG_CACHE_HOME", m_cacheBefore);
    m_dir.reset();
}

// Runs this same executable, which main routes to runReader when given mode and the settings path.
void TestSingleInstance::startReader(QProcess &reader, const char *mode)
{
    // The child's stderr goes straight to the test's, leaving only stdout to read.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode), settingsPath()});
    QVERIFY2(reader.waitForStarted(), qPrintable(reader.errorString()));
    // Up to 10 s for the "held" line; if start fails, runReader exits without printing it and the
    // check fails.
    QVERIFY(reader.waitForReadyRead(10000));
    QCOMPARE(reader.readLine(), QByteArray("held\n"));
}

void TestSingleInstance::firstLaunchBecomesTheReader()
{
    SingleInstance first(settingsPath());
    QCOMPARE(first.start({}), Start::Running);
    QVERIFY(QFile::exists(first.lockFilePath()));
    QVERIFY(QFile::exists(first.serverName()));
    // Both in the private runtime folder, out of other users' reach; per user and settings file.
    const QString run = m_dir->filePath(QStringLiteral("run")) + QLatin1Char('/');
    QVERIFY2(first.lockFilePath().startsWith(run), qPrintable(first.lockFilePath()));
    QVERIFY2(first.serverName().startsWith(run), qPrintable(first.serverName()));
    // The socket name carries the real uid between dashes, so each user gets their own name.
    QVERIFY(first.serverName().contains(QStringLiteral("-%1-").arg(::getuid())));
}

void TestSingleInstance::laterLaunchHandsItsBookOver_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("an absolute path") << QStringLiteral("/home/reader/books/alice.txt");
    QTest::newRow("no book named") << QString();
    QTest::newRow("spaces and letters beyond ASCII")
        << QStringLiteral("/home/reader/Bücher/À la recherche du temps perdu.txt");
    // An embedded newline must reach the reader intact, not split the book into two.
    QTest::newRow("a line break inside the name") << QStringLiteral("/tmp/two\nlines.txt");
}

void TestSingleInstance::laterLaunchHandsItsBookOver()
{
    QFETCH(QString, book);
    SingleInstance first(settingsPath());
    QCOMPARE(first.start({}), Start::Running);
    // Delivery is switched on before the later launch, so its book is signalled as soon as it
    // arrives.
    first.deliverLaunches();
    QSignalSpy launched(&first, &SingleInstance::launchedAgain);

    SingleInstance second(settingsPath());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(second.start(book), Start::HandedOver);
    // Handing over must finish within 2 s.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

    QTRY_COMPARE(launched.count(), 1);
    QCOMPARE(launched.at(0).at(0).toString(), book);
    // Waits a further 50 ms and checks the count again, so the book was signalled only once.
    QTest::qWait(50);
    QCOMPARE(launched.count(), 1);
    // The later launch never took the reader's place.
    QVERIFY(QFile::exists(first.lockFilePath()));
}

void TestSingleInstance::launchesWaitForDeliveryInOrder()
{
    // Launches answered while the main window is still being made are kept for it.
    SingleInstance first(settingsPath());
    QCOMPARE(first.start({}), Start::Running);
    QSignalSpy launched(&first, &SingleInstance::launchedAgain);

    const QStringList books = {QStringLiteral("/books/one.txt"), QString(), QStringLiteral("/books/two.txt")};
    for (const QString &book : books) {
        SingleInstance later(settingsPath());
        QCOMPARE(later.start(book), Start::HandedOver);
    }
    QTest::qWait(50);
    // With deliverLaunches not yet called, all three books are held rather than signalled.
    QCOMPARE(launched.count(), 0);

    first.deliverLaunches();
    // Once delivery starts, all three are signalled in the order they were handed over, the empty
    // book in the middle included.
    QTRY_COMPARE(launched.count(), books.size());
    for (int i = 0; i < books.size(); ++i)
        QCOMPARE(launched.at(i).at(0).toString(), books.at(i));
}

void TestSingleInstance::leavingLetsTheNextLaunchRun()
{
    QString lockPath;
    QString socketPath;
    {
        SingleInstance first(settingsPath());
        QCOMPARE(first.start({}), Start::Running);
        lockPath = first.lockFilePath();
        socketPath = first.serverName();
        QVERIFY(QFile::exists(socketPath));
    }
    QVERIFY(!QFile::exists(lockPath));
    QVERIFY(!QFile::exists(socketPath));

    SingleInstance next(settingsPath());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(next.start(QStringLiteral("/books/alice.txt")), Start::Running);
    // The next launch becomes the reader at once instead of waiting on a lock that is gone.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestSingleInstance::deadReaderDoesNotBlock()
{
    QProcess dead;
    startReader(dead, HoldThenDie);
    // The child exits by itself through _exit, still holding its files.
    QVERIFY(dead.waitForFinished(10000));
    SingleInstance next(settingsPath());
    // What a killed reader leaves: its lock file and its socket file.
    QVERIFY(QFile::exists(next.lockFilePath()));
    QVERIFY(QFile::exists(next.serverName()));

    QElapsedTimer clock;
    clock.start();
    // Within 1 s: the dead holder's lock is taken over rather than waited out.
    QCOMPARE(next.start(QStringLiteral("/books/alice.txt")), Start::Running);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    // The dead reader's socket file was replaced by one that answers.
    next.deliverLaunches();
    QSignalSpy launched(&next, &SingleInstance::launchedAgain);
    SingleInstance later(settingsPath());
    QCOMPARE(later.start(QStringLiteral("/books/emma.txt")), Start::HandedOver);
    QTRY_COMPARE(launched.count(), 1);
    QCOMPARE(launched.at(0).at(0).toString(), QStringLiteral("/books/emma.txt"));
}

void TestSingleInstance::readerThatDoesNotAnswerIsReported()
{
    QProcess reader;
    startReader(reader, Serve);

    // A stopped process still takes connections and their bytes, but answers nothing.
    ::kill(pid_t(reader.processId()), SIGSTOP);
    SingleInstance later(settingsPath());
    QElapsedTimer clock;
    clock.start();
    // A 700 ms limit; the check below accepts a wait of 600 ms up to 5 s.
    const Start given = later.start(QStringLiteral("/books/alice.txt"), 700ms);
    const qint64 waited = clock.elapsed();
    ::kill(pid_t(reader.processId()), SIGCONT);
    QCOMPARE(given, Start::NoAnswer);
    QVERIFY2(waited >= 600 && waited < 5000, qPrintable(QString::number(waited)));

    // Woken, the reader finds the launch that gave up and does not act on it; the next one it takes.
    SingleInstance next(settingsPath());
    QCOMPARE(next.start(QStringLiteral("/books/emma.txt")), Start::HandedOver);
    QByteArray printed;
    // Reads until a whole line has arrived; the exact comparison then shows the alice book was
    // never printed.
    QTRY_VERIFY((printed += reader.readAll()).endsWith('\n'));
    QCOMPARE(printed, QByteArray("/books/emma.txt\n"));

    // The serving child never ends by itself.
    reader.kill();
    QVERIFY(reader.waitForFinished());
}

void TestSingleInstance::lockHeldWithoutListener_data()
{
    QTest::addColumn<int>("releaseAfterMs"); // -1: never
    QTest::addColumn<Start>("expected");
    QTest::newRow("holder leaves while the launch waits: the launch becomes the reader")
        << 300 << Start::Running;
    QTest::newRow("holder never listens: the launch gives up") << -1 << Start::NoAnswer;
}

void TestSingleInstance::lockHeldWithoutListener()
{
    // A reader between taking the lock and listening, or one closing down, looks like this.
    QFETCH(int, releaseAfterMs);
    QFETCH(Start, expected);
    SingleInstance later(settingsPath());
    // The same lock path a reader would take, held here with nothing listening on the socket.
    QLockFile holder(later.lockFilePath());
    QVERIFY(holder.tryLock(0));
    if (releaseAfterMs >= 0)
        QTimer::singleShot(releaseAfterMs, [&holder] { holder.unlock(); });

    // 300 ms is within the 1500 ms limit, so the lock is freed in time; with no release the launch
    // gives up.
    QCOMPARE(later.start(QStringLiteral("/books/alice.txt"), 1500ms), expected);
}

void TestSingleInstance::settingsFilesMeet_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("meet");
    QTest::newRow("the same settings file meets") << "config/Lexora.ini"
                                                  << "config/Lexora.ini" << true;
    QTest::newRow("a settings file in another folder does not meet") << "config/Lexora.ini"
                                                                     << "other/Lexora.ini" << false;
    QTest::newRow("another file in the same folder does not meet") << "config/Lexora.ini"
                                                                   << "config/Other.ini" << false;
    QTest::newRow("a path through .. meets its clean form") << "config/Lexora.ini"
                                                            << "other/../config/Lexora.ini" << true;
    QTest::newRow("a symbolic link to the folder meets its target") << "config/Lexora.ini"
                                                                    << "linked/Lexora.ini" << true;
}

void TestSingleInstance::settingsFilesMeet()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, meet);
    // other must exist for the path through .. to resolve, and linked is a link to config.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("other")));
    QVERIFY(
        QFile::link(m_dir->filePath(QStringLiteral("config")), m_dir->filePath(QStringLiteral("linked"))));

    SingleInstance reader(m_dir->filePath(first));
    QCOMPARE(reader.start({}), Start::Running);
    SingleInstance later(m_dir->filePath(second));
    // Files that meet hand the book over to the reader; otherwise the later launch becomes a
    // second reader.
    QCOMPARE(later.start(QStringLiteral("/books/alice.txt"), 2s), meet ? Start::HandedOver : Start::Running);
}

void TestSingleInstance::namesLiveInAPrivateFolder_data()
{
    QTest::addColumn<QString>("runtime");  // XDG_RUNTIME_DIR: "<unset>", or a folder made as below
    QTest::addColumn<QString>("cache");    // what is at $XDG_CACHE_HOME/lexora-reader before the start
    QTest::addColumn<QString>("expected"); // "run", "cache" or "none" (the reader runs unguarded)

    QTest::newRow("runtime folder of ours, private") << "private"
                                                     << "absent"
                                                     << "run";
    QTest::newRow("runtime folder others may enter: the cache folder") << "open"
                                                                       << "absent"
                                                                       << "cache";
    QTest::newRow("runtime folder others may write in: the cache folder") << "writable by all"
                                                                          << "absent"
                                                                          << "cache";
    QTest::newRow("runtime folder that is a link: the cache folder") << "link"
                                                                     << "absent"
                                                                     << "cache";
    QTest::newRow("runtime folder of another user: the cache folder") << "another user's"
                                                                      << "absent"
                                                                      << "cache";
    QTest::newRow("runtime folder that is not there: the cache folder") << "missing"
                                                                        << "absent"
                                                                        << "cache";
    QTest::newRow("relative runtime folder: the cache folder") << "relative"
                                                               << "absent"
                                                               << "cache";
    QTest::newRow("no runtime folder: the cache folder") << "<unset>"
                                                         << "absent"
                                                         << "cache";
    QTest::newRow("cache folder of ours left open is made private") << "<unset>"
                                                                    << "open"
                                                                    << "cache";
    QTest::newRow("cache folder that is a link is not used") << "<unset>"
                                                             << "link"
                                                             << "none";
    QTest::newRow("cache folder of another user is not used") << "<unset>"
                                                              << "another user's"
                                                              << "none";
}

void TestSingleInstance::namesLiveInAPrivateFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, expected);
    // Handing a folder to uid 65534 with chown needs the superuser.
    if ((runtime == QLatin1String("another user's") || cache == QLatin1String("another user's")) &&
        ::geteuid() != 0)
        QSKIP("only the superuser can give a folder to another user");
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    // The target of every link, private to us, so anything written there would show up in the
    // emptiness check.
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
    // Makes path as a row names it: a folder with a mode, a link to a private folder, another's.
    const auto make = [&](const QString &path, const QString &how) {
        const QByteArray name = QFile::encodeName(path);
        if (how == QLatin1String("link"))
            return QDir().mkpath(QFileInfo(path).path()) && QFile::link(elsewhere, path);
        if (!QDir().mkpath(path))
            return false;
        const mode_t mode = how == QLatin1String("open")              ? 0755
                            : how == QLatin1String("writable by all") ? 0777
                                                                      : 0700;
        if (::chmod(name.constData(), mode) != 0)
            return false;
        return how != QLatin1String("another user's") || ::chown(name.constData(), 65534, 65534) == 0;
    };

    const QString run = m_dir->filePath(QStringLiteral("run"));
    const QString ourCache = m_dir->filePath(QStringLiteral("cache/lexora-reader"));
    // Removes init's run folder so each row builds its own, or none for "missing", "relative" and
    // "<unset>".
    QVERIFY(QDir(run).removeRecursively());
    if (runtime == QLatin1String("<unset>"))
        qunsetenv("XDG_RUNTIME_DIR");
    else if (runtime == QLatin1String("relative"))
        qputenv("XDG_RUNTIME_DIR", "run");
    else if (runtime != QLatin1String("missing"))
        QVERIFY(make(run, runtime));
    if (cache != QLatin1String("absent"))
        QVERIFY(make(ourCache, cache));

    SingleInstance reader(settingsPath());
    const QString folder = expected == QLatin1String("run")     ? run
                           : expected == QLatin1String("cache") ? ourCache
                                                                : QString();
    // privateFolder gives the chosen folder, or an empty string when none qualifies.
    QCOMPARE(SingleInstance::privateFolder(), folder);
    QCOMPARE(reader.start({}), Start::Running);
    // With no folder the launch still runs, but without a lock file.
    if (folder.isEmpty()) {
        QVERIFY(reader.lockFilePath().isEmpty());
        return;
    }
    QCOMPARE(QFileInfo(reader.lockFilePath()).path(), folder);
    // Checked after start, so an open cache folder of ours must have been made 0700.
    QCOMPARE(modeOf(folder), QStringLiteral("700"));
    QCOMPARE(QFileInfo(reader.serverName()).path(), folder);
    // Nothing of ours went where another user could reach it.
    QVERIFY(QDir(elsewhere).isEmpty());
    // A second launch must find the reader through the chosen folder.
    SingleInstance later(settingsPath());
    QCOMPARE(later.start(QStringLiteral("/books/alice.txt"), 2s), Start::HandedOver);
}

int main(int argc, char *argv[])
{
    // A child started by startReader runs as a reader; otherwise the test slots run.
    if (argc == 3 && (qstrcmp(argv[1], HoldThenDie) == 0 || qstrcmp(argv[1], Serve) == 0))
        return runReader(argc, argv);
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    // argc and argv go on to qExec, so the usual test arguments still select slots.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
