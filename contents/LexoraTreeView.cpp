// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/LexoraTreeView.h"

#include "contents/ChapterScan.h"
#include "contents/LexoraTreeViewDelegate.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

QString BookPlaceItem::accessibleDescription() const
{
    const int depth = TLexoraTreeView::level(this) + 1;
    return place.Chapter >= 0 ? TLexoraTreeView::tr("Chapter, level %1").arg(depth)
                              : TLexoraTreeView::tr("Bookmark, level %1").arg(depth);
}

TLexoraTreeView::TLexoraTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(19);
    // Every node is one line of plain text in the tree's font: with that said, scrolling to the last of
    // thousands of chapters need not measure every row.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setPagePalette(palette());
    setItemDelegate(new ChapterTitleDelegate(this));
    auto invalidate = [this] { m_flatValid = false; };
    connect(model(), &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(model(), &QAbstractItemModel::rowsMoved, this, invalidate);
    connect(model(), &QAbstractItemModel::modelReset, this, invalidate);
    connect(model(), &QAbstractItemModel::layoutChanged, this, invalidate);
    // The view tells only that something in the tree was expanded; a screen reader wants the node.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { tellExpanded(item); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) { tellExpanded(item); });
}

void TLexoraTreeView::tellExpanded(QTreeWidgetItem *item)
{
    if (!QAccessible::isActive() || !item)
        return;
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *table = tree ? tree->tableInterface() : nullptr;
    if (!table)
        return;
    // The accessible tree counts the rows shown, from the top.
    int row = 0;
    for (QModelIndex above = indexAbove(indexFromItem(item)); above.isValid(); above = indexAbove(above))
        ++row;
    QAccessibleInterface *cell = table->cellAt(row, 0);
    if (!cell)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(cell, changed);
    QAccessible::updateAccessibility(&event);
}

TLexoraTreeView::~TLexoraTreeView()
{
    // The model outlives this object's members: ~QTreeWidget clears it, and the lambdas above
    // would then write into a tree that is gone.
    disconnect(model(), nullptr, this, nullptr);
}

const QVector<BookPlaceItem *> &TLexoraTreeView::flat() const
{
    if (!m_flatValid) {
        m_flat.clear();
        QVector<QTreeWidgetItem *> stack;
        for (int i = topLevelItemCount() - 1; i >= 0; --i)
            stack.append(topLevelItem(i));
        while (!stack.isEmpty()) {
            QTreeWidgetItem *item = stack.takeLast();
            m_flat.append(static_cast<BookPlaceItem *>(item));
            for (int i = item->childCount() - 1; i >= 0; --i)
                stack.append(item->child(i));
        }
        m_flatValid = true;
        m_placeIndexValid = false;
    }
    return m_flat;
}

int TLexoraTreeView::nodeCount() const
{
    return int(flat().size());
}

BookPlaceItem *TLexoraTreeView::nodeAt(int absoluteIndex) const
{
    const auto &nodes = flat();
    return absoluteIndex >= 0 && absoluteIndex < nodes.size() ? nodes.at(absoluteIndex) : nullptr;
}

int TLexoraTreeView::level(const QTreeWidgetItem *node)
{
    int depth = 0;
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

void TLexoraTreeView::clearNodes()
{
    // New contents: a file read before is no longer what the tree stands for.
    forgetBookmarkFile();
    clear();
    m_flatValid = false;
    m_titles.clear();
    // What was deleted belongs to the contents that were shown.
    forgetDeletedNodes();
}

void TLexoraTreeView::forgetDeletedNodes()
{
    if (m_deleted.isEmpty())
        return;
    m_deleted.clear();
    emit deletedNodesChanged();
}

QVector<DeletedNodes::Node> TLexoraTreeView::deletableNodes() const
{
    const auto &nodes = flat();
    QVector<DeletedNodes::Node> out;
    out.reserve(nodes.size());
    for (const BookPlaceItem *node : nodes)
        out.append(
            {level(node), node->text(0), node->place.Position, node->place.Chapter, node->isExpanded()});
    return out;
}

void TLexoraTreeView::AddNodes(const QVector<qint32> &headings, const QStringList &captions)
{
    const qsizetype listed = qMin<qsizetype>(headings.size(), ChapterScan::MaxChapterNodes);
    QList<QTreeWidgetItem *> items;
    items.reserve(listed + 1);
    for (qsizetype i = 0; i < listed; ++i) {
        const qsizetype n = i + 1;
        items.append(new BookPlaceItem(i < captions.size() ? captions.at(i) : ChapterScan::caption(n),
                                       TBookPlace{headings[i], ChapterScan::storedChapter(n)}));
    }
    // The note goes where the first heading left out stands, so a click on it leads on from there.
    if (headings.size() > listed)
        items.append(new BookPlaceItem(ChapterScan::unlistedCaption(headings.size() - listed),
                                       TBookPlace{headings[listed], -1}));
    // Added in one go; the end state (every node appended, the last one selected) is the same as
    // adding and selecting them one at a time.
    addTopLevelItems(items);
    if (listed > 0)
        setSelectedNode(items.at(listed - 1));
    HasChapters = nodeCount() > 0;
}

BookPlaceItem *TLexoraTreeView::ChapterAt(qint32 pos)
{
    if (!HasChapters)
        return nullptr;
    const auto &nodes = flat();
    const int i = ChapterScan::precedingIndex(
        int(nodes.size()), [&nodes](int k) { return nodes.at(k)->place.Position; }, pos);
    return nodes.at(i);
}

BookPlaceItem *TLexoraTreeView::nodeContaining(qint32 pos) const
{
    const auto &nodes = flat();
    if (!m_placeIndexValid) {
        QVector<qint32> positions;
        QVector<int> levels;
        positions.reserve(nodes.size());
        levels.reserve(nodes.size());
        for (const BookPlaceItem *node : nodes) {
            positions.append(node->place.Position);
            levels.append(level(node));
        }
        m_placeIndex = PlaceIndex(positions, levels);
        m_placeIndexValid = true;
    }
    const int i = m_placeIndex.containing(pos);
    return i < 0 ? nullptr : nodes.at(i);
}

void TLexoraTreeView::setChapterTitleReader(ChapterTitleReader reader)
{
    m_titleReader = std::move(reader);
    m_titles.clear();
    viewport()->update();
}

QString TLexoraTreeView::chapterTitle(const BookPlaceItem *node) const
{
    if (!node || node->place.Chapter < 1 || !m_titleReader)
        return {};
    const qint32 position = node->place.Position;
    auto it = m_titles.constFind(position);
    if (it == m_titles.cend())
        it = m_titles.insert(position, m_titleReader(position));
    return *it;
}

BookPlaceItem *TLexoraTreeView::selectedNode() const
{
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    return sel.isEmpty() ? nullptr : static_cast<BookPlaceItem *>(itemFromIndex(sel.first()));
}

void TLexoraTreeView::setSelectedNode(QTreeWidgetItem *node)
{
    // A tree view tells assistive technology that focus moved whenever its current item changes,
    // keyboard focus or not; a screen reader would then follow the tree and drop the book view's
    // caret. Without the keyboard the node is only selected, and it becomes current when the tree
    // gets the focus (focusInEvent).
    if (!hasFocus()) {
        if (node) {
            selectionModel()->select(indexFromItem(node), QItemSelectionModel::ClearAndSelect);
            scrollToItem(node);
        } else {
            clearSelection();
        }
        return;
    }
    if (node) {
        setCurrentItem(node);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
}

void TLexoraTreeView::focusInEvent(QFocusEvent *event)
{
    // The keys and the caption editor work on the current node: make it the selected one, now that
    // a focus event for it is what a screen reader should hear.
    if (BookPlaceItem *node = selectedNode(); node && currentItem() != node)
        selectionModel()->setCurrentIndex(indexFromItem(node), QItemSelectionModel::NoUpdate);
    QTreeWidget::focusInEvent(event);
}

qint32 TLexoraTreeView::SelectedPosition() const
{
    const BookPlaceItem *node = selectedNode();
    return node ? node->place.Position : -1;
}

void TLexoraTreeView::DeleteNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    QVector<DeletedNodes::Node> nodes = deletableNodes();
    m_deleted.remove(nodes, int(flat().indexOf(static_cast<BookPlaceItem *>(node))));
    delete node;
    m_flatValid = false;
    emit deletedNodesChanged();
}

bool TLexoraTreeView::undoDelete()
{
    QVector<DeletedNodes::Node> nodes = deletableNodes();
    const std::optional<DeletedNodes::Restore> restore = m_deleted.undo(nodes);
    emit deletedNodesChanged();
    if (!restore || restore->nodes.isEmpty())
        return false;
    // The subtree is linked up before the tree sees it, so the view takes it in one insertion.
    QVector<BookPlaceItem *> made;
    made.reserve(restore->nodes.size());
    QVector<QTreeWidgetItem *> path; // path[k]: the latest item at level k
    for (const DeletedNodes::Node &n : restore->nodes) {
        auto *item = new BookPlaceItem(n.caption, TBookPlace{n.position, n.chapter});
        if (n.level > 0)
            path[n.level - 1]->addChild(item);
        path.resize(n.level + 1);
        path[n.level] = item;
        made.append(item);
    }
    QTreeWidgetItem *parent = restore->parentIndex < 0 ? nullptr : nodeAt(restore->parentIndex);
    if (parent)
        parent->insertChild(restore->row, made.first());
    else
        insertTopLevelItem(restore->row, made.first());
    m_flatValid = false;
    // Expanding works only on items in the tree.
    for (int i = 0; i < made.size(); ++i)
        made[i]->setExpanded(restore->nodes.at(i).expanded);
    for (QTreeWidgetItem *up = parent; up; up = up->parent())
        up->setExpanded(true);
    setSelectedNode(made.first());
    scrollToItem(made.first());
    return true;
}

BookPlaceItem *TLexoraTreeView::AddBookmark(QTreeWidgetItem *parent, qint32 pos, const QString &name)
{
    auto *item = new BookPlaceItem(name, TBookPlace{pos, -1});
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    m_flatValid = false;
    // A bookmark hidden under a collapsed chapter looks as if nothing happened.
    for (QTreeWidgetItem *up = parent; up; up = up->parent())
        up->setExpanded(true);
    scrollToItem(item);
    return item;
}

void TLexoraTreeView::mousePressEvent(QMouseEvent *event)
{
    // A right click opens the pop-up menu without selecting the node under the pointer, so
    // "Delete" acts on the node that was selected before.
    if (event->button() == Qt::RightButton)
        return;
    QTreeWidget::mousePressEvent(event);
}

void TLexoraTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && state() != QAbstractItemView::EditingState)
        emit Click();
}

void TLexoraTreeView::keyPressEvent(QKeyEvent *event)
{
    // Enter goes to the selected node, the keyboard's counterpart of a click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        emit Click();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TLexoraTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
}

void TLexoraTreeView::setPagePalette(const QPalette &page)
{
    // The selected node stays highlighted while the text view has the focus.
    QPalette pal = page;
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    // The viewport paints the page; it takes the same colours.
    viewport()->setPalette(pal);
}
