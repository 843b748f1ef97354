// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmark file reading and writing of the contents tree; the format itself is BookmarkFormat's.
#include "contents/LexoraTreeView.h"

#include "common/LexoraError.h"
#include "common/SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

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

void TLexoraTreeView::SaveToFile(const QString &fileName, TextEncoding::Encoding encoding)
{
    const QFileInfo info(fileName);
    const bool damaged = !m_damagedFile.isEmpty() && info.absoluteFilePath() == m_damagedFile &&
                         (info.exists() || info.isSymLink());
    // Writing the tree read from a damaged file back over it would lose every entry after the
    // fault; until the user changes the tree there is nothing of theirs to keep.
    if (damaged && BookmarkFormat::write(entries(), encoding) == m_bytesAsRead) {
        viewport()->update();
        return;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw LexoraError(tr("Cannot create file %1: %2").arg(fileName, file.errorString()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer, encoding);
    QString reason;
    if (!SafeFile::writeDurably(file, buffer.data(), &reason)) {
        file.cancelWriting();
        throw LexoraError(tr("Cannot write file %1: %2").arg(fileName, reason));
    }
    QString backup;
    if (damaged) {
        backup = BookmarkFormat::backupName(fileName);
        if (backup.isEmpty() || !QFile::rename(fileName, backup)) {
            file.cancelWriting();
            throw LexoraError(tr("Cannot create file %1")
                                  .arg(backup.isEmpty() ? fileName + QStringLiteral(".bak") : backup));
        }
    }
    if (!file.commit()) {
        if (!backup.isEmpty())
            QFile::rename(backup, fileName);
        throw LexoraError(tr("Cannot write file %1: %2").arg(fileName, file.errorString()));
    }
    if (damaged) {
        m_damagedFile.clear();
        m_bytesAsRead.clear();
    }
}

void TLexoraTreeView::LoadFromFile(const QString &fileName, TextEncoding::Encoding encoding)
{
    const QFileInfo info(fileName);
    const auto protect = [&] {
        m_damagedFile = info.absoluteFilePath();
        m_bytesAsRead = BookmarkFormat::write(entries(), encoding);
    };
    m_damagedFile.clear();
    m_bytesAsRead.clear();
    QFile file;
    QString reason;
    if (!SafeFile::openForReading(file, fileName, MaxBookmarkFileBytes, &reason)) {
        protect();
        throw LexoraError(tr("Cannot open file %1: %2").arg(fileName, reason));
    }
    try {
        LoadFromStream(file, encoding);
    } catch (...) {
        protect();
        throw;
    }
}
