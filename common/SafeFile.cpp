// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SafeFile.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("SafeFile", text);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// As many as the kernel follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// A link is followed when the user made it. A link of root's is followed only in a folder that no
// one but root may change: root put it there, and it cannot have been planted by another user, as
// it could in a shared folder such as /tmp. Any other link may be a trap laid for us (pointing our
// next write at a file of ours we never meant to replace), so it is not followed at all.
bool isTrusted(const struct stat &link, const QByteArray &folder)
{
    if (link.st_uid == ::geteuid())
        return true;
    if (link.st_uid != 0)
        return false;
    struct stat dir {
    };
    return ::stat(folder.constData(), &dir) == 0 && dir.st_uid == 0 && !(dir.st_mode & (S_IWGRP | S_IWOTH));
}

enum class Resolution { Found, Missing, Refused };

// Follows the symbolic links at path by the Own rule. *final receives the first name on the way
// that is not a link (or that does not exist), *throughLink whether a link led there.
Resolution resolveOwn(const QString &path, QByteArray *final, bool *throughLink, QString *reason)
{
    QByteArray current = QFile::encodeName(path);
    *throughLink = false;
    for (int hops = 0;; ++hops) {
        struct stat st {
        };
        if (::lstat(current.constData(), &st) != 0) {
            // A name inside something that is not a folder does not exist either.
            if (errno != ENOENT && errno != ENOTDIR) {
                *reason = systemReason(errno);
                return Resolution::Refused;
            }
            *final = current;
            return Resolution::Missing;
        }
        if (!S_ISLNK(st.st_mode)) {
            *final = current;
            return Resolution::Found;
        }
        if (hops == MaxLinkHops) {
            *reason = systemReason(ELOOP);
            return Resolution::Refused;
        }
        const QByteArray folder = folderOf(current);
        if (!isTrusted(st, folder)) {
            *reason = tr("it is a symbolic link owned by another user, which Lexora Reader does not follow");
            return Resolution::Refused;
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) {
            *reason = systemReason(n < 0 ? errno : ENAMETOOLONG);
            return Resolution::Refused;
        }
        target.truncate(n);
        current = target.startsWith('/') ? target : folder + '/' + target;
        *throughLink = true;
    }
}

ReadState open(QFile &file, const QString &path, qint64 maxBytes, QString *reason, Links links)
{
    QByteArray name = QFile::encodeName(path);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Links::Own) {
        bool throughLink = false;
        switch (resolveOwn(path, &name, &throughLink, reason)) {
        case Resolution::Refused:
            return ReadState::Refused;
        case Resolution::Missing:
            *reason = tr("it does not exist");
            return ReadState::Absent;
        case Resolution::Found:
            break;
        }
        // What was checked is what is opened: a link swapped in since is refused, not followed.
        flags |= O_NOFOLLOW;
    }
    // The type is checked on the opened descriptor, not on the name, so nothing can swap a FIFO in
    // between; O_NONBLOCK keeps the open itself from waiting for a writer.
    const int fd = ::open(name.constData(), flags);
    if (fd < 0) {
        const bool absent = errno == ENOENT;
        *reason = absent ? tr("it does not exist") : systemReason(errno);
        return absent ? ReadState::Absent : ReadState::Refused;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        *reason = systemReason(errno);
        ::close(fd);
        return ReadState::Refused;
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode) ? tr("it is a folder") : tr("it is not a regular file");
        ::close(fd);
        return ReadState::Refused;
    }
    if (st.st_size > maxBytes) {
        *reason = tooLarge(maxBytes);
        ::close(fd);
        return ReadState::Refused;
    }
    // Reads from a regular file never block, so the flag can go.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return ReadState::Refused;
    }
    return ReadState::Read;
}

} // namespace

QString sizeText(qint64 bytes)
{
    return tr("%1 MB").arg(bytes / (qint64(1024) * 1024));
}

QString tooLarge(qint64 limit)
{
    return tr("it is larger than %1, the most this file may hold").arg(sizeText(limit));
}

bool openForReading(QFile &file, const QString &path, qint64 maxBytes, QString *reason, Links links)
{
    return open(file, path, maxBytes, reason, links) == ReadState::Read;
}

bool readBounded(QFile &file, qint64 limit, QByteArray *bytes, QString *reason,
                 void (*prepare)(void *data, qsizetype size))
{
    bytes->clear();
    // The size a file reports is only a hint: some report 0 and produce without end, others grow
    // while they are read. The one extra byte tells a file of exactly limit bytes from a larger one.
    const qint64 reported = file.size() - file.pos();
    constexpr qint64 firstGuess = qint64(64) * 1024;
    QByteArray buffer(reported > 0 ? qMin(reported, limit) + 1 : qMin(limit + 1, firstGuess),
                      Qt::Uninitialized);
    if (prepare && reported > 0)
        prepare(buffer.data(), buffer.size());
    qint64 got = 0;
    for (;;) {
        if (got == buffer.size()) {
            if (got > limit)
                break;
            buffer.resize(qMin(got * 2, limit + 1));
        }
        const qint64 n = file.read(buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            *reason = file.errorString();
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > limit) {
        *reason = tooLarge(limit);
        return false;
    }
    buffer.truncate(got);
    *bytes = std::move(buffer);
    return true;
}

ReadState readFile(const QString &path, qint64 limit, QByteArray *bytes, QString *reason, Links links)
{
    bytes->clear();
    QFile file;
    const ReadState state = open(file, path, limit, reason, links);
    if (state != ReadState::Read)
        return state;
    return readBounded(file, limit, bytes, reason) ? ReadState::Read : ReadState::Refused;
}

bool writeTarget(const QString &path, QString *target, QString *reason)
{
    QByteArray final;
    bool throughLink = false;
    switch (resolveOwn(path, &final, &throughLink, reason)) {
    case Resolution::Refused:
        return false;
    case Resolution::Missing:
        if (throughLink) {
            *reason = tr("it is a symbolic link to %1, which does not exist; Lexora Reader creates "
                         "no file through a link")
                          .arg(QFile::decodeName(final));
            return false;
        }
        break;
    case Resolution::Found:
        break;
    }
    *target = QFile::decodeName(final);
    return true;
}

bool writeDurably(QSaveFile &file, QByteArrayView bytes, QString *reason)
{
    // A short write is followed by another, which then reports why the rest did not fit.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            *reason = file.errorString();
            return false;
        }
        done += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    // Some file systems report a full disk only when the data is synced.
    if (::fsync(file.handle()) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    return true;
}

Written write(const QString &path, QByteArrayView bytes)
{
    QString target;
    QString reason;
    if (!writeTarget(path, &target, &reason))
        return {Written::Create, reason};
    // The target is no link, so the temporary file lies beside the file it replaces, and the
    // rename over it leaves a link that led there a link.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return {Written::Create, file.errorString()};
    if (!writeDurably(file, bytes, &reason)) {
        file.cancelWriting();
        return {Written::Write, reason};
    }
    if (!file.commit())
        return {Written::Write, file.errorString()};
    return {};
}

QString replace(const QString &path, QByteArrayView bytes)
{
    const Written done = write(path, bytes);
    switch (done.failed) {
    case Written::Done:
        return QString();
    case Written::Create:
        return tr("cannot create it: %1").arg(done.reason);
    case Written::Write:
        break;
    }
    return tr("cannot write it: %1").arg(done.reason);
}

} // namespace SafeFile
