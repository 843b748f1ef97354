// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/TreeContents.h"
#include "book/BookDocument.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "contents/ChapterScan.h"
#include "contents/LexoraTreeView.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>

// Books for the tests and benchmarks that need a text in a view without a file behind it, and the
// view and tree wired as the main window wires them.
namespace BookFixture {

// Puts text in the view's document as a loaded book that came from no file (its header is not
// cut): the view lays it out anew and the caret goes to 0; the contents are not touched.
// With a code page that holds every character of text, the view holds it in the page's bytes, as it
// holds a book in that page's encoding.
inline void showText(TLexoraMemo *view, const QString &text, std::shared_ptr<const CodePage> page = nullptr)
{
    BookDocument::Loaded book;
    if (page) {
        QByteArray bytes = page->bytesOf(text);
        book.store = TextStore::fromBytes(std::move(bytes), std::move(page));
    } else {
        book.store = TextStore::fromText(text);
    }
    book.wrap = BookText::hasUnbreakableRun(text) ? QTextOption::WrapAnywhere
                                                  : QTextOption::WrapAtWordBoundaryOrAnywhere;
    view->document()->adopt(std::move(book));
}

// The chapter nodes of the view's text added to the tree (TLexoraTreeView::AddNodes over
// ChapterScan::contentsHeadings, with their captions), the caret left at the end of the text as a
// load's chapter scan leaves it.
inline void addChapterNodes(TLexoraTreeView *tree, TLexoraMemo *view)
{
    const QVector<qint32> headings = ChapterScan::contentsHeadings(view->chars());
    tree->AddNodes(headings, ChapterScan::captions(view->chars(), headings));
    view->placeCaret(-1);
}

// Wires the tree to the view's document as the main window does: LoadBook refills it and
// SaveBookmarks writes it. Keep what is returned as long as the two live.
[[nodiscard]] inline std::unique_ptr<BookContents> wireTree(TLexoraMemo *view, TLexoraTreeView *tree)
{
    auto contents = std::make_unique<TreeContents>(tree, view);
    view->document()->setContents(contents.get());
    return contents;
}

// LoadBook, waited for: the view's result once the book is in place or has failed (false too when
// nothing came within a minute).
inline bool loadBook(TLexoraMemo &view)
{
    std::optional<bool> result;
    QEventLoop wait;
    view.LoadBook([&](bool loaded) {
        result = loaded;
        wait.quit();
    });
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    if (!result)
        wait.exec();
    return result.value_or(false);
}

} // namespace BookFixture
