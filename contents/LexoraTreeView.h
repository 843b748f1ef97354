// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookmarkSave.h"
#include "contents/BookPlace.h"
#include "contents/BookmarkFormat.h"
#include "contents/DeletedNodes.h"
#include "contents/PlaceIndex.h"

#include <QHash>
#include <QTreeWidget>
#include <QVector>
#include <functional>
#include <optional>

class QIODevice;

// The contents tree: chapter and bookmark nodes, each with the text position it stands for, in a
// one-column tree whose captions can be edited in place. The absolute index of a node is its place
// in a pre-order walk; the tree keeps that order in a flat list rebuilt after any change of shape,
// so lookups by index and ChapterAt need not walk the tree per probe.
//
// Where the members live: the nodes, ChapterAt and the tree's events in contents/LexoraTreeView.cpp;
// reading and writing the bookmark file (the members from SaveToFile to ReadNodes, entries) in
// contents/BookmarkFile.cpp.
class TLexoraTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TLexoraTreeView(QWidget *parent = nullptr);
    ~TLexoraTreeView() override;

    bool HasChapters = false; // the tree was built from chapters, or a caption read holds "CHAPTER"

    // Appends one top-level node "CHAPTER n" per chapter heading and selects the last; sets
    // HasChapters. A heading with a caption of its own in captions (ChapterScan::captions) is
    // captioned so instead. The headings are those ChapterScan::contentsHeadings finds in the book's text,
    // which the book document finds off the GUI thread while it loads a book. Beyond
    // ChapterScan::MaxChapterNodes headings, one more node, at the first heading left out, says
    // how many were not listed. The scan leaves the view's caret at the end of the text; whoever
    // wires the view to the tree puts it there (the tree knows no view).
    void AddNodes(const QVector<qint32> &headings, const QStringList &captions = {});
    // The node that precedes pos (see ChapterScan::precedingIndex); none when HasChapters is false.
    // Throws ETreeViewError("Invalid index") when HasChapters is true and the tree is empty.
    BookPlaceItem *ChapterAt(qint32 pos);
    // The node pos lies in, for naming the reader's place: the node at the greatest position not
    // after pos, a node at pos included, whatever order the nodes were added in (see PlaceIndex).
    // None when the tree is empty or every node stands after pos.
    BookPlaceItem *nodeContaining(qint32 pos) const;

    // The book's own heading at a position, as ChapterTitle::of reads it; given by whoever wires the
    // tree to the book (the tree knows no book).
    using ChapterTitleReader = std::function<QString(qint32 position)>;
    void setChapterTitleReader(ChapterTitleReader reader);
    // What a chapter node shows after its caption (see ChapterTitleDelegate): the book's heading
    // at the node's position; empty for a bookmark, or without a reader. Read once per position.
    QString chapterTitle(const BookPlaceItem *node) const;
    // Position of the selected node; -1 when no node is selected.
    qint32 SelectedPosition() const;
    // Removes node and its subtree; does nothing for none. What it removes is kept for
    // undoDelete until the tree gets other contents (clearNodes) or another reader's bookmarks are
    // merged in.
    void DeleteNode(QTreeWidgetItem *node);
    // Puts the nodes the newest DeleteNode removed back where they stood, captions, positions,
    // children and expanded nodes as they were, and selects the node deleted. Each call goes one
    // deletion further back. False when there was nothing to put back.
    bool undoDelete();
    bool canUndoDelete() const { return !m_deleted.isEmpty(); }
    // Appends a bookmark node as the last child of parent (top level for none); not selected, but
    // shown: its ancestors are expanded and it is scrolled into view.
    BookPlaceItem *AddBookmark(QTreeWidgetItem *parent, qint32 pos, const QString &name);

    // Bookmark file (format in contents/BookmarkFormat.h); captions in the encoding of the book.
    // The tree remembers the file it was last read from or written to, with that file's bytes, so
    // that a save writes only what changed and notices another reader's writes in between.
    //
    // SaveToFile writes atomically: a failed save leaves the previous file whole. A link of the
    // user's own is written through (the file it leads to is replaced, the link stays); a link of
    // another user's, or one that leads nowhere, is refused. The file is written only when the tree
    // differs from what was last read from or written to it, or when the tree was built from the
    // text and the file does not exist yet. Before writing, the entries another reader added to the
    // file since then are added to the tree (BookmarkMerge). Throws "Cannot create file %s" when the
    // file cannot be created and "Cannot write file %s" when writing it fails, each followed by the
    // reason; a tree built from the text and unchanged since is not the user's work, so failing to
    // write it throws nothing and the result says why instead. A file whose read failed is
    // protected: while the tree is still what was read from it, saving leaves the file untouched;
    // once the tree differs, a copy of the damaged file is kept beside it under
    // BookmarkFormat::backupName before it is replaced.
    using SaveResult = BookmarkSaveResult;
    SaveResult SaveToFile(const QString &fileName,
                          TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    // Throws "Cannot open file %s: reason" (HasChapters unchanged) or the read's own failure, keeping
    // the nodes read before it. Links as for SaveToFile.
    void LoadFromFile(const QString &fileName,
                      TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    // The tree was just built from the text of a book whose bookmark file fileName does not exist.
    void builtFromText(const QString &fileName,
                       TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    void SaveToStream(QIODevice &stream, TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    void LoadFromStream(QIODevice &stream, TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    void WriteNodes(QIODevice &stream, TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    // Replaces the tree by the entries read; on failure the entries before the fault stay.
    void ReadNodes(QIODevice &stream, TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    // The nodes as bookmark entries in pre-order.
    QVector<BookmarkFormat::Entry> entries() const;
    // The last LoadFromFile failed on this file, which saves therefore protect (see SaveToFile).
    QString damagedFile() const { return m_damagedFile; }

    BookPlaceItem *selectedNode() const;
    // Selects node (none: clears the selection). While the tree has no keyboard focus the node is
    // not made current, so the accessibility focus stays where the keyboard is.
    void setSelectedNode(QTreeWidgetItem *node);
    int nodeCount() const;
    BookPlaceItem *nodeAt(int absoluteIndex) const;
    static int level(const QTreeWidgetItem *node);
    void clearNodes();

    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    // The colours of the page; the selected node keeps its highlight while the tree has no focus.
    void setPagePalette(const QPalette &page);

signals:
    // A left click anywhere in the tree, or Enter on it.
    void Click();
    // Whether undoDelete has something to put back may have changed.
    void deletedNodesChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    const QVector<BookPlaceItem *> &flat() const;
    // Tells assistive technology that item was expanded or collapsed.
    void tellExpanded(QTreeWidgetItem *item);

    void replaceNodes(const QVector<BookmarkFormat::Entry> &entries);
    // The nodes in pre-order as DeletedNodes sees them.
    QVector<DeletedNodes::Node> deletableNodes() const;
    void forgetDeletedNodes();

    // Forgets the bookmark file the tree came from: the tree is new contents.
    void forgetBookmarkFile();
    // Adds the entries another reader added (see BookmarkMerge); returns how many.
    int takeInOthers(const QVector<BookmarkFormat::Entry> &base,
                     const QVector<BookmarkFormat::Entry> &theirs);

    QString m_file;                        // absolute path last read from or written to, else empty
    std::optional<QByteArray> m_fileBytes; // that file's bytes then; none: it did not exist
    QByteArray m_treeBytes;                // what the tree wrote then, or would have right after reading
    bool m_builtFromText = false;          // built by the chapter scan, the file not yet written
    QString m_damagedFile;                 // m_file when its read failed, else empty
    bool m_damagedKept = false;            // a copy of the damaged file has been made
    mutable QVector<BookPlaceItem *> m_flat;
    mutable bool m_flatValid = false;
    // The nodes by position, made from the flat list when first asked for after it changed.
    mutable PlaceIndex m_placeIndex;
    mutable bool m_placeIndexValid = false;
    ChapterTitleReader m_titleReader;
    mutable QHash<qint32, QString> m_titles;
    QMenu *m_popupMenu = nullptr;
    DeletedNodes m_deleted;
};
