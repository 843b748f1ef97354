// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>

// The characters of a one-byte encoding beyond Latin-1 (Windows-1251, KOI8-R, CP866, ISO-8859-2...),
// one UTF-16 code unit for every byte, so that a book in such an encoding is held one byte a
// character as a Latin-1 book is. The table is the system converter's reading of each byte, never
// one written by hand; a byte the encoding leaves undefined is U+FFFD, as the book's decoding reads
// it. Plain ASCII is itself in every page and no other byte is ASCII, so the rules that look for
// line breaks or ASCII words in the bytes read a page's bytes as they are.
class CodePage
{
public:
    using Units = std::array<char16_t, 256>;

    // The page of an encoding, made once and shared by every book in it. Null for Latin-1 itself
    // (and Windows-1252, whose books keep the Latin-1 form they always had), for an encoding of
    // several bytes a character, and for one whose converter gives some byte more than one code
    // unit or breaks ASCII: such books stay in UTF-16.
    static std::shared_ptr<const CodePage> of(TextEncoding::Encoding encoding);
    // A page of a table of one's own, with the same conditions; null when the table is the
    // identity (Latin-1).
    static std::shared_ptr<const CodePage> fromUnits(TextEncoding::Encoding encoding, const Units &units);

    TextEncoding::Encoding encoding() const { return m_encoding; }
    char16_t unit(uchar byte) const { return m_units[byte]; }
    // The simple case folding of every byte's character, as the find bar folds UTF-16 text (a
    // folding beyond the basic plane leaves the character as it is).
    char16_t folded(uchar byte) const { return m_folded[byte]; }

    // The byte of a code unit, or -1 when the page has none. A unit several bytes give (U+FFFD of
    // the undefined ones) has the first of them.
    int byteOf(char16_t unit) const;
    // Whether every code unit of text has a byte.
    bool holds(QStringView text) const;
    // The bytes of text, which the page must hold (holds()).
    QByteArray bytesOf(QStringView text) const;
    // The characters of bytes of this page.
    QString toString(const char *bytes, qsizetype n) const;

private:
    CodePage(TextEncoding::Encoding encoding, const Units &units);

    TextEncoding::Encoding m_encoding;
    Units m_units{};
    Units m_folded{};
    // The units of the upper half in order, each with its byte, for byteOf().
    std::array<std::pair<char16_t, uchar>, 128> m_reverse{};
};

// The part of [position, position + n) that lies in a text of size characters, as QStringView::mid
// clamps it: a negative n, or one past the end, runs to the end of the text.
inline void clampToText(qsizetype &position, qsizetype &n, qsizetype size)
{
    if (position < 0) {
        if (n >= 0)
            n += position;
        position = 0;
    }
    if (position > size)
        position = size;
    if (n < 0 || n > size - position)
        n = size - position;
}

// A text held one byte a character through a code page: what QLatin1StringView is to a Latin-1
// text. It never owns or copies the bytes; the search and the rules written for both text forms
// take it as a third form.
class CodePageView
{
public:
    constexpr CodePageView() = default;
    CodePageView(const char *data, qsizetype size, const CodePage *page)
        : m_data(data), m_size(size), m_page(page)
    {
    }

    const char *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const CodePage *page() const { return m_page; }

    char16_t unit(qsizetype i) const { return m_page->unit(uchar(m_data[i])); }
    QChar at(qsizetype i) const { return QChar(unit(i)); }
    QChar operator[](qsizetype i) const { return at(i); }

    CodePageView sliced(qsizetype position, qsizetype n) const { return {m_data + position, n, m_page}; }
    // As QStringView::mid: clamped to the text.
    CodePageView mid(qsizetype position, qsizetype n = -1) const
    {
        clampToText(position, n, m_size);
        return sliced(position, n);
    }
    bool contains(QChar c) const
    {
        // ASCII is its own byte; a unit beyond it may be given by several bytes (U+FFFD).
        if (c.unicode() < 0x80)
            return QByteArrayView(m_data, m_size).contains(char(c.unicode()));
        for (qsizetype i = 0; i < m_size; ++i) {
            if (unit(i) == c.unicode())
                return true;
        }
        return false;
    }
    QString toString() const { return m_page->toString(m_data, m_size); }

private:
    const char *m_data = nullptr;
    qsizetype m_size = 0;
    const CodePage *m_page = nullptr;
};
