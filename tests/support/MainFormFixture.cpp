// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MainFormFixture.h"

#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <utility>

MainFormFixture::MainFormFixture()
    : m_previousCurrent(QDir::currentPath()), m_previousConfig(qgetenv("XDG_CONFIG_HOME")),
      m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    if (!m_dir.isValid())
        return;
    QDir().mkpath(configPath());
    // An empty settings file: the reader has run before. On a first run it would load the character
    // it ships, which only the tests of the first run want.
    QFile settings(QDir(configPath()).filePath(QStringLiteral("Lexora.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        qWarning("cannot write %s", qPrintable(settings.fileName()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath()));
    QDir::setCurrent(m_dir.path());
    ErrorBoundary::setReporterForTesting([this](const QString &text) { m_errors << text; });
}

MainFormFixture::~MainFormFixture()
{
    ErrorBoundary::setReporterForTesting({});
    QDir::setCurrent(m_previousCurrent);
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString MainFormFixture::configPath() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QStringList MainFormFixture::takeErrors()
{
    return std::exchange(m_errors, {});
}

QString MainFormFixture::writeBook(const QString &name, int chapters) const
{
    QByteArray bytes = "Legal header\n*END*THE SMALL PRINT*END*\n\nA TALE\n\n";
    for (int c = 1; c <= chapters; ++c) {
        bytes += "CHAPTER " + QByteArray::number(c) + "\n\n";
        for (int line = 0; line < 60; ++line)
            bytes += "A line of the story that goes on.\n";
        bytes += "\n";
    }
    const QString path = filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

bool MainFormFixture::settle(TMainForm &form)
{
    // A start queued by the form (the remembered book once shown) is taken first.
    QCoreApplication::processEvents();
    const bool settled = QTest::qWaitFor([&form] { return !form.lexoraMemo()->isLoading(); }, 60000);
    // What the end of the load queued (a status message, a centring) is done too.
    QCoreApplication::processEvents();
    return settled;
}
