// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The rules of a private-profile (INI) file, on the file's bytes: "[section]" header lines, then
// "key=value" lines. Section names match without regard to case; keys as KeyMatch says. Spaces and
// tabs around names and values are ignored on reading. A line ends with LF, CR LF or a lone CR; the
// lines we add end as the file's first line does (LF in a new file). The text is UTF-8; every line we
// do not write keeps its bytes.
//
// Every key and value is stored so that it reads back exactly and never as another key or line. Text
// that could not be (a key holding "=", line breaks or other control characters, blanks at either
// end, a key starting with "[", ";" or "#", anything starting with "%") is stored escaped: "%", then
// the text with "%", "=", control characters and a blank at its end written as "%" and two
// upper-case hex digits of their UTF-8 bytes. So the book /b/x=1.txt has the key "%/b/x%3D1.txt",
// which no reader takes for the key of another book, since a book's own path never starts with "%".
// Ordinary text, every fixed key and number and every usual path among them, is stored as it is.
namespace IniText {

enum class KeyMatch {
    // The key as spelled, else the first spelling that differs only in case: the program's own
    // keys, which a file edited by hand may spell otherwise.
    AnyCase,
    // The key exactly as spelled: book paths, since on Linux /b/Alice.txt and /b/alice.txt are two
    // books, each with its own reading position. Their values are numbers, so a line whose value
    // holds "=" is never such a key's: "/b/x=1.txt=5", as older versions wrote the place of the
    // book /b/x=1.txt, is that book's, not the line of /b/x.
    Exact,
};

// The value of key in the first section named section; none when either is absent or when the
// section or key name is empty or blank.
std::optional<QString> value(const QByteArray &file, const QString &section, const QString &key,
                             KeyMatch match = KeyMatch::AnyCase);

// The file with key set to value: the value of an existing key is replaced in place (the line keeps
// its key spelling and its line end), a new key goes after the last line of its section, a new
// section at the end of the file. No other line moves or changes, except that a line an older
// version wrote for a key holding "=" (the key as it is, ambiguous) gets the key's escaped form. An
// empty or blank section or key name leaves the file as it is.
QByteArray withValue(const QByteArray &file, const QString &section, const QString &key, const QString &value,
                     KeyMatch match = KeyMatch::AnyCase);

// The file without the line of key in section (the first section of that name); no other line
// moves or changes. The file as it is when there is no such key.
QByteArray withoutKey(const QByteArray &file, const QString &section, const QString &key,
                      KeyMatch match = KeyMatch::AnyCase);

// How key and value appear in the file (see above).
QString storedKey(const QString &key);
QString storedValue(const QString &value);

} // namespace IniText
