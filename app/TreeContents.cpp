// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TreeContents.h"

#include "book/BookDocument.h"
#include "book/LexoraMemo.h"
#include "contents/ChapterScan.h"
#include "contents/ChapterTitle.h"
#include "contents/LexoraTreeView.h"

QVector<qint32> TreeContents::findHeadings(BookChars text) const
{
    return ChapterScan::contentsHeadings(text);
}

void TreeContents::refill(const BookDocument &document)
{
    m_tree->clearNodes();
    // The document outlives the tree's use of it: the view that owns it lives as long as the window.
    m_tree->setChapterTitleReader(
        [&document](qint32 position) { return ChapterTitle::of(document.chars(), position); });
    if (document.hasBookmarkFile()) {
        m_tree->LoadFromFile(document.bookmarkFile(), document.encoding());
        return;
    }
    m_tree->AddNodes(document.headings(), ChapterScan::captions(document.chars(), document.headings()));
    // The scan ends with a search that finds nothing, which leaves the caret at the end of the text.
    if (m_view)
        m_view->placeCaret(-1);
    m_tree->builtFromText(document.bookmarkFile(), document.encoding());
}

BookmarkSaveResult TreeContents::save(const BookDocument &document)
{
    const BookmarkSaveResult result = m_tree->SaveToFile(document.bookmarkFile(), document.encoding());
    m_tree->viewport()->update();
    return result;
}
