// SPDX-License-Identifier: GPL-3.0-or-later
// Undo Delete: Delete removes a chapter or bookmark with everything under it at once and without
// asking, as it always has; this puts it back. The item follows the tree pop-up menu's own, and its
// key, Ctrl+Z, works wherever the keyboard is in the window, except in a field that has an undo of
// its own (the caption being edited in the tree, the find bar), which keeps Ctrl+Z for itself.
#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "contents/LexoraTreeView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

void TMainForm::createUndoDeleteCommand()
{
    m_undoDeleteMenuItem = addCommand(TreePopupMenu, tr("&Undo Delete"), "UndoDeleteMenuItem",
                                      &TMainForm::UndoDeleteMenuItemClick);
    m_undoDeleteMenuItem->setShortcut(QKeySequence::Undo);
    // A menu that is not open takes no keys: the window holds the key for it.
    addAction(m_undoDeleteMenuItem);
    m_undoDeleteMenuItem->setEnabled(false);
    connect(TreeView, &TLexoraTreeView::deletedNodesChanged, m_undoDeleteMenuItem,
            [this] { m_undoDeleteMenuItem->setEnabled(TreeView->canUndoDelete()); });
}

void TMainForm::UndoDeleteMenuItemClick()
{
    TreeView->undoDelete();
}
