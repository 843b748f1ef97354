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
    return int(text.count(ch));
}

QString RomanToArabic(const QString &text)
{
    // Placeholder until the counting rule lands.
    Q_UNUSED(text);
    return QStringLiteral("0");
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

void ShellOpen(const QString &target)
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
    if (testOpener()) {
        testOpener()(resolved);
        return;
    }
    QDesktopServices::openUrl(url);
}

void setShellOpenerForTesting(ShellOpener opener)
{
    testOpener() = std::move(opener);
}

QString shippedDataDir()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {appDir + QStringLiteral("/data"),
                                    appDir + QStringLiteral("/../data"),
                                    appDir + QStringLiteral("/../share/lexora-reader")};
    for (const QString &c : candidates) {
        if (QFileInfo(c + QStringLiteral("/help.htm")).isFile())
            return QDir::cleanPath(c);
    }
    return QString();
}
