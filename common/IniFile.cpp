// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IniFile.h"

#include "common/IniText.h"
#include "common/IntegerText.h"
#include "common/LexoraError.h"
#include "common/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// A settings file reached through a link of another user's is refused like an unreadable one.
SafeFile::ReadState readWhole(const QString &path, QByteArray *bytes, QString *reason)
{
    return SafeFile::readFile(path, TIniFile::MaxFileBytes, bytes, reason, SafeFile::Links::Own);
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

QString TIniFile::ReadText(const QString &section, const QString &key, const QString &defaultValue,
                           IniText::KeyMatch match) const
{
    QByteArray bytes;
    QString reason;
    if (readWhole(m_path, &bytes, &reason) == SafeFile::ReadState::Read) {
        if (const auto v = IniText::value(bytes, section, key, match))
            return cut(*v);
    }
    return cut(defaultValue);
}

qint32 TIniFile::ReadNumber(const QString &section, const QString &key, qint32 defaultValue,
                            IniText::KeyMatch match) const
{
    return IntegerText::parseSetting(ReadText(section, key, QString(), match)).value_or(defaultValue);
}

void TIniFile::WriteText(const QString &section, const QString &key, const QString &value,
                         IniText::KeyMatch match)
{
    WriteTexts(section, {{key, value}}, match);
}

void TIniFile::WriteTexts(const QString &section, const QList<std::pair<QString, QString>> &values,
                          IniText::KeyMatch match)
{
    // The message keeps its fixed beginning; the reason follows it.
    const auto unableToWrite = [this](const QString &reason) {
        return LexoraError(
            QCoreApplication::translate("TIniFile", "Unable to write to %1: %2").arg(m_path, reason));
    };
    // Without a book the reading position has no key; storing it nowhere is no failure.
    QList<std::pair<QString, QString>> stored;
    for (const auto &v : values) {
        if (!section.trimmed().isEmpty() && !v.first.trimmed().isEmpty())
            stored.append(v);
    }
    if (stored.isEmpty())
        return;
    QByteArray bytes;
    QString reason;
    // A file we cannot read whole is never replaced by a rewrite of what little we saw.
    if (readWhole(m_path, &bytes, &reason) == SafeFile::ReadState::Refused)
        throw unableToWrite(QCoreApplication::translate("TIniFile", "cannot read it: %1").arg(reason));
    for (const auto &[key, value] : stored)
        bytes = IniText::withValue(bytes, section, key, value, match);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    reason = SafeFile::replace(m_path, bytes);
    if (!reason.isEmpty())
        throw unableToWrite(reason);
}

void TIniFile::DeleteKey(const QString &section, const QString &key, IniText::KeyMatch match)
{
    QByteArray bytes;
    QString reason;
    const SafeFile::ReadState state = readWhole(m_path, &bytes, &reason);
    if (state == SafeFile::ReadState::Refused)
        throw LexoraError(
            QCoreApplication::translate("TIniFile", "Unable to write to %1: %2")
                .arg(m_path, QCoreApplication::translate("TIniFile", "cannot read it: %1").arg(reason)));
    const QByteArray without = IniText::withoutKey(bytes, section, key, match);
    // Nothing to remove, nothing written: a file that is not there is not made.
    if (without.size() == bytes.size())
        return;
    reason = SafeFile::replace(m_path, without);
    if (!reason.isEmpty())
        throw LexoraError(
            QCoreApplication::translate("TIniFile", "Unable to write to %1: %2").arg(m_path, reason));
}

void TIniFile::WriteNumber(const QString &section, const QString &key, qint32 value, IniText::KeyMatch match)
{
    WriteText(section, key, IntegerText::format(value), match);
}
