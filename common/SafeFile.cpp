// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SafeFile.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cerrno>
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
} // namespace

QString sizeText(qint64 bytes)
{
    return tr("%1 MB").arg(bytes / (qint64(1024) * 1024));
}

bool openForReading(QFile &file, const QString &path, qint64 maxBytes, QString *reason)
{
    // The type is checked on the opened descriptor, not on the name, so nothing can swap a FIFO in
    // between; O_NONBLOCK keeps the open itself from waiting for a writer.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ENOENT ? tr("it does not exist") : systemReason(errno);
        return false;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        *reason = systemReason(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode) ? tr("it is a folder") : tr("it is not a regular file");
        ::close(fd);
        return false;
    }
    if (st.st_size > maxBytes) {
        *reason = tr("it is larger than %1, the most this file may hold").arg(sizeText(maxBytes));
        ::close(fd);
        return false;
    }
    // Reads from a regular file never block, so the flag can go.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file.errorString();
        ::close(fd);
        return false;
    }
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

QString replace(const QString &path, QByteArrayView bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tr("cannot create it: %1").arg(file.errorString());
    QString reason;
    if (!writeDurably(file, bytes, &reason)) {
        file.cancelWriting();
        return tr("cannot write it: %1").arg(reason);
    }
    if (!file.commit())
        return tr("cannot write it: %1").arg(file.errorString());
    return QString();
}

} // namespace SafeFile
