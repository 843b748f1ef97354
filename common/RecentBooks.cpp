// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/RecentBooks.h"

#include "common/IniFile.h"

namespace {
const QString Section = QStringLiteral("Recent Books");

QString key(int index)
{
    // Keys count from one: index 0 is "Book1", index 9 "Book10".
    return QStringLiteral("Book%1").arg(index + 1);
}
} // namespace

QStringList RecentBooks::books() const
{
    QStringList out;
    for (int i = 0; i < MaxBooks; ++i) {
        const QString path = m_ini.ReadText(Section, key(i), QString());
        // A gap or a repeat is skipped without ending the scan, so Book1 empty and Book2 "a" read
        // as just "a".
        if (!path.isEmpty() && !out.contains(path))
            out.append(path);
    }
    return out;
}

QStringList RecentBooks::withFirst(QStringList books, const QString &path)
{
    books.removeAll(path);
    books.prepend(path);
    // A full list of 10 without path grows to 11 by the prepend and loses its oldest entry here.
    while (books.size() > MaxBooks)
        books.removeLast();
    return books;
}

void RecentBooks::add(const QString &path)
{
    if (!path.isEmpty())
        store(withFirst(books(), path));
}

void RecentBooks::remove(const QString &path)
{
    QStringList list = books();
    // Stores only when path was on the list, so removing an unlisted book writes nothing.
    if (list.removeAll(path) > 0)
        store(list);
}

void RecentBooks::store(const QStringList &list)
{
    // Every key is written, the unused ones empty, so that a shorter list leaves nothing behind.
    QList<std::pair<QString, QString>> values;
    for (int i = 0; i < MaxBooks; ++i)
        values.append({key(i), i < list.size() ? list.at(i) : QString()});
    m_ini.WriteTexts(Section, values);
}
