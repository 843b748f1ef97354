// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/CodePage.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// A read-only view of a book's characters, whichever form the store keeps them in: one byte per
// character when the whole book fits (Latin-1, or the code page of a one-byte encoding such as
// Windows-1251), else UTF-16. It never owns or copies the text; the rules that read the book
// (searches, the chapter scan, the header cut) take it so that no form has to be widened into a
// second copy of the book. In either one-byte form ASCII is its own byte and no other byte is
// ASCII, so a rule that looks for line breaks or ASCII words may read bytes() as they are.
class BookChars
{
public:
    constexpr BookChars() = default;
    // Implicit on purpose: every QString and QStringView is a book text, and the rules' callers and
    // tests pass them as they are.
    // NOLINTBEGIN(google-explicit-constructor)
    BookChars(QStringView text) : m_utf16(text.utf16()), m_size(text.size()) {}
    BookChars(const QString &text) : BookChars(QStringView(text)) {}
    BookChars(QLatin1StringView text) : m_bytes(text.data()), m_size(text.size()) {}
    BookChars(CodePageView text) : m_bytes(text.data()), m_page(text.page()), m_size(text.size()) {}
    // NOLINTEND(google-explicit-constructor)

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // One byte a character, Latin-1 or through a code page.
    bool isOneByte() const { return m_bytes != nullptr; }
    // One byte a character, and the byte is the character (no code page).
    bool isLatin1() const { return m_bytes != nullptr && m_page == nullptr; }
    // The code page of a one-byte text that is not Latin-1; null otherwise.
    const CodePage *codePage() const { return m_page; }

    QChar at(qsizetype i) const
    {
        if (!m_bytes)
            return QChar(m_utf16[i]);
        const auto b = uchar(m_bytes[i]);
        return m_page ? QChar(m_page->unit(b)) : QChar(QLatin1Char(char(b)));
    }
    QChar operator[](qsizetype i) const { return at(i); }

    // The bytes of a one-byte text, in either one-byte form.
    QByteArrayView bytes() const { return {m_bytes, m_size}; }
    QLatin1StringView latin1() const
    {
        Q_ASSERT(isLatin1());
        return {m_bytes, m_size};
    }
    CodePageView paged() const { return {m_bytes, m_size, m_page}; }
    QStringView utf16() const { return {m_utf16, m_size}; }

    // The characters [position, position + n), clamped to the text: a piece copied out.
    QString mid(qsizetype position, qsizetype n) const
    {
        clampToText(position, n, m_size);
        if (!m_bytes)
            return QStringView(m_utf16 + position, n).toString();
        return m_page ? m_page->toString(m_bytes + position, n)
                      : QLatin1StringView(m_bytes + position, n).toString();
    }
    QString toString() const { return mid(0, m_size); }

    // Calls f with the text as a QLatin1StringView, a CodePageView or a QStringView, for rules
    // written once for every form.
    template <typename F> decltype(auto) visit(F &&f) const
    {
        if (!m_bytes)
            return f(utf16());
        return m_page ? f(paged()) : f(QLatin1StringView(m_bytes, m_size));
    }

private:
    const char *m_bytes = nullptr;
    const CodePage *m_page = nullptr;
    const char16_t *m_utf16 = nullptr;
    qsizetype m_size = 0;
};
