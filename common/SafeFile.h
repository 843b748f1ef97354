// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

class QSaveFile;

// The file rules every stored file of ours follows. Reading: only a regular file is opened, opening
// never waits (a FIFO or a device named as a book or a settings file would otherwise block the
// program for good), and no more is read than the file may hold, whatever size it claims. Writing:
// the new contents go to a temporary file beside the old one, are made sure to be on the disk, and
// only then take the old file's place in one rename, so a full disk or any other failed step leaves
// the previous file whole. Symbolic links to our own files (the settings and bookmark files) are
// followed only when the user owns them, as the kernel does in shared folders, and a write never
// creates a file through a link nor replaces the link itself.
namespace SafeFile {

// Which symbolic links a file may be reached through.
enum class Links {
    // Any link: files we only read and never write (books, characters).
    Any,
    // Links the user owns, or root in a folder only root may change; a write through a link
    // replaces the file it leads to and never creates one. Our settings and bookmark files.
    Own,
};

// Opens path for reading when it is a regular file (a symbolic link to one included, by the links
// rule) no larger than maxBytes. On failure returns false and *reason says why in words for the
// user: the operating system's reason, "it does not exist", "it is not a regular file", the size
// limit or the link rule.
bool openForReading(QFile &file, const QString &path, qint64 maxBytes, QString *reason,
                    Links links = Links::Any);

// Reads file, opened for reading, from where it stands to its end, but never more than limit + 1
// bytes: a file that holds more than limit (however small it says it is, as some files of the
// system claim 0 bytes and never end) is refused with "it is larger than N MB, the most this file
// may hold". The buffer is set up once for the size the file reports; prepare, when given, is
// called on it before it is filled. Returns false with *reason on failure; *bytes is then empty.
bool readBounded(QFile &file, qint64 limit, QByteArray *bytes, QString *reason,
                 void (*prepare)(void *data, qsizetype size) = nullptr);

// What reading a whole file found.
enum class ReadState { Read, Absent, Refused };

// Reads the whole file at path by the rules above: Absent when nothing is at path (a link that
// leads nowhere included), Refused with *reason for anything else that cannot be read.
ReadState readFile(const QString &path, qint64 limit, QByteArray *bytes, QString *reason,
                   Links links = Links::Own);

// Where a write of one of our files at path goes: path itself, or the file a link of the user's own
// leads to. Returns false with *reason when a link is not the user's, or leads nowhere (nothing is
// then created through it), or when links go round in a circle.
bool writeTarget(const QString &path, QString *target, QString *reason);

// Writes bytes into file, opened for writing and not yet committed, and makes sure they reached the
// disk: flushed out of Qt's buffer and synced. On a full disk QSaveFile::commit() alone can report
// success for data that never got there. On failure returns false and *reason says why; the caller
// then abandons the file and the previous one stays as it was.
bool writeDurably(QSaveFile &file, QByteArrayView bytes, QString *reason);

// The outcome of write(): which step failed, and why in words for the user.
struct Written {
    enum Step { Done, Create, Write };
    Step failed = Done;
    QString reason;
    bool ok() const { return failed == Done; }
};

// Replaces the file at path (or the one a link of the user's own leads to, keeping the link) by
// bytes as above, creating it when absent. On failure the file is untouched; Create says that the
// temporary file could not be made or the link rule refused, Write that writing it failed.
Written write(const QString &path, QByteArrayView bytes);

// write() with the failure as one text: empty on success, else the reason prefixed by what failed,
// "cannot create it: " or "cannot write it: ".
QString replace(const QString &path, QByteArrayView bytes);

// "N MB" for a size limit in a message.
QString sizeText(qint64 bytes);

// The refusal of a file larger than limit.
QString tooLarge(qint64 limit);

} // namespace SafeFile
