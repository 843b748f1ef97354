// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/formats/CharacterFile.h"

#include <QList>
#include <QPair>

// Lexora Reader's own character file: a small archive that holds a JSON description of the
// character and its PNG pictures. All numbers are big-endian.
//
//   signature    8 bytes  89 4C 58 43 48 52 0D 0A  ("\x89LXCHR\r\n"; the CR LF catches text-mode copies)
//   version      u16      1
//   count        u16      number of entries, 1 to maxEntries
//   dirChecksum  u16      CRC-16 (ISO 3309) of the directory
//   directory    count x (nameLength u8, name in UTF-8, offset u32, size u32, checksum u16)
//   data         each entry's bytes at its offset from the start of the file
//
// The entry "character.json" describes the character:
//   {"format": "lexora-character", "version": 1, "name": ..., "description": ...,
//    "width": w, "height": h, "voice": {"name": ..., "wordsPerMinute": n, "pitch": p},
//    "idle": animation name, "mouths": [entry, ...],
//    "animations": [{"name": ..., "loopFrom": i, "frames": [{"image": entry, "duration": ms,
//                                                             "mouth": [x, y]}, ...]}, ...]}
// Every picture a frame names must be a PNG of exactly w x h pixels; mouth pictures are PNGs no
// larger than the character. The reader plays "Show", "Hide", "Read" and "ReadReturn", so each
// must be there, as must the idle animation, which has to loop.
namespace LexoraCharacterFormat {
extern const QByteArray signature;
constexpr int version = 1;
constexpr int maxEntries = 4096;
constexpr int maxSide = 1024;
constexpr int minSide = 16;
const QString manifestName = QStringLiteral("character.json");
} // namespace LexoraCharacterFormat

class LexoraCharacterReader : public CharacterReader
{
public:
    bool recognises(const QByteArray &head) const override;
    CharacterDefinition read(const QByteArray &data, const QString &path) const override;
};

// Builds a character file from a description and pictures (used to make the characters the
// program ships, and by tests to make damaged ones).
class LexoraCharacterWriter
{
public:
    void addEntry(const QString &name, const QByteArray &data);
    QByteArray toBytes() const;
    // Writes the file atomically. Throws LexoraError when it cannot be written.
    void save(const QString &path) const;

private:
    QList<QPair<QString, QByteArray>> m_entries;
};
