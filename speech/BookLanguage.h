// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QString>

// A guess at the language a book is written in, from its letters, so that a book in another
// language than English is read aloud by a voice of that language. A few stretches spread over the
// book are read, never the whole of it. Scripts of their own settle it (Cyrillic, Greek, Chinese,
// Japanese, Korean, Arabic, Hebrew); between the languages of the Latin script, the most frequent
// short words of each decide. Only a clear result counts: a text too short or too mixed to tell is
// taken for English.
namespace BookLanguage {

// The eSpeak NG name of the language ("ru", "el", "cmn", "de"...); "en" for English, also when the
// language cannot be told.
QString guess(BookChars text);

// The language's name in English ("Russian"), for the menus; the code itself when it has none.
QString title(const QString &code);

// How many characters the guess reads at most.
constexpr qsizetype SampleChars = qsizetype(64) * 1024;

} // namespace BookLanguage
