// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The open book's text, held once: one byte per character when every character is Latin-1 (most
// e-texts) or the book is in a one-byte encoding with a code page (a Russian book in Windows-1251,
// say), else UTF-16, with an index of where every line starts. A position is an index into the
// text, in which a line break is one CR (code 13), so positions are those every bookmark file and
// reading position stores.
class TextStore
{
public:
    TextStore() = default;
    // A text already decoded; kept in one byte a character when it fits.
    static TextStore fromText(QStringView text);
    // Latin-1 characters with CR line breaks, taken over without a copy.
    static TextStore fromLatin1(QByteArray latin1);
    // Bytes of a code page with CR line breaks, taken over without a copy; a null page is Latin-1.
    static TextStore fromBytes(QByteArray bytes, std::shared_ptr<const CodePage> page);
    // UTF-16 text with CR line breaks, taken over without a copy.
    static TextStore fromUtf16(QString text);

    BookChars chars() const
    {
        if (!m_compact)
            return BookChars(QStringView(m_utf16));
        return BookChars(CodePageView(m_bytes.constData(), m_bytes.size(), m_page.get()));
    }
    qsizetype size() const { return m_compact ? m_bytes.size() : m_utf16.size(); }
    bool isEmpty() const { return size() == 0; }
    // One byte a character, Latin-1 or through codePage().
    bool isCompact() const { return m_compact; }
    // The code page of a compact store that is not Latin-1; null otherwise.
    const CodePage *codePage() const { return m_compact ? m_page.get() : nullptr; }
    QChar at(qsizetype position) const { return chars().at(position); }
    QString mid(qsizetype position, qsizetype n) const { return chars().mid(position, n); }

    // Lines are logical lines: the text between line breaks. There is always at least one.
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    qsizetype lineStart(qsizetype line) const { return m_lineStarts[size_t(line)]; }
    // The position of the line's break, or the text's end for the last line.
    qsizetype lineEnd(qsizetype line) const
    {
        return line + 1 < lineCount() ? qsizetype(m_lineStarts[size_t(line + 1)]) - 1 : size();
    }
    // The line a position is on; a position past the end is on the last line.
    qsizetype lineAt(qsizetype position) const;

    // Replaces the characters [position, position + n) with text; the store widens to UTF-16 only
    // when text has a character its one-byte form cannot hold.
    void replace(qsizetype position, qsizetype n, QStringView text);
    // Removes the first n characters; the rest is neither moved nor scanned again, so cutting a
    // book's header costs nothing like its size.
    void removeFront(qsizetype n);
    // Keeps only the first n characters; the part kept is neither moved nor scanned again.
    void truncate(qsizetype n);

private:
    void indexLines();

    bool m_compact = true;
    QByteArray m_bytes;
    std::shared_ptr<const CodePage> m_page; // of m_bytes; null for Latin-1
    QString m_utf16;
    std::vector<qint32> m_lineStarts{0};
};
