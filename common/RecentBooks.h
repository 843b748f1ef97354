// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class TIniFile;

// The books opened last, newest first, at most MaxBooks, kept in the settings file in a section of
// their own ("Recent Books", keys "Book1" to "Book10"), so the main section keeps its keys and order.
class RecentBooks
{
public:
    static constexpr int MaxBooks = 10;

    explicit RecentBooks(TIniFile &ini) : m_ini(ini) {}

    // The list as stored; empty and repeated entries are left out.
    QStringList books() const;
    // Puts path first (taking it out from further down) and stores the list. Throws as
    // TIniFile::WriteText does when the settings file cannot be written.
    void add(const QString &path);
    // Takes path off the list and stores it.
    void remove(const QString &path);

    // The list with path first and at most MaxBooks entries.
    static QStringList withFirst(QStringList books, const QString &path);

private:
    void store(const QStringList &books);

    TIniFile &m_ini;
};
