// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "contents/BookPlace.h"
#include "contents/BookmarkFormat.h"

#include <QTreeWidget>
#include <QVector>

class QIODevice;
class TLexoraMemo;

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

    QString FileName;         // kept for compatibility; nothing sets or reads it
    bool HasChapters = false; // the tree was built from chapters, or a caption read holds "CHAPTER"

    // Appends one top-level node "CHAPTER n" per chapter heading of the view's text and selects the
    // last; leaves the view's caret at the end of the text. Sets HasChapters. Beyond
    // ChapterScan::MaxChapterNodes headings, one more node, at the first heading left out, says
    // how many were not listed.
    void AddNodes(TLexoraMemo *memo);
    // The same with the headings of the view's text already found (ChapterScan::headings), as the
    // view finds them off the GUI thread while it loads a book.
    void AddNodes(TLexoraMemo *memo, const QVector<qint32> &headings);
    // The node that precedes pos (see ChapterScan::precedingIndex); none when HasChapters is false.
    // Throws ETreeViewError("Invalid index") when HasChapters is true and the tree is empty.
    BookPlaceItem *ChapterAt(qint32 pos);
    // Position of the selected node; -1 when no node is selected.
    qint32 SelectedPosition() const;
    // Removes node and its subtree; does nothing for none.
    void DeleteNode(QTreeWidgetItem *node);
    // Appends a bookmark node as the last child of parent (top level for none); not selected, but
    // shown: its ancestors are expanded and it is scrolled into view.
    BookPlaceItem *AddBookmark(QTreeWidgetItem *parent, qint32 pos, const QString &name);

    // Bookmark file (format in contents/BookmarkFormat.h); captions in the encoding of the book.
    // SaveToFile writes atomically: a failed save leaves the previous file whole. It throws "Cannot
    // create file %s" when the file cannot be created and "Cannot write file %s" when writing it
    // fails, each followed by the reason. A file whose read failed is protected: while the tree is still what
    // was read from it, saving leaves the file untouched; once the tree differs, the damaged file is kept
    // beside the new one under BookmarkFormat::backupName.
    void SaveToFile(const QString &fileName, TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    // Throws "Cannot open file %s: reason" (HasChapters unchanged) or the read's own failure, keeping the
    // nodes read before it.
    void LoadFromFile(const QString &fileName,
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

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    const QVector<BookPlaceItem *> &flat() const;

    void replaceNodes(const QVector<BookmarkFormat::Entry> &entries);

    QString m_damagedFile;    // absolute path of the file whose read failed, else empty
    QByteArray m_bytesAsRead; // what the tree would write right after that read
    mutable QVector<BookPlaceItem *> m_flat;
    mutable bool m_flatValid = false;
    QMenu *m_popupMenu = nullptr;
};
