// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmark file reading and writing of the contents tree.
#include "contents/LexoraTreeView.h"

#include "common/LexoraError.h"

#include <QCoreApplication>
#include <QIODevice>

// Placeholder until the bookmark file format lands.
void TLexoraTreeView::SaveToFile(const QString &) {}
void TLexoraTreeView::LoadFromFile(const QString &fileName)
{
    throw LexoraError(QCoreApplication::translate("TLexoraTreeView", "Cannot open file %1").arg(fileName));
}
void TLexoraTreeView::SaveToStream(QIODevice &stream) { WriteNodes(stream); }
void TLexoraTreeView::LoadFromStream(QIODevice &stream) { ReadNodes(stream); }
void TLexoraTreeView::WriteNodes(QIODevice &) {}
void TLexoraTreeView::ReadNodes(QIODevice &) {}
