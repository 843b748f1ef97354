// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IniFile.h"

#include "common/IniText.h"
#include "common/IntegerText.h"
#include "common/LexoraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

enum class ReadState { Read, Absent, Unreadable };

ReadState readWhole(const QString &path, QByteArray *bytes)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ReadState::Absent;
    if (!info.isFile() || info.size() > TIniFile::MaxFileBytes)
        return ReadState::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadState::Unreadable;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadState::Read : ReadState::Unreadable;
}

QString cut(QString text)
{
    if (text.size() > TIniFile::MaxTextLength) {
        // Never leave half of a surrogate pair behind.
        const bool splitsPair = text.at(TIniFile::MaxTextLength - 1).isHighSurrogate();
        text.truncate(TIniFile::MaxTextLength - (splitsPair ? 1 : 0));
    }
    return text;
}

} // namespace

QString TIniFile::ReadText(const QString &section, const QString &key, const QString &defaultValue) const
{
    QByteArray bytes;
    if (readWhole(m_path, &bytes) == ReadState::Read) {
        if (const auto v = IniText::value(bytes, section, key))
            return cut(*v);
    }
    return cut(defaultValue);
}

qint32 TIniFile::ReadNumber(const QString &section, const QString &key, qint32 defaultValue) const
{
    return IntegerText::parseSetting(ReadText(section, key, QString())).value_or(defaultValue);
}

void TIniFile::WriteText(const QString &section, const QString &key, const QString &value)
{
    const auto unableToWrite = [this] {
        return LexoraError(QCoreApplication::translate("TIniFile", "Unable to write to %1").arg(m_path));
    };
    // Without a book the reading position has no key; storing it nowhere is no failure.
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty())
        return;
    QByteArray bytes;
    // A file we cannot read whole is never replaced by a rewrite of what little we saw.
    if (readWhole(m_path, &bytes) == ReadState::Unreadable)
        throw unableToWrite();
    const QByteArray updated = IniText::withValue(bytes, section, key, value);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(updated) != updated.size() || !file.commit())
        throw unableToWrite();
}

void TIniFile::WriteNumber(const QString &section, const QString &key, qint32 value)
{
    WriteText(section, key, QString::number(value));
}
