// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>

// The one family of failures the program raises. Each carries the exact text the user sees in the
// error box; the widget-free units throw them and only the error boundary (app/ErrorBoundary.h)
// catches them, so Qt never sees an exception.
class LexoraError : public std::exception
{
public:
    explicit LexoraError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the contents tree ("Invalid index", "TreeView Error").
class ETreeViewError : public LexoraError
{
public:
    using LexoraError::LexoraError;
};
