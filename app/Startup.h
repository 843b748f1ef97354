// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Lexora.h"
#include "dialogs/InsertBookmark.h"
#include "dialogs/SpeedUnit.h"
#include "dialogs/UAboutBox.h"

// How the program comes up, in one place for the program and the start-up benchmark.
namespace Startup {

// The program's name and version; callable before the application object exists.
void nameProgram();
// What the application object takes once it exists: the desktop file, quitting only when the main
// window closes, the icon.
void setUpApplication();

} // namespace Startup

// The program's windows in the order the program makes them: the main window first (its creation
// loads the settings; the remembered book follows once the window is up), then the three dialogs,
// hidden until a command shows them and handed to the main window. They live as long as this object.
class ProgramWindows
{
public:
    ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    TMainForm mainForm{nullptr, TMainForm::RememberedBook::OpenOnceShown};
    TInsertBookmarkName insertBookmarkName{&mainForm};
    TSpeedDialog speedDialog{&mainForm};
    TAboutBox aboutBox{&mainForm};
};
