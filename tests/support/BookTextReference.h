// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookText.h"

#include <QFile>
#include <QString>

// Plain string versions of the book's text rules, written as the rules read, that the tests and the
// fuzz harness hold the program's store-based versions against. The program itself never holds a
// book as one QString.
namespace BookTextReference {

// Removes the first logical line with its break (the whole text when it has none).
inline void removeFirstLine(QString &text)
{
    const qsizetype br = text.indexOf(BookText::LineBreakChar);
    text.remove(0, br < 0 ? text.size() : br + 1);
}

// The legal header cut on a string (see BookText::cutHeader): the characters from position 1
// through the first "*" of the first "*END*" found from position 1, then the first two lines of what
// remains. False, the text whole, without the marker.
inline bool cutHeader(QString &text)
{
    const int a = BookText::find(text, QStringLiteral("*END*"), 1, int(text.size()) - 1);
    if (a < 0)
        return false;
    text.remove(1, a);
    removeFirstLine(text);
    removeFirstLine(text);
    return true;
}

// A book file's text decoded as a string (BookText::decode over its bytes), for files the test knows
// to be readable texts: an unreadable file gives an empty text.
inline QString readFile(const QString &path, TextEncoding::Encoding *encoding = nullptr)
{
    QFile file(path);
    return BookText::decode(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), encoding);
}

} // namespace BookTextReference
