// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeWidgetItem>

// The place in the book that a contents node stands for.
struct TBookPlace {
    qint32 Position = 0; // text position
    qint16 Chapter = -1; // running chapter number of a chapter node, -1 for a bookmark
};

// A contents tree node; it owns its TBookPlace, which therefore lives exactly as long as the node.
class BookPlaceItem : public QTreeWidgetItem
{
public:
    BookPlaceItem(const QString &caption, TBookPlace place) : place(place)
    {
        setText(0, caption);
        setFlags(flags() | Qt::ItemIsEditable);
    }
    TBookPlace place;

    // A screen reader tells chapters from bookmarks, and how deep a node lies, by the description.
    QVariant data(int column, int role) const override
    {
        if (role == Qt::AccessibleDescriptionRole && column == 0)
            return accessibleDescription();
        return QTreeWidgetItem::data(column, role);
    }
    // "Chapter, level 1", "Bookmark, level 2": the kind of node and its depth counted from 1.
    QString accessibleDescription() const;
};
