// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a save of a book's bookmark file did: the contents tree reports it, the book document passes
// it on to the main window, which tells the reader. Kept here so that neither of the two has to know
// the other's classes.
struct BookmarkSaveResult {
    bool written = false;
    int othersKept = 0; // entries another reader had added to the file, now in the tree too
    QString notWritten; // why a tree built from the text could not be written
};
