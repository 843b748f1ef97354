// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/IniText.h"

#include <QList>
#include <QString>
#include <utility>

// The settings accessor: reads and writes keys of one INI file by section and key, by the rules of
// IniText. Keys match as IniText::KeyMatch says: the program's fixed keys in any case (AnyCase), a
// book path key exactly (Exact). It holds only the file's path and keeps no copy of the contents:
// every read reads the file and every write rewrites it at once, atomically, so a value written is
// seen by the next read and a failed write leaves the previous file whole. Creating the accessor
// touches no file.
class TIniFile
{
public:
    explicit TIniFile(QString path) : m_path(std::move(path)) {}
    const QString &fileName() const { return m_path; }

    // The key's value, or defaultValue when the file, the section or the key is absent (or the
    // file cannot be read). A key present with an empty value gives the empty text. At most
    // MaxTextLength characters are returned; a longer value is cut. An empty or blank key gives the
    // default.
    QString ReadText(const QString &section, const QString &key, const QString &defaultValue,
                     IniText::KeyMatch match = IniText::KeyMatch::AnyCase) const;
    // The key's value by IntegerText::parseSetting, or defaultValue when it is absent or not a
    // number by that rule.
    qint32 ReadNumber(const QString &section, const QString &key, qint32 defaultValue,
                      IniText::KeyMatch match = IniText::KeyMatch::AnyCase) const;
    // Stores value under the key, creating the folder, the file, the section and the key as needed.
    // An empty or blank key is not stored and is no error. Throws LexoraError "Unable to write to
    // %s" (the file's path) when the file cannot be read whole or written.
    void WriteText(const QString &section, const QString &key, const QString &value,
                   IniText::KeyMatch match = IniText::KeyMatch::AnyCase);
    void WriteNumber(const QString &section, const QString &key, qint32 value,
                     IniText::KeyMatch match = IniText::KeyMatch::AnyCase);
    // Stores several keys of one section in one rewrite of the file, as WriteText does each.
    void WriteTexts(const QString &section, const QList<std::pair<QString, QString>> &values,
                    IniText::KeyMatch match = IniText::KeyMatch::AnyCase);

    // Removes the key from its section; nothing is written when it is not there. Throws as
    // WriteText does.
    void DeleteKey(const QString &section, const QString &key,
                   IniText::KeyMatch match = IniText::KeyMatch::AnyCase);

    static constexpr int MaxTextLength = 1023;
    // Larger files are not settings files we wrote; they read as absent and are never rewritten.
    static constexpr qint64 MaxFileBytes = qint64(64) * 1024 * 1024;

private:
    QString m_path;
};
