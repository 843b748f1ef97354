// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include "app/DeferredIconStyle.h"
#include "common/LexoraVersion.h"
#include "dialogs/ProgramIcon.h"

#include <QApplication>
#include <cstdio>

namespace Startup {

void nameProgram()
{
    // complain prints this name as the prefix of every message, so it must be set before any
    // complaint.
    QApplication::setApplicationName(QStringLiteral("Lexora Reader"));
    QApplication::setApplicationVersion(QStringLiteral(LEXORA_VERSION));
}

void setUpApplication()
{
    QApplication::setDesktopFileName(QStringLiteral("org.lexora.LexoraReader"));
    // With false, closing the last window no longer ends the event loop by itself.
    QApplication::setQuitOnLastWindowClosed(false);
    // The application takes ownership of the style object, so it is never deleted here.
    QApplication::setStyle(new DeferredIconStyle);
    // Compiled in, so that every window has it wherever the program runs.
    QApplication::setWindowIcon(ProgramIcon::icon());
}

void complain(const QString &message)
{
    // Prints, for example, "Lexora Reader: unknown option" on one line.
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
}

} // namespace Startup
