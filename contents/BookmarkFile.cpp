// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmark file reading and writing of the contents tree; the format itself is BookmarkFormat's.
#include "contents/LexoraTreeView.h"

#include "common/LexoraError.h"
#include "common/SafeFile.h"
#include "contents/BookmarkMerge.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIODevice>

namespace {

// Far beyond any real contents (10,000 nodes take about 200 KB); a larger file is not one of ours.
constexpr qint64 MaxBookmarkFileBytes = qint64(64) * 1024 * 1024;

// Redrawing stays suspended for a bulk change and comes back however the change ends.
class UpdatesSuspended
{
public:
    explicit UpdatesSuspended(QWidget *widget) : m_widget(widget) { m_widget->setUpdatesEnabled(false); }
    ~UpdatesSuspended()
    {
        m_widget->setUpdatesEnabled(true);
        m_widget->update();
    }
    UpdatesSuspended(const UpdatesSuspended &) = delete;
    UpdatesSuspended &operator=(const UpdatesSuspended &) = delete;

private:
    QWidget *m_widget;
};

} // namespace

QVector<BookmarkFormat::Entry> TLexoraTreeView::entries() const
{
    QVector<BookmarkFormat::Entry> out;
    out.reserve(nodeCount());
    QVector<std::pair<QTreeWidgetItem *, int>> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append({topLevelItem(i), 0});
    while (!stack.isEmpty()) {
        const auto [item, level] = stack.takeLast();
        out.append({level, item->text(0), static_cast<BookPlaceItem *>(item)->place.Position});
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.append({item->child(i), level + 1});
    }
    return out;
}

void TLexoraTreeView::replaceNodes(const QVector<BookmarkFormat::Entry> &entries)
{
    // The items are linked up before the tree sees them, so the view takes them in one insertion.
    QList<QTreeWidgetItem *> top;
    QVector<QTreeWidgetItem *> path; // path[k]: the latest item at level k
    for (const BookmarkFormat::Entry &e : entries) {
        auto *item = new BookPlaceItem(e.caption, TBookPlace{e.position, -1});
        if (e.level == 0)
            top.append(item);
        else
            path[e.level - 1]->addChild(item);
        path.resize(e.level + 1);
        path[e.level] = item;
    }
    addTopLevelItems(top);
    m_flatValid = false;
}

void TLexoraTreeView::WriteNodes(QIODevice &stream, TextEncoding::Encoding encoding)
{
    const QByteArray bytes = BookmarkFormat::write(entries(), encoding);
    // A short write shows in the device's error state, which SaveToFile checks.
    if (!bytes.isEmpty())
        stream.write(bytes);
    viewport()->update();
}

void TLexoraTreeView::ReadNodes(QIODevice &stream, TextEncoding::Encoding encoding)
{
    HasChapters = false;
    const BookmarkFormat::ReadResult result = BookmarkFormat::read(stream.readAll(), encoding);
    {
        UpdatesSuspended suspended(this);
        clearNodes();
        replaceNodes(result.entries);
        HasChapters = result.hasChapters;
    }
    viewport()->update();
    if (result.fault.kind != BookmarkFormat::Fault::None)
        BookmarkFormat::raise(result.fault);
}

void TLexoraTreeView::SaveToStream(QIODevice &stream, TextEncoding::Encoding encoding)
{
    WriteNodes(stream, encoding);
}

void TLexoraTreeView::LoadFromStream(QIODevice &stream, TextEncoding::Encoding encoding)
{
    ReadNodes(stream, encoding);
}

void TLexoraTreeView::forgetBookmarkFile()
{
    m_file.clear();
    m_fileBytes.reset();
    m_treeBytes.clear();
    m_builtFromText = false;
    m_damagedFile.clear();
    m_damagedKept = false;
}

void TLexoraTreeView::builtFromText(const QString &fileName, TextEncoding::Encoding encoding)
{
    forgetBookmarkFile();
    m_file = QFileInfo(fileName).absoluteFilePath();
    m_treeBytes = BookmarkFormat::write(entries(), encoding);
    m_builtFromText = true;
}

int TLexoraTreeView::takeInOthers(const QVector<BookmarkFormat::Entry> &base,
                                  const QVector<BookmarkFormat::Entry> &theirs)
{
    const BookmarkMerge::Result merged = BookmarkMerge::merge(base, entries(), theirs);
    if (merged.addedCount == 0)
        return 0;
    // The rows where deleted nodes stood no longer hold once others' nodes go in between.
    forgetDeletedNodes();
    // The nodes we have stay as they are (selected, expanded, edited); the others' go in between.
    const QVector<BookPlaceItem *> ours = flat();
    QVector<QTreeWidgetItem *> items(merged.entries.size(), nullptr);
    int next = 0;
    for (int i = 0; i < merged.entries.size(); ++i) {
        if (!merged.added[i]) {
            items[i] = ours[next++];
            continue;
        }
        const BookmarkFormat::Entry &e = merged.entries[i];
        int parent = -1;
        int row = 0;
        for (int k = i - 1; k >= 0; --k) {
            if (merged.entries[k].level == e.level) {
                ++row;
            } else if (merged.entries[k].level < e.level) {
                parent = k;
                break;
            }
        }
        auto *item = new BookPlaceItem(e.caption, TBookPlace{e.position, -1});
        if (parent < 0)
            insertTopLevelItem(row, item);
        else
            items[parent]->insertChild(row, item);
        items[i] = item;
    }
    m_flatValid = false;
    return merged.addedCount;
}

TLexoraTreeView::SaveResult TLexoraTreeView::SaveToFile(const QString &fileName,
                                                        TextEncoding::Encoding encoding)
{
    SaveResult result;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Saving under another name (none of the program's commands does) leaves the tree's own file
    // and what is known of it alone.
    const bool ownFile = m_file.isEmpty() || path == m_file;
    const bool known = !m_file.isEmpty() && path == m_file;
    const auto treeBytes = [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        SaveToStream(buffer, encoding);
        return buffer.data();
    };
    QByteArray bytes = treeBytes();
    const bool changed = !known || bytes != m_treeBytes;
    // Nothing of the user's to keep: the file holds the tree already, or the tree is what was read
    // from a damaged file, whose entries after the fault a write would lose.
    if (!changed && !m_builtFromText)
        return result;

    QByteArray onDisk;
    QString unreadable;
    SafeFile::ReadState state = SafeFile::ReadState::Absent;
    if (known) {
        state = SafeFile::readFile(fileName, MaxBookmarkFileBytes, &onDisk, &unreadable);
        const std::optional<QByteArray> now =
            state == SafeFile::ReadState::Read ? std::optional<QByteArray>(onDisk) : std::nullopt;
        if (state != SafeFile::ReadState::Refused && now != m_fileBytes) {
            // Another reader wrote the file since we read or wrote it.
            if (!changed)
                return result; // a tree built from the text adds nothing to theirs
            if (now) {
                const QVector<BookmarkFormat::Entry> base =
                    m_fileBytes ? BookmarkFormat::read(*m_fileBytes, encoding).entries
                                : QVector<BookmarkFormat::Entry>();
                result.othersKept = takeInOthers(base, BookmarkFormat::read(*now, encoding).entries);
                if (result.othersKept > 0)
                    bytes = treeBytes();
            }
            // The file that was damaged is gone or replaced: nothing of it is left to keep.
            m_damagedKept = true;
        }
    }

    const auto failure = [&](SafeFile::Written::Step step, const QString &file, const QString &reason) {
        return LexoraError((step == SafeFile::Written::Write ? tr("Cannot write file %1: %2")
                                                             : tr("Cannot create file %1: %2"))
                               .arg(file, reason));
    };
    QString target;
    QString refusal;
    if (!SafeFile::writeTarget(fileName, &target, &refusal)) {
        if (!changed) {
            result.notWritten = refusal;
            return result;
        }
        throw failure(SafeFile::Written::Create, fileName, refusal);
    }
    if (known && path == m_damagedFile && !m_damagedKept && state != SafeFile::ReadState::Absent) {
        // A copy, not a rename: a link stays a link, and the damaged bytes stay where they were
        // until the new file has taken their place.
        if (state == SafeFile::ReadState::Refused)
            throw LexoraError(tr("Cannot create file %1: the damaged file cannot be copied first: %2")
                                  .arg(fileName, unreadable));
        const QString backup = BookmarkFormat::backupName(fileName);
        if (backup.isEmpty())
            throw LexoraError(tr("Cannot create file %1").arg(fileName + QStringLiteral(".bak")));
        const SafeFile::Written kept = SafeFile::write(backup, onDisk);
        if (!kept.ok())
            throw failure(SafeFile::Written::Create, backup, kept.reason);
        m_damagedKept = true;
    }
    const SafeFile::Written written = SafeFile::write(fileName, bytes);
    if (!written.ok()) {
        if (!changed) {
            result.notWritten = written.reason;
            return result;
        }
        throw failure(written.failed, fileName, written.reason);
    }
    result.written = true;
    if (ownFile) {
        m_file = path;
        m_fileBytes = bytes;
        m_treeBytes = bytes;
        m_builtFromText = false;
        m_damagedFile.clear();
        m_damagedKept = false;
    }
    return result;
}

void TLexoraTreeView::LoadFromFile(const QString &fileName, TextEncoding::Encoding encoding)
{
    forgetBookmarkFile();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // A file whose read failed is protected (see SaveToFile) against a write of the part read.
    const auto remember = [&](std::optional<QByteArray> fileBytes, bool damaged) {
        m_file = path;
        m_fileBytes = std::move(fileBytes);
        m_treeBytes = BookmarkFormat::write(entries(), encoding);
        m_damagedFile = damaged ? path : QString();
    };
    QByteArray bytes;
    QString reason;
    if (SafeFile::readFile(fileName, MaxBookmarkFileBytes, &bytes, &reason) != SafeFile::ReadState::Read) {
        remember(std::nullopt, true);
        throw LexoraError(tr("Cannot open file %1: %2").arg(fileName, reason));
    }
    try {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        LoadFromStream(buffer, encoding);
    } catch (...) {
        remember(bytes, true);
        throw;
    }
    remember(bytes, false);
}
