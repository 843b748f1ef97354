// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

class TLexoraTreeView;

// Paints a contents node as any tree row, then, after a chapter node's caption and in a lighter
// colour, the book's own heading for it (TLexoraTreeView::chapterTitle). Display only: the caption,
// its editor and the row's size are the plain delegate's, so the tree still measures one row for all.
class ChapterTitleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ChapterTitleDelegate(TLexoraTreeView *tree);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The space between a caption and the title after it, in pixels.
    static constexpr int Gap = 12;

private:
    TLexoraTreeView *m_tree;
};
