// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"
#include "common/BookmarkSave.h"

#include <QVector>

class BookDocument;

// What a book document asks of whatever shows the book's contents (the contents tree, which the
// main window wires to it): the document loads and saves through this, so that the book's side
// never names the tree and the tree never names the book's classes.
class BookContents
{
public:
    virtual ~BookContents() = default;
    // Runs on the loading worker, after the header is cut, for a book without a bookmark file: the
    // chapter headings of text. Must not touch any widget.
    virtual QVector<qint32> findHeadings(BookChars text) const = 0;
    // Runs on the document's thread once the new text is in place: the contents are cleared, then
    // read from document.bookmarkFile() or built from document.headings(). Throws when the
    // bookmark file cannot be read; what was read before the fault stays.
    virtual void refill(const BookDocument &document) = 0;
    // Writes the contents to document.bookmarkFile(); throws when it cannot be written.
    virtual BookmarkSaveResult save(const BookDocument &document) = 0;
};
