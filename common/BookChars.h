// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// A read-only view of a book's characters, whichever form the store keeps them in: one byte per
// character (Latin-1) when the whole book fits, else UTF-16. It never owns or copies the text; the
// rules that read the book (searches, the chapter scan, the header cut) take it so that neither form
// has to be widened into a second copy of the book.
class BookChars
{
public:
    constexpr BookChars() = default;
    // Implicit on purpose: every QString and QStringView is a book text, and the rules' callers and
    // tests pass them as they are.
    // NOLINTBEGIN(google-explicit-constructor)
    BookChars(QStringView text) : m_utf16(text.utf16()), m_size(text.size()) {}
    BookChars(const QString &text) : BookChars(QStringView(text)) {}
    BookChars(QLatin1StringView text) : m_latin1(text.data()), m_size(text.size()) {}
    // NOLINTEND(google-explicit-constructor)

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool isLatin1() const { return m_latin1 != nullptr; }

    QChar at(qsizetype i) const { return m_latin1 ? QChar(QLatin1Char(m_latin1[i])) : QChar(m_utf16[i]); }
    QChar operator[](qsizetype i) const { return at(i); }

    QLatin1StringView latin1() const { return {m_latin1, m_size}; }
    QStringView utf16() const { return {m_utf16, m_size}; }

    // The characters [position, position + n), clamped to the text: a piece copied out.
    QString mid(qsizetype position, qsizetype n) const
    {
        if (position < 0) {
            n += position;
            position = 0;
        }
        if (position > m_size)
            position = m_size;
        if (n < 0 || n > m_size - position)
            n = m_size - position;
        return m_latin1 ? QLatin1StringView(m_latin1 + position, n).toString()
                        : QStringView(m_utf16 + position, n).toString();
    }
    QString toString() const { return mid(0, m_size); }

    // Calls f with the text as a QLatin1StringView or a QStringView, for rules written once for both.
    template <typename F> decltype(auto) visit(F &&f) const { return m_latin1 ? f(latin1()) : f(utf16()); }

private:
    const char *m_latin1 = nullptr;
    const char16_t *m_utf16 = nullptr;
    qsizetype m_size = 0;
};
