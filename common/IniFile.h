// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The settings accessor: reads and writes keys of an INI file by section and key. It holds only the
// file's path; every read and write is one operation on the file.
class TIniFile
{
public:
    explicit TIniFile(QString path) : m_path(std::move(path)) {}
    const QString &fileName() const { return m_path; }

    QString ReadText(const QString &section, const QString &key, const QString &defaultValue) const;
    qint32 ReadNumber(const QString &section, const QString &key, qint32 defaultValue) const;
    // Throws "Unable to write to %s" when the file cannot be written.
    void WriteText(const QString &section, const QString &key, const QString &value);
    void WriteNumber(const QString &section, const QString &key, qint32 value);

private:
    QString m_path;
};
