// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/character/CharacterDefinition.h"

#include <QByteArray>
#include <memory>

// A reader of one kind of character file. Readers are picked by the first bytes of a file, so
// files of different kinds can share the extension ".acs".
class CharacterReader
{
public:
    virtual ~CharacterReader() = default;
    // True when head (the first bytes of a file, possibly fewer than a reader would like) carries
    // this reader's signature.
    virtual bool recognises(const QByteArray &head) const = 0;
    // Reads and checks the file; a reader may leave pictures to be decoded when they are first
    // shown. Throws LexoraError saying what is wrong; path is only for the message.
    virtual CharacterDefinition read(const QByteArray &data, const QString &path) const = 0;
};

// Loading character files: the file is read whole (files beyond maxFileSize are refused before
// reading) and handed to the first registered reader that recognises its signature.
namespace CharacterFile {

constexpr qint64 maxFileSize = qint64(64) * 1024 * 1024;

// Throws LexoraError for a missing, unreadable, huge, unrecognised or damaged file.
CharacterDefinition load(const QString &path);

// Adds a reader for another kind of file; readers registered later are asked after earlier ones.
void registerReader(std::shared_ptr<const CharacterReader> reader);

} // namespace CharacterFile
