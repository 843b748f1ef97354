// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookDocument.h"

#include "book/BookContents.h"
#include "book/BookText.h"
#include "common/LexoraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <new>
#include <utility>

namespace {

QTextOption::WrapMode wrapModeFor(BookChars text)
{
    // Word wrap takes time that grows with the square of a run without spaces.
    return BookText::hasUnbreakableRun(text) ? QTextOption::WrapAnywhere
                                             : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace

BookDocument::BookDocument(QObject *parent) : QObject(parent) {}

BookDocument::~BookDocument()
{
    // A load still under way writes into this object; it is waited for.
    cancelLoad();
}

void BookDocument::cancelLoad()
{
    if (!m_worker)
        return;
    disconnect(m_worker, nullptr, this, nullptr);
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_result = {};
    m_failure = nullptr;
    m_done = {};
}

QString BookDocument::bookmarkFile() const
{
    return m_path.isEmpty() ? QString() : BookText::bookmarkFileName(m_path);
}

BookDocument::Loaded BookDocument::read(const QString &path, const BookReader &reader, bool flowing,
                                        const BookContents *contents,
                                        std::optional<TextEncoding::Encoding> forced)
{
    Loaded book;
    book.path = path;
    book.store =
        reader ? reader(path, &book.encoding, forced) : BookText::readStore(path, &book.encoding, forced);
    book.headerCut = BookText::cutHeader(book.store);
    book.wrap = wrapModeFor(book.store.chars());
    book.blocks = BookLayout::BlockIndex::build(book.store, flowing);
    if (contents) {
        book.hasBookmarkFile = QFileInfo::exists(BookText::bookmarkFileName(path));
        if (!book.hasBookmarkFile)
            book.headings = contents->findHeadings(book.store.chars());
    }
    return book;
}

void BookDocument::startLoad(const QString &path, bool flowing, std::optional<TextEncoding::Encoding> forced,
                             std::function<void(bool loaded)> done)
{
    if (m_worker) {
        if (done)
            done(false);
        return;
    }
    m_done = std::move(done);
    m_loadingPath = path;
    m_failure = nullptr;
    m_result = {};
    // Reading and decoding a large book take a while on a slow disk, and so does everything that
    // reads the whole text (the block index, the chapter scan); all of it runs off this thread, which
    // goes on serving timers and paints.
    const BookReader reader = m_reader;
    const BookContents *contents = m_contents;
    m_worker = QThread::create([this, path, reader, flowing, contents, forced] {
        try {
            m_result = read(path, reader, flowing, contents, forced);
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
    connect(m_worker, &QThread::finished, this, &BookDocument::finishLoad, Qt::QueuedConnection);
    emit loadingChanged(true);
    emit loadStarted(path);
    m_worker->start();
}

void BookDocument::finishLoad()
{
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_lastLoadError.clear();
    std::exception_ptr failure = m_failure;
    m_failure = nullptr;
    if (!failure) {
        try {
            adopt(std::move(m_result));
            if (m_contents)
                m_contents->refill(*this);
            // The contents hold what they need of the headings now; a scan of a word list finds
            // hundreds of thousands, which are not kept twice.
            m_headings = {};
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_result = {};
    if (failure)
        m_lastLoadError = failureText(m_loadingPath, failure);
    emit loadingChanged(false);
    if (failure)
        emit loadFailed(m_lastLoadError);
    else
        emit loaded();
    // Last, so that whoever asked finds the document, the contents and the commands settled.
    if (std::function<void(bool)> done = std::exchange(m_done, {}))
        done(!failure);
}

QString BookDocument::failureText(const QString &path, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const LexoraError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        // The book or its contents did not fit in memory; the reader is told which book.
        return QCoreApplication::translate("TLexoraMemo", "Not enough memory to open %1")
            .arg(QDir::toNativeSeparators(path));
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return {};
    }
}

void BookDocument::adopt(Loaded book)
{
    m_store = std::move(book.store);
    m_path = book.path;
    m_encoding = book.encoding;
    m_headerCut = book.headerCut;
    m_wrap = book.wrap;
    m_blocks = std::move(book.blocks);
    m_hasBookmarkFile = book.hasBookmarkFile;
    m_headings = std::move(book.headings);
    emit textReplaced();
}

std::optional<BookLayout::BlockIndex> BookDocument::takeBlocks()
{
    std::optional<BookLayout::BlockIndex> blocks = std::move(m_blocks);
    m_blocks.reset();
    return blocks;
}

BookmarkSaveResult BookDocument::saveContents()
{
    if (!m_contents || m_path.isEmpty())
        return {};
    return m_contents->save(*this);
}

void BookDocument::runWaiting(const std::function<void()> &job)
{
    std::exception_ptr failure;
    QThread *worker = QThread::create([&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop wait;
    QObject::connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}
