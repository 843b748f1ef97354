// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Chapter headings of books that never say "CHAPTER": lines that begin with a chapter word of
// another language ("ГЛАВА", "Kapitel", "Chapitre", "Capítulo", "Capitolo", "Hoofdstuk",
// "Rozdział", "Kapitola", "Luku"), capitalised or in capitals, followed by a number, a roman numeral
// or a number word ("ГЛАВА ПЕРВАЯ", "Kapitel 3", "Chapitre IV"). Only when no line has such a word
// are the words of larger parts looked for ("BOOK II", "PART ONE", "ЧАСТЬ ВТОРАЯ"), for English
// books without chapters. Whatever follows the number must not be running text: the line ends,
// punctuation follows, or a short line goes on with a capital ("Kapitel 3 Die Reise").
namespace HeadingLines {

// Positions of the heading lines' chapter words, in text order.
QVector<qint32> find(BookChars text);

// The chapter word of the heading at position as it stands in the text ("Глава"); empty when none
// of the words stands there.
QString wordAt(BookChars text, qint32 position);

// The nodes' captions for headings found by find(): the heading's own word, a space and its running
// number among the headings of that word ("ГЛАВА 1", "ГЛАВА 2"; "PART 1", "BOOK 1", "BOOK 2"). Only
// the first limit headings get one.
QStringList captions(BookChars text, const QVector<qint32> &headings, qsizetype limit);

// Whether caption has the form captions() gives (a chapter or part word, a space and a number), so
// that a tree read back from a bookmark file still counts as built from chapters.
bool isCaption(QStringView caption);

} // namespace HeadingLines
