// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Lexora.h"

// How the program comes up, in one place for the program and the start-up benchmark.
namespace Startup {

// The program's name and version; callable before the application object exists.
void nameProgram();
// What the application object takes once it exists: the desktop file, quitting only when the main
// window closes, the icon.
void setUpApplication();
// A complaint about the command line on the standard error, in the form QCommandLineParser gives
// its own.
void complain(const QString &message);

} // namespace Startup

// The program's main window, made as the program makes it (its creation loads the settings; the
// remembered book follows once the window is up). Its three dialogs are made, hidden, the first time
// a command shows them.
class ProgramWindows
{
public:
    ProgramWindows() = default;
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    TMainForm mainForm{nullptr, TMainForm::RememberedBook::OpenOnceShown};
};
