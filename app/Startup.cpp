// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include "app/DeferredIconStyle.h"
#include "common/LexoraVersion.h"
#include "dialogs/ProgramIcon.h"

#include <QApplication>

namespace Startup {

void nameProgram()
{
    QApplication::setApplicationName(QStringLiteral("Lexora Reader"));
    QApplication::setApplicationVersion(QStringLiteral(LEXORA_VERSION));
}

void setUpApplication()
{
    QApplication::setDesktopFileName(QStringLiteral("org.lexora.LexoraReader"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new DeferredIconStyle);
    // Compiled in, so that every window has it wherever the program runs.
    QApplication::setWindowIcon(ProgramIcon::icon());
}

} // namespace Startup
