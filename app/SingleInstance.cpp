// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "lexora.instance")

namespace {

// The running reader has the launch's book; the launch, still waiting, answers with the confirmation,
// and only then does the reader act. A launch that gave up (the reader was too slow) never confirms,
// so the reader never opens a book whose launch reported that it was not taken.
constexpr char Acknowledgement = '\x06';
constexpr char Confirmation = '\x06';
constexpr auto StreamVersion = QDataStream::Qt_6_0;
constexpr std::chrono::milliseconds RetryPause(100);

// Two spellings of one settings file must give one name, or two readers would share the file.
QString canonicalSettingsPath(const QString &settingsPath)
{
    const QFileInfo file(settingsPath);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(file.absoluteFilePath());
    return folder + QLatin1Char('/') + file.fileName();
}

QString baseName(const QString &settingsPath)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalSettingsPath(settingsPath).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QStringLiteral("lexora-reader-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

// A folder no other user can enter or replace: a real folder (not a link), ours, open to us alone.
bool isPrivateFolder(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// Our folder in the cache folder, made private when it is not; empty when it cannot be ours (another
// user made it first, or made a link there).
QString privateCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return QString();
    const QString folder = cache + QStringLiteral("/lexora-reader");
    const QByteArray name = QFile::encodeName(folder);
    QDir().mkpath(cache);
    ::mkdir(name.constData(), 0700);
    if (isPrivateFolder(folder))
        return folder;
    struct stat st = {};
    if (::lstat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        ::chmod(name.constData(), 0700) == 0 && isPrivateFolder(folder))
        return folder;
    return QString();
}

// Waits with the event loop running, so that a reader in this same thread (as in the tests) still
// answers.
void pause(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

QString folderIn(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

// The socket's address; false when the path is too long for one.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Never raises SIGPIPE: a launch that went away is seen as such, not as the end of this process.
bool sendAll(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// Closes the socket when the hand-over ends, however it ends.
struct SocketCloser {
    int fd;
    ~SocketCloser() { ::close(fd); }
};

} // namespace

QString SingleInstance::privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    return privateCacheFolder();
}

SingleInstance::SingleInstance(const QString &settingsPath, QObject *parent)
    : QObject(parent), m_folder(privateFolder()),
      m_lockPath(folderIn(m_folder, baseName(settingsPath) + QStringLiteral(".lock"))),
      m_serverName(folderIn(m_folder, baseName(settingsPath)))
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so that the next holder never finds a listener of ours.
    stopListening();
    unlock();
}

// The lock is the system's lock on the open file (flock), which ends with the process that holds
// it: a killed reader's lock needs no taking over, and taking the lock writes nothing and waits for
// no disk (a lock file with the holder's details, flushed to the disk, cost a start some 20 ms, and
// the taking over of a dead holder's file twice that).
SingleInstance::Lock SingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return Lock::Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Lock::Held : Lock::Failed;
        }
        // A holder that was leaving may have removed the file after it was opened here: the lock
        // counts only on the file the name still stands for.
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_lockFd = fd;
            return Lock::Taken;
        }
        ::close(fd);
    }
}

void SingleInstance::unlock()
{
    if (m_lockFd < 0)
        return;
    // Removed while still locked, so that no launch takes a lock on a file that is going.
    ::unlink(QFile::encodeName(m_lockPath).constData());
    ::close(m_lockFd);
    m_lockFd = -1;
}

SingleInstance::Start SingleInstance::start(const QString &bookPath, std::chrono::milliseconds answerTimeout)
{
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << bookPath;
    }
    if (m_folder.isEmpty()) {
        qCWarning(lcInstance) << "No private folder for the lock file and the socket"
                              << "- running without guarding the settings file";
        return Start::Running;
    }
    const QDeadlineTimer deadline(answerTimeout);
    for (;;) {
        const Lock lock = tryLock();
        if (lock == Lock::Taken) {
            listen();
            return Start::Running;
        }
        if (lock == Lock::Failed) {
            qCWarning(lcInstance) << "Cannot create the lock file" << m_lockPath
                                  << "- running without guarding the settings file";
            return Start::Running;
        }
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (remaining <= std::chrono::milliseconds(0))
            return Start::NoAnswer;
        switch (handOverOnce(message, remaining)) {
        case Attempt::Acknowledged:
            return Start::HandedOver;
        case Attempt::Silent:
            return Start::NoAnswer;
        case Attempt::NoServer:
        case Attempt::Dropped:
            // The holder is between taking the lock and listening, or closing down: once it has
            // gone, the lock is free and this launch becomes the reader.
            pause(std::min(RetryPause, remaining));
            break;
        }
    }
}

SingleInstance::Attempt SingleInstance::handOverOnce(const QByteArray &message,
                                                     std::chrono::milliseconds timeout)
{
    sockaddr_un address;
    const int fd = newSocket();
    if (fd < 0 || !socketAddress(m_serverName, address)) {
        if (fd >= 0)
            ::close(fd);
        return Attempt::NoServer;
    }
    const SocketCloser closer{fd};
    // A local connection is made, or refused, at once; a listener too busy to take it is tried again.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return errno == EAGAIN ? Attempt::Dropped : Attempt::NoServer;
    // The message (a path) is far smaller than the socket's buffer.
    if (!sendAll(fd, message))
        return Attempt::Dropped;

    // The answer is waited for with the event loop running, so that a reader in this same thread (as
    // in the tests) still answers.
    std::optional<Attempt> result;
    QEventLoop loop;
    const auto finish = [&](Attempt attempt) {
        if (result)
            return;
        result = attempt;
        loop.quit();
    };
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        char answer = 0;
        const ssize_t got = ::recv(fd, &answer, 1, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        // The reader never closes before the confirmation, so a close means it is going away.
        if (got != 1 || answer != Acknowledgement) {
            finish(Attempt::Dropped);
            return;
        }
        // Into the kernel's buffer now: it stays readable for the reader after this process ends.
        sendAll(fd, QByteArray(1, Confirmation));
        finish(Attempt::Acknowledged);
    });
    QTimer::singleShot(timeout, &loop, [&] { finish(Attempt::Silent); });
    loop.exec();
    readable.setEnabled(false);
    return *result;
}

void SingleInstance::listen()
{
    sockaddr_un address;
    const int fd = newSocket();
    if (fd < 0 || !socketAddress(m_serverName, address)) {
        qCWarning(lcInstance) << "Cannot listen for later launches on" << m_serverName;
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const QByteArray path = QFile::encodeName(m_serverName);
    // A reader that was killed leaves its socket file behind; only the lock's holder may clear it.
    ::unlink(path.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        qCWarning(lcInstance) << "Cannot listen for later launches on" << m_serverName << ":"
                              << std::strerror(errno);
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listener, &QSocketNotifier::activated, this, &SingleInstance::acceptLaunches);
}

void SingleInstance::stopListening()
{
    while (!m_launches.empty())
        endLaunch(m_launches.begin()->first);
    if (m_listenFd < 0)
        return;
    delete m_listener;
    m_listener = nullptr;
    ::unlink(QFile::encodeName(m_serverName).constData());
    ::close(m_listenFd);
    m_listenFd = -1;
}

void SingleInstance::acceptLaunches()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        Launch &launch = m_launches[fd];
        launch.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(launch.notifier, &QSocketNotifier::activated, this, [this, fd] { readLaunch(fd); });
        readLaunch(fd);
    }
}

void SingleInstance::readLaunch(int fd)
{
    const auto it = m_launches.find(fd);
    if (it == m_launches.end())
        return;
    Launch &launch = it->second;
    bool ended = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            launch.received.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (!launch.book) {
        QDataStream in(launch.received);
        in.setVersion(StreamVersion);
        in.startTransaction();
        QString bookPath;
        in >> bookPath;
        if (!in.commitTransaction()) {
            // The rest of the message is still on its way, unless the launch has gone.
            if (ended)
                endLaunch(fd);
            return;
        }
        launch.received.remove(0, qsizetype(in.device()->pos()));
        launch.book = bookPath;
        sendAll(fd, QByteArray(1, Acknowledgement));
    }
    if (launch.received.isEmpty()) {
        if (ended)
            endLaunch(fd);
        return;
    }
    const bool confirmed = launch.received.at(0) == Confirmation;
    const QString book = *launch.book;
    endLaunch(fd);
    if (confirmed)
        deliver(book);
}

void SingleInstance::endLaunch(int fd)
{
    const auto it = m_launches.find(fd);
    if (it == m_launches.end())
        return;
    // Its own signal may be running: the notifier goes once it has returned.
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    m_launches.erase(it);
    ::close(fd);
}

void SingleInstance::deliverLaunches()
{
    m_delivering = true;
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString &bookPath : pending)
        deliver(bookPath);
}

void SingleInstance::deliver(const QString &bookPath)
{
    if (!m_delivering) {
        m_pending.append(bookPath);
        return;
    }
    // Queued, so that what the launch asks for (an error box, a nested event loop) never runs
    // inside the socket's signal.
    QMetaObject::invokeMethod(
        this, [this, bookPath] { emit launchedAgain(bookPath); }, Qt::QueuedConnection);
}
