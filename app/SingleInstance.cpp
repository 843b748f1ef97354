// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <optional>
#include <sys/stat.h>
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
      m_serverName(folderIn(m_folder, baseName(settingsPath))), m_lock(m_lockPath)
{
    // A reader that runs for days still holds its lock; only a dead holder's lock is taken over.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so that the next holder never finds a listener of ours.
    m_server.reset();
    m_lock.unlock();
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
        if (m_lock.tryLock(0)) {
            listen();
            return Start::Running;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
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
    std::optional<Attempt> result;
    bool connected = false;
    QEventLoop loop;
    QTimer timer;
    QLocalSocket socket;
    const auto finish = [&](Attempt attempt) {
        result = attempt;
        loop.quit();
    };
    const auto acknowledged = [&] {
        return socket.bytesAvailable() > 0 && socket.read(1) == QByteArray(1, Acknowledgement);
    };
    // Every handler looks at result first: the socket's destructor still emits signals.
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        if (result)
            return;
        connected = true;
        socket.write(message);
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        if (result)
            return;
        if (!acknowledged()) {
            finish(Attempt::Dropped);
            return;
        }
        // Into the kernel's buffer now: it stays readable for the reader after this process ends.
        socket.write(QByteArray(1, Confirmation));
        socket.flush();
        finish(Attempt::Acknowledged);
    });
    // The reader never closes before the confirmation, so a close means it is going away.
    connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] {
        if (!result)
            finish(connected ? Attempt::Dropped : Attempt::NoServer);
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, [&] {
        if (!result)
            finish(Attempt::Dropped);
    });
    connect(&timer, &QTimer::timeout, &loop, [&] {
        if (!result)
            finish(connected ? Attempt::Silent : Attempt::NoServer);
    });
    timer.setSingleShot(true);
    timer.start(timeout);
    // A local socket may connect, or fail, before connectToServer returns.
    socket.connectToServer(m_serverName);
    if (!result)
        loop.exec();
    return *result;
}

void SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A reader that was killed leaves its socket file behind; only the lock's holder may clear it.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qCWarning(lcInstance) << "Cannot listen for later launches on" << m_serverName << ":"
                              << m_server->errorString();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            auto book = std::make_shared<std::optional<QString>>();
            const auto read = [this, socket, book] { readLaunch(socket, *book); };
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, read);
            if (socket->bytesAvailable() > 0)
                read();
        }
    });
}

void SingleInstance::readLaunch(QLocalSocket *socket, std::optional<QString> &book)
{
    if (!book) {
        QDataStream in(socket);
        in.setVersion(StreamVersion);
        in.startTransaction();
        QString bookPath;
        in >> bookPath;
        if (!in.commitTransaction())
            return; // the rest of the message is still on its way
        book = bookPath;
        socket->write(QByteArray(1, Acknowledgement));
        socket->flush();
    }
    if (socket->bytesAvailable() < 1)
        return;
    const bool confirmed = socket->read(1) == QByteArray(1, Confirmation);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->disconnectFromServer();
    if (confirmed)
        deliver(*book);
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
