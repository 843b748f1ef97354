// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The rules of a private-profile (INI) file, on the file's bytes: "[section]" header lines, then
// "key=value" lines. Section and key names match without regard to case; spaces and tabs around
// names and values are ignored on reading. Lines end with LF; a CR before the LF is ignored, so
// CR LF files read the same. A key that itself holds "=" (a book path may) is found by its whole
// text. The text is UTF-8; every line we do not write keeps its bytes.
namespace IniText {

// The value of key in the first section named section; none when either is absent or when the
// section or key name is empty.
std::optional<QString> value(const QByteArray &file, const QString &section, const QString &key);

// The file with key set to value: the value of an existing key is replaced in place (the line keeps
// its key spelling and its line end), a new key goes after the last line of its section, a new
// section at the end of the file. No other line moves or changes. An empty section or key name
// leaves the file as it is. Line breaks inside the key or value become spaces, so a write can never
// add lines of its own.
QByteArray withValue(const QByteArray &file, const QString &section, const QString &key,
                     const QString &value);

} // namespace IniText
