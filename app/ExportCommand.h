// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's runs without a window: "--export-audiobook BOOK FOLDER [--voice NAME] [--speed N]
// [--jobs N]" speaks a book into Ogg Opus files with a progress line on the terminal, and
// "--export-worker", the hidden mode in which Export Audiobook's worker processes run. Neither
// needs a display nor talks to a running reader.
namespace ExportCommand {

// True when the command line asks for one of these runs.
bool wanted(int argc, char *argv[]);
// Runs it; the process's exit code: 0 when every file was written, else 1 with the reason on
// standard error.
int run(int argc, char *argv[]);

} // namespace ExportCommand
