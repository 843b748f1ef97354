// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the main window first (its creation loads the settings and the remembered book),
// then the three dialogs, hidden until a command shows them.
#include "app/Lexora.h"
#include "common/ProcessMemory.h"
#include "dialogs/InsertBookmark.h"
#include "dialogs/SpeedUnit.h"
#include "dialogs/UAboutBox.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    ProcessMemory::useOneArena();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lexora Reader"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    QApplication::setDesktopFileName(QStringLiteral("org.lexora.LexoraReader"));
    QApplication::setQuitOnLastWindowClosed(false);
    // data/icons/lexora-reader.svg, compiled in so that every window has it wherever the program runs.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lexora-reader.svg")));

    TMainForm mainForm;
    TInsertBookmarkName insertBookmarkName(&mainForm);
    InsertBookmarkName = &insertBookmarkName;
    TSpeedDialog speedDialog(&mainForm);
    SpeedDialog = &speedDialog;
    TAboutBox aboutBox(&mainForm);
    AboutBox = &aboutBox;

    mainForm.show();
    return app.exec();
}
