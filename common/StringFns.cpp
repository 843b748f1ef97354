// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/StringFns.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {
ShellOpener &testOpener()
{
    static ShellOpener opener;
    return opener;
}
} // namespace

int CountChar(const QString &text, QChar ch)
{
    int count = 0;
    for (const QChar c : text) {
        if (c == ch)
            ++count;
    }
    return count;
}

QString RomanToArabic(const QString &text)
{
    // A counting rule, not a parser: each letter counts at its full value wherever it stands, and a
    // subtractive pair, present at all, takes twice its smaller letter away once. D, L and V count
    // once however often they occur. 64-bit sum: a long text of M's must not wrap to a negative value.
    const auto has = [&text](const char *s) { return text.contains(QLatin1String(s)); };
    qint64 sum = 0;
    if (has("CD") || has("CM"))
        sum -= 200;
    sum += qint64(CountChar(text, QLatin1Char('C'))) * 100;
    if (has("D"))
        sum += 500;
    sum += qint64(CountChar(text, QLatin1Char('M'))) * 1000;
    if (has("XL") || has("XC"))
        sum -= 20;
    sum += qint64(CountChar(text, QLatin1Char('X'))) * 10;
    if (has("L"))
        sum += 50;
    if (has("IV"))
        sum -= 2;
    if (has("IX"))
        sum -= 2;
    sum += CountChar(text, QLatin1Char('I'));
    if (has("V"))
        sum += 5;
    return QString::number(sum);
}

QString GetWindowsDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    QDir().mkpath(dir);
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

bool ShellOpen(const QString &target)
{
    const QUrl asUrl(target, QUrl::StrictMode);
    QString resolved;
    QUrl url;
    // A one-letter scheme would be a drive letter on Windows; treat only real schemes as addresses.
    if (asUrl.isValid() && asUrl.scheme().size() > 1) {
        url = asUrl;
        resolved = target;
    } else {
        resolved = QDir::current().absoluteFilePath(target);
        url = QUrl::fromLocalFile(resolved);
    }
    if (testOpener())
        return testOpener()(resolved);
    return QDesktopServices::openUrl(url);
}

void setShellOpenerForTesting(ShellOpener opener)
{
    testOpener() = std::move(opener);
}

QString helpDocumentPath()
{
    const QString name = QStringLiteral("help.htm");
    const QString shipped = QFileInfo::exists(name) ? QString() : shippedDataPath(name);
    if (!shipped.isEmpty())
        return shipped;
    return QDir::current().absoluteFilePath(name);
}

QString shippedDataDir()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {appDir + QStringLiteral("/data"), appDir + QStringLiteral("/../data"),
                                    appDir + QStringLiteral("/../share/lexora-reader")};
    for (const QString &c : candidates) {
        if (QFileInfo(c + QStringLiteral("/help.htm")).isFile())
            return QDir::cleanPath(c);
    }
    return QString();
}

QString shippedDataPath(const QString &name)
{
    const QString dir = shippedDataDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

QString firstRunCharacter(const QString &settingsPath)
{
    if (QFileInfo::exists(settingsPath))
        return QString();
    const QString shipped = shippedDataPath(QStringLiteral("characters/Lexi.acs"));
    return QFileInfo(shipped).isFile() ? shipped : QString();
}
