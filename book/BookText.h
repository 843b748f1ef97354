// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/TextStore.h"
#include "common/BookChars.h"
#include "common/TextEncoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The widget-free rules of a book's text: how its bytes become text positions, how the legal header
// is cut, how its bookmark file is named and how the text view searches. In the text these rules
// produce every line break is one CR (code 13), so one character is one text position.
namespace BookText {

// The line break of the held text.
constexpr QChar LineBreakChar = QChar(13);

// Decodes a book file's bytes: UTF-8 when they are valid UTF-8 (plain ASCII included), else
// Windows-1252; *encoding, when given, receives which. CR LF, lone LF and lone CR (and the Unicode
// paragraph separator) each become one CR; a NUL becomes U+FFFD so the text view never sees one.
// Never fails.
QString decode(const QByteArray &bytes, TextEncoding::Encoding *encoding = nullptr);

// The same text and encoding as decode() gives, held in a store. When every character fits
// Latin-1, as in most e-texts, the bytes are decoded where they lie and become the store, so a book
// takes about its file's size while it is opened rather than three times that; otherwise the text
// is decoded to UTF-16.
TextStore decodeStore(QByteArray bytes, TextEncoding::Encoding *encoding = nullptr);
// Decodes bytes as decodeStore() does when they are valid UTF-8 and returns true; otherwise
// returns false with the bytes as they were.
bool decodeStoreIfUtf8(QByteArray &bytes, TextStore *store);

// The encoding a book file's bytes are in, told in this order: a byte order mark (UTF-8, UTF-16,
// UTF-32); UTF-16 without one, by where its NULs fall (looksLikeUtf16); valid UTF-8; UTF-8 with a
// few stray bytes (a tiny share of its sequences beyond ASCII); else what the detector (uchardet)
// makes of the lines beyond ASCII, when it has seen enough of them and names an encoding that is
// not Western; else Windows-1252, the old rule.
TextEncoding::Encoding detectEncoding(QByteArrayView bytes);

// Decodes a book file's bytes in the encoding detectEncoding() finds, or in forced when given, into
// a store; *encoding receives the encoding used. Line breaks are folded as decode() folds them and
// a byte order mark is never a character. Bytes that are valid UTF-8 and bytes read as Windows-1252
// that are not valid UTF-8 give exactly decodeStore()'s text. Every byte that does not decode is
// one U+FFFD, so the characters after it keep their places. The store is one byte a character
// when every character fits Latin-1, or when the encoding is one byte a character with a code page
// (CodePage::of: Windows-1251, KOI8-R, CP866, ISO-8859-2 and the like), else UTF-16. Never fails.
TextStore decodeBook(QByteArray bytes, TextEncoding::Encoding *encoding = nullptr,
                     std::optional<TextEncoding::Encoding> forced = std::nullopt);

// Whether bytes without a byte order mark are UTF-16, and *byteOrder which (Utf16LE or Utf16BE):
// the NULs of the first bytes fall on one side of the pairs, and read so those bytes are
// characters Unicode has assigned, no control but white space, with a line break among them.
bool looksLikeUtf16(QByteArrayView bytes, TextEncoding::Encoding *byteOrder);

// Reads and decodes a book file into a store (decodeBook). Throws LexoraError with a message for
// the user when the file is missing, is a folder or anything else but a regular file, cannot be
// read, is larger than MaxBookBytes or does not look like a text (looksLikeText, unless it looks
// like UTF-16).
TextStore readStore(const QString &path, TextEncoding::Encoding *encoding = nullptr,
                    std::optional<TextEncoding::Encoding> forced = std::nullopt);

// Whether a file's bytes look like a text: no NUL byte among the first LooksLikeTextBytes, as
// tools such as diff and grep tell text from binary files. A program, an image or an archive has
// NULs in its first bytes; a text has none (a stray one further on is shown as U+FFFD). A file that
// starts with a UTF-16 byte order mark, whose NULs are half its ASCII characters, counts as text.
constexpr qsizetype LooksLikeTextBytes = 8000;
bool looksLikeText(QByteArrayView bytes);

// Asks the system to back the whole 2 MB pages of a fresh buffer with huge pages before it is
// written: filling a buffer of megabytes otherwise costs mostly its page faults. Only advice.
void preferHugePages(void *data, qsizetype size);

// Largest book file we agree to load, in bytes: several times the largest real e-texts, and as
// much as the text view lays out in a few seconds.
constexpr qint64 MaxBookBytes = qint64(64) * 1024 * 1024;

// Cuts the legal header in place: removes the characters from position 1 through the first "*" of
// the first "*END*" found from position 1, then the first two lines of what remains. Lines are
// logical lines (text up to and including a CR), never lines as wrapped on screen. An e-text of
// today's layout (EtextMarkers) whose START line comes before any "*END*" is cut to its body
// instead: the text begins at the line after the START line and, when there is an END line after
// it, ends before that line, so the licence is neither shown nor read aloud. A text with neither is
// left whole (returns false), so a book in another layout loses nothing. The store keeps its form.
bool cutHeader(TextStore &store);

// True when text holds a run of more than limit characters with no white space in it. Laying out
// such a run word by word takes time that grows with the square of its length (a line of a million
// letters takes minutes), so the view wraps such a book anywhere instead.
constexpr qsizetype UnbreakableRunLimit = 2000;
bool hasUnbreakableRun(BookChars text, qsizetype limit = UnbreakableRunLimit);

// The text view's search: first position at or after start where what occurs, compared without
// regard to case, with the whole occurrence inside [start, start + |length|]; -1 when there is none.
int find(BookChars text, const QString &what, int start, int length);

// The book's path with its extension replaced by ".bmk": the last of ".", "\", "/" and ":" decides;
// a "." is replaced with everything after it, anything else gets ".bmk" appended.
QString bookmarkFileName(const QString &bookPath);

} // namespace BookText
