// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookContents.h"

class TLexoraMemo;
class TLexoraTreeView;

// The contents tree as a book document's contents: the wiring between the two that the main
// window owns, so that neither the view nor the tree builds the other. A book with a bookmark file
// gets its tree from it; one without gets a node per chapter heading, and the caret goes to the end
// of the text, where the chapter scan's last, failed search leaves it.
class TreeContents : public BookContents
{
public:
    TreeContents(TLexoraTreeView *tree, TLexoraMemo *view) : m_tree(tree), m_view(view) {}

    QVector<qint32> findHeadings(BookChars text) const override;
    void refill(const BookDocument &document) override;
    BookmarkSaveResult save(const BookDocument &document) override;

private:
    TLexoraTreeView *m_tree;
    TLexoraMemo *m_view;
};
