// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

// Small free functions shared by the subsystems: roman numerals, the folder of the settings file
// and opening a document with the desktop's default application.

// Decimal text of the value of the roman numeral letters in text (a counting rule, never fails).
QString RomanToArabic(const QString &text);
// Number of positions of text that hold exactly ch.
int CountChar(const QString &text, QChar ch);

// Folder that holds the settings file, without a trailing separator (created when missing).
QString GetWindowsDir();

// Opens a document or web address with its default application. A name without a URL scheme is a
// file name, resolved against the process's current directory. Returns false when no application
// took it.
bool ShellOpen(const QString &target);

// Tests replace the desktop opener to see what would be opened and say whether an application took
// it; pass an empty function to restore it.
using ShellOpener = std::function<bool(const QString &resolved)>;
void setShellOpenerForTesting(ShellOpener opener);

// The help document: "help.htm" in the current directory, or the copy the program ships when the
// current directory has none.
QString helpDocumentPath();

// Folder with the data the program ships (help document, characters, icons): data/ beside the
// executable in a build folder, share/lexora-reader/ in an installed tree. Empty when neither exists.
QString shippedDataDir();
// The path of name (a file or folder under it) in that folder; empty when there is no such folder.
QString shippedDataPath(const QString &name);
// The character a reader starts with when its settings file (settingsPath) does not exist yet, a
// first run: the one the program ships, so that it has a voice out of the box. Empty once the file
// exists (what it names holds) or when the shipped one is missing.
QString firstRunCharacter(const QString &settingsPath);
