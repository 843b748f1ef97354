// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

class QSaveFile;

// The two file rules every stored file of ours follows. Reading: only a regular file is opened, and
// opening never waits (a FIFO or a device named as a book or a settings file would otherwise block
// the program for good). Writing: the new contents go to a temporary file beside the old one, are
// made sure to be on the disk, and only then take the old file's place in one rename, so a full
// disk or any other failed step leaves the previous file whole.
namespace SafeFile {

// Opens path for reading when it is a regular file (a symbolic link to one included) no larger
// than maxBytes. On failure returns false and *reason says why in words for the user: the
// operating system's reason, "it does not exist", "it is not a regular file" or the size limit.
bool openForReading(QFile &file, const QString &path, qint64 maxBytes, QString *reason);

// Writes bytes into file, opened for writing and not yet committed, and makes sure they reached the
// disk: flushed out of Qt's buffer and synced. On a full disk QSaveFile::commit() alone can report
// success for data that never got there. On failure returns false and *reason says why; the caller
// then abandons the file and the previous one stays as it was.
bool writeDurably(QSaveFile &file, QByteArrayView bytes, QString *reason);

// Replaces the file at path by bytes as above, creating it when absent. Returns an empty text on
// success, else the reason for the user, prefixed by what failed: creating the temporary file or
// writing it. The file at path is then untouched.
QString replace(const QString &path, QByteArrayView bytes);

// "N MB" for a size limit in a message.
QString sizeText(qint64 bytes);

} // namespace SafeFile
