// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/CharacterFile.h"

#include "common/LexoraError.h"
#include "common/SafeFile.h"
#include "speech/agent/formats/AcsCharacterReader.h"
#include "speech/agent/formats/LexoraCharacterFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <optional>

namespace {

constexpr qint64 megabyte = qint64(1024) * 1024;

QString tr(const char *text)
{
    return QCoreApplication::translate("CharacterFile", text);
}

struct Registry {
    QMutex mutex;
    std::vector<std::shared_ptr<const CharacterReader>> readers{std::make_shared<LexoraCharacterReader>(),
                                                                std::make_shared<AcsCharacterReader>()};
};

Registry &registry()
{
    static Registry r;
    return r;
}

// The last file read and what it gave. Opening a book loads the character again, right after the
// start loaded it; a file whose bytes are the same gives the same character, so its pictures are
// not decoded twice. The artwork is shared read-only between the two.
struct LastRead {
    QMutex mutex;
    QString path;
    QByteArray data;
    std::optional<CharacterDefinition> definition;
};

LastRead &lastRead()
{
    static LastRead last;
    return last;
}

} // namespace

namespace CharacterFile {

CharacterDefinition load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw LexoraError(tr("The character file %1 does not exist").arg(path));
    if (!info.isFile())
        throw LexoraError(tr("%1 is not a character file").arg(path));
    const auto refuseIfTooLarge = [&path](qint64 size) {
        if (size > maxFileSize)
            throw LexoraError(tr("The character file %1 is too large (%2 MB; at most %3 MB)")
                                  .arg(path)
                                  .arg(size / megabyte)
                                  .arg(maxFileSize / megabyte));
    };
    refuseIfTooLarge(info.size());
    // Opened as a regular file only, so nothing swapped in since the check can make it wait.
    QFile file;
    QString reason;
    if (!SafeFile::openForReading(file, path, maxFileSize, &reason))
        throw LexoraError(tr("Cannot open the character file %1: %2").arg(path, reason));
    // Read what the file holds and no more than the limit, whatever size it reports: it may have
    // grown since, or be one of the files that claim nothing and never end.
    QByteArray data;
    if (!SafeFile::readBounded(file, maxFileSize, &data, &reason))
        throw LexoraError(tr("Cannot read the character file %1: %2").arg(path, reason));
    if (data.isEmpty())
        throw LexoraError(tr("The character file %1 is empty").arg(path));

    std::vector<std::shared_ptr<const CharacterReader>> readers;
    {
        QMutexLocker lock(&registry().mutex);
        readers = registry().readers;
    }
    {
        LastRead &last = lastRead();
        QMutexLocker lock(&last.mutex);
        if (last.definition && last.path == path && last.data == data)
            return *last.definition;
    }
    const QByteArray head = data.left(64);
    for (const auto &reader : readers) {
        if (reader->recognises(head)) {
            CharacterDefinition definition = reader->read(data, path);
            LastRead &last = lastRead();
            QMutexLocker lock(&last.mutex);
            last.path = path;
            last.data = data;
            last.definition = definition;
            return definition;
        }
    }
    throw LexoraError(tr("%1 is not a character file that Lexora Reader can read").arg(path));
}

void registerReader(std::shared_ptr<const CharacterReader> reader)
{
    QMutexLocker lock(&registry().mutex);
    registry().readers.push_back(std::move(reader));
}

} // namespace CharacterFile
