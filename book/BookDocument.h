// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookLayout.h"
#include "book/TextStore.h"
#include "common/BookmarkSave.h"
#include "common/TextEncoding.h"

#include <QObject>
#include <QPointer>
#include <QTextOption>
#include <QThread>
#include <QVector>
#include <functional>
#include <optional>

class BookContents;

// The open book, with no view: its text (one TextStore), the file it came from, the encoding it
// was decoded with, whether its header was cut, the chapter headings found in it and whether it
// has a bookmark file. Loading reads, decodes, cuts and scans on a worker thread; the document
// says so through loadingChanged, and the text it holds stays whole until the new one is in place,
// when textReplaced tells the view and the contents are refilled. The view (TLexoraMemo) and the
// contents (through BookContents) observe it; neither builds the other.
class BookDocument : public QObject
{
    Q_OBJECT

public:
    explicit BookDocument(QObject *parent = nullptr);
    ~BookDocument() override;

    // What reads and decodes a book file (BookText::readStore unless replaced); it runs off the
    // GUI thread. Tests put a slow disk in its place. forced is the encoding the reader chose for
    // the book, none for the one the bytes are found to be in.
    using BookReader = std::function<TextStore(const QString &path, TextEncoding::Encoding *encoding,
                                               std::optional<TextEncoding::Encoding> forced)>;
    void setBookReader(BookReader reader) { m_reader = std::move(reader); }
    // Who shows the book's contents; not owned. Without one no bookmark file is looked for.
    void setContents(BookContents *contents) { m_contents = contents; }
    BookContents *contents() const { return m_contents; }

    // The book as the worker leaves it, before it takes the document's place.
    struct Loaded {
        QString path;
        TextStore store;
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        bool headerCut = false;
        QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
        // Built off the GUI thread for the flowing rule asked for; none: the view builds it.
        std::optional<BookLayout::BlockIndex> blocks;
        bool hasBookmarkFile = false;
        QVector<qint32> headings;
    };
    // Reads, decodes and cuts the book at path, builds its block index and, when contents are
    // given, scans it for them. Throws LexoraError (or std::bad_alloc) when the book cannot be read.
    static Loaded read(const QString &path, const BookReader &reader, bool flowing,
                       const BookContents *contents,
                       std::optional<TextEncoding::Encoding> forced = std::nullopt);

    // Starts loading path on a worker; returns at once. loadingChanged(true) is emitted now, and
    // later, on this object's thread, either the text is replaced (textReplaced), the contents are
    // refilled and loaded() is emitted, or loadFailed(reason) with the text and contents unchanged
    // (or, for a damaged bookmark file, the text replaced and the contents as read up to the
    // fault). Then loadingChanged(false), and last done(true on success). While a load runs nothing
    // is started: done(false) follows at once, and lastLoadError() is left as it is.
    // The book is decoded in forced when given, else in the encoding its bytes are found to be in.
    void startLoad(const QString &path, bool flowing,
                   std::optional<TextEncoding::Encoding> forced = std::nullopt,
                   std::function<void(bool loaded)> done = {});
    bool isLoading() const { return m_worker != nullptr; }
    // Waits for a load under way and drops what it read, telling no one: for an owner that is going
    // and takes with it what the worker uses (the contents).
    void cancelLoad();
    QString lastLoadError() const { return m_lastLoadError; }

    // Puts a book in place of the held one: textReplaced is emitted. Neither the contents nor the
    // loading state are touched.
    void adopt(Loaded book);

    const TextStore &store() const { return m_store; }
    BookChars chars() const { return m_store.chars(); }
    // The characters [position, position + n), clamped to the text; the view is not consulted.
    QString text(qsizetype position, qsizetype n) const { return m_store.mid(position, n); }
    // The file the held text came from; empty for a text from no file.
    QString path() const { return m_path; }
    TextEncoding::Encoding encoding() const { return m_encoding; }
    bool headerCut() const { return m_headerCut; }
    QString bookmarkFile() const;
    bool hasBookmarkFile() const { return m_hasBookmarkFile; }
    // The chapter headings the last load found (for a book without a bookmark file); kept until
    // the contents have been refilled from them.
    const QVector<qint32> &headings() const { return m_headings; }
    QTextOption::WrapMode wrapMode() const { return m_wrap; }
    // The block index read with the text, once; the view takes it when the text is replaced.
    std::optional<BookLayout::BlockIndex> takeBlocks();

    // Writes the contents to the bookmark file of the held book (BookContents::save); nothing
    // without contents or a book from a file. Throws when the file cannot be written.
    BookmarkSaveResult saveContents();

    // Runs job on a worker thread while this thread's event loop serves everything but user
    // input; rethrows what the job threw. For work that cannot wait for an answer later.
    static void runWaiting(const std::function<void()> &job);

signals:
    // A book is being read (true) or is in place or failed (false).
    void loadingChanged(bool loading);
    void loadStarted(const QString &path);
    // The held text was replaced: every position into the old one is gone.
    void textReplaced();
    void loaded();
    void loadFailed(const QString &reason);

private:
    void finishLoad();
    // Called on failure of a load of path: the message for the user.
    static QString failureText(const QString &path, std::exception_ptr failure);

    TextStore m_store;
    QString m_path;
    TextEncoding::Encoding m_encoding = TextEncoding::Encoding::Utf8;
    bool m_headerCut = false;
    QTextOption::WrapMode m_wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    std::optional<BookLayout::BlockIndex> m_blocks;
    bool m_hasBookmarkFile = false;
    QVector<qint32> m_headings;
    QString m_lastLoadError;
    BookReader m_reader;
    BookContents *m_contents = nullptr;

    // The load under way: its worker, and what the worker leaves.
    QThread *m_worker = nullptr;
    QString m_loadingPath;
    Loaded m_result;
    std::exception_ptr m_failure;
    std::function<void(bool loaded)> m_done;
};
