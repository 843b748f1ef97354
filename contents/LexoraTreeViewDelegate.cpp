// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/LexoraTreeViewDelegate.h"

#include "contents/LexoraTreeView.h"

#include <QApplication>
#include <QPainter>

// The tree is kept so that paint can reach the item behind each index and ask it for the chapter's
// title.
ChapterTitleDelegate::ChapterTitleDelegate(TLexoraTreeView *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

void ChapterTitleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // The base paint draws the whole row first (background, selection, icon and caption), so a row
    // without a title looks exactly as the plain delegate draws it, and the title is added on top
    // of it.
    QStyledItemDelegate::paint(painter, option, index);
    // The cast assumes every item in this tree is a BookPlaceItem; an index with no item gives a
    // null node, and so an empty title and nothing more drawn.
    const auto *node = static_cast<const BookPlaceItem *>(m_tree->itemFromIndex(index));
    // Only the rows being painted ask for their title, so a tree of thousands of chapters reads
    // only the headings on the screen.
    const QString title = node ? m_tree->chapterTitle(node) : QString();
    if (title.isEmpty())
        return;
    // A copy filled by initStyleOption carries the row's caption text and font, which option alone
    // does not hold.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The title starts Gap after the caption's end: two thirds here and one third on the next
    // line. For example, a caption 100 px wide with Gap 12 gives 108 px, and the title starts 112
    // px into the text rectangle.
    const int captionWidth = opt.fontMetrics.horizontalAdvance(opt.text) + 2 * Gap / 3;
    QRect room = textRect.adjusted(captionWidth + Gap / 3, 0, 0, 0);
    // With less room than three average characters, for example under 21 px at 7 px a character,
    // the title is left out rather than drawn as little more than an ellipsis.
    if (room.width() < opt.fontMetrics.averageCharWidth() * 3)
        return;
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    QColor ink = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // Ground is the highlight on a selected row and the base colour otherwise. Black ink on a
    // white base (0 and 1 in each channel) blends to 0.4 grey below.
    const QColor ground =
        selected ? opt.palette.color(group, QPalette::Highlight) : opt.palette.color(group, QPalette::Base);
    // Lighter than the caption: two thirds of the way from the page towards the ink.
    ink = QColor::fromRgbF(float(ground.redF() + (ink.redF() - ground.redF()) * 0.6),
                           float(ground.greenF() + (ink.greenF() - ground.greenF()) * 0.6),
                           float(ground.blueF() + (ink.blueF() - ground.blueF()) * 0.6));
    // Saving and restoring keeps the changed font and pen from reaching the rest of the view's
    // painting.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(ink);
    // A title too long for the room is cut at the right with an ellipsis, on one line and centred
    // vertically like the caption.
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(title, Qt::ElideRight, room.width()));
    painter->restore();
}
