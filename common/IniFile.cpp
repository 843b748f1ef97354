// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IniFile.h"

// Placeholder until the settings file lands: nothing is remembered.
QString TIniFile::ReadText(const QString &, const QString &, const QString &defaultValue) const
{
    return defaultValue;
}
qint32 TIniFile::ReadNumber(const QString &, const QString &, qint32 defaultValue) const
{
    return defaultValue;
}
void TIniFile::WriteText(const QString &, const QString &, const QString &) {}
void TIniFile::WriteNumber(const QString &section, const QString &key, qint32 value)
{
    WriteText(section, key, QString::number(value));
}
