// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export Audiobook…: the shown book, its contents and the voice that reads it aloud handed
// to an export in the background, and the window that follows it.
#include "app/Lexora.h"

#include "book/BookDocument.h"
#include "book/LexoraMemo.h"
#include "common/LexoraError.h"
#include "contents/BookPlace.h"
#include "contents/LexoraTreeView.h"
#include "dialogs/ExportProgress.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/export/AudiobookExport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

void TMainForm::exportAudiobook()
{
    if (m_export && m_export->isRunning()) {
        m_exportProgress->show();
        m_exportProgress->raise();
        m_exportProgress->activateWindow();
        return;
    }
    const QString book = LexoraMemo->document()->path();
    if (book.isEmpty())
        throw LexoraError(tr("Open a book first: Export Audiobook speaks the book that is shown"));
    const QString start = QFileInfo(book).absolutePath();
    const QString folder =
        m_exportFolderDialog
            ? m_exportFolderDialog(start)
            : QFileDialog::getExistingDirectory(this, tr("Export Audiobook: choose a folder"), start);
    if (folder.isEmpty())
        return;

    AudiobookExport::Job job;
    job.bookPath = book;
    job.encoding = LexoraMemo->document()->encoding();
    job.text = LexoraMemo->document()->store();
    job.folder = folder;
    job.album = AudiobookPlan::bookTitle(book);
    // The files follow the contents as the tree shows them, captions edited in place included.
    QVector<AudiobookPlan::Node> nodes;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
        if (const auto *item = dynamic_cast<const BookPlaceItem *>(TreeView->topLevelItem(i)))
            nodes.append(AudiobookPlan::Node{item->text(0), item->place.Position});
    }
    job.tracks = AudiobookPlan::tracks(nodes, qint32(job.text.size()), job.album);
    // The voice reading aloud would speak with, at the speed it would speak at.
    job.puppetFile = m_characterControl->PuppetFile();
    job.voiceName = Agent->voice().toString();
    job.voice.choice = Agent->voice();
    job.voice.speed = m_readingChain->SpeechSpeed();
    job.voice.language = Agent->bookLanguage();
    if (!job.puppetFile.isEmpty())
        job.voice.character = CharacterFile::load(job.puppetFile).voice;

    m_export.reset();
    m_export = std::make_unique<AudiobookExport>(std::move(job));
    m_export->setWorkerProgram(m_exportWorkerProgram.value_or(QCoreApplication::applicationFilePath()));
    m_export->setWorkers(AudiobookExport::defaultWorkers());
    if (!m_exportProgress)
        m_exportProgress = new ExportProgress(this);
    m_exportProgress->follow(m_export.get(), folder);
    m_exportProgress->show();
    m_exportProgress->raise();
    m_export->start();
}

ExportProgress *TMainForm::exportProgress() const
{
    return m_exportProgress;
}
