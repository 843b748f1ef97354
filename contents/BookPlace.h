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
};
