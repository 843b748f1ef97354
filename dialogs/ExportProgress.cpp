// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExportProgress.h"

#include "speech/export/AudiobookExport.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

// Every label, the bar and the button are children of the dialog, so Qt deletes them with it.
ExportProgress::ExportProgress(QWidget *parent)
    : QDialog(parent), m_folder(new QLabel(this)), m_chapters(new QLabel(this)), m_audio(new QLabel(this)),
      m_left(new QLabel(this)), m_outcome(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_button(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Export Audiobook"));
    setObjectName(QStringLiteral("ExportProgress"));
    // The reader is used while the export runs: the window is not modal.
    setModal(false);
    m_folder->setWordWrap(true);
    m_outcome->setWordWrap(true);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_folder);
    layout->addWidget(m_bar);
    layout->addWidget(m_chapters);
    layout->addWidget(m_audio);
    layout->addWidget(m_left);
    layout->addWidget(m_outcome);
    layout->addWidget(m_button, 0, Qt::AlignRight);
    setMinimumWidth(420);
    // The one button cancels while the export runs and hides the window otherwise. m_export is a
    // QPointer, so an exporter that has been destroyed reads as null and the click hides.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_export && m_export->isRunning())
            m_export->cancel();
        else
            hide();
    });
}

void ExportProgress::follow(AudiobookExport *exporter, const QString &folder)
{
    // Dropping every connection from the previous exporter keeps its late signals from overwriting
    // the new export's figures.
    if (m_export)
        m_export->disconnect(this);
    m_export = exporter;
    m_folder->setText(tr("Writing into %1").arg(QDir::toNativeSeparators(folder)));
    m_outcome->clear();
    m_button->setText(tr("Cancel"));
    // A range of 0 to 0 would make QProgressBar show a busy indicator, so an export with no tracks
    // still gets a range of 0 to 1.
    m_bar->setRange(0, qMax(1, exporter->trackCount()));
    connect(exporter, &AudiobookExport::progressed, this, &ExportProgress::showProgress);
    connect(exporter, &AudiobookExport::finished, this, &ExportProgress::showEnd);
    // The window shows the starting figures at once instead of waiting for the first progress
    // signal.
    showProgress();
}

QString ExportProgress::clockText(double seconds)
{
    // Negative seconds count as zero, and the rest is rounded to whole seconds. For example,
    // 3723.4 becomes 3723, shown as "1:02:03". Hours are not padded and do not wrap at 24.
    const qint64 s = std::llround(qMax(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ExportProgress::showProgress()
{
    // Once the exporter is gone, the labels keep the last figures shown.
    if (!m_export)
        return;
    m_bar->setValue(m_export->tracksDone());
    m_chapters->setText(
        tr("Chapters done: %1 of %2").arg(m_export->tracksDone()).arg(m_export->trackCount()));
    m_audio->setText(tr("Audio written: %1").arg(clockText(m_export->secondsWritten())));
    const double left = m_export->secondsLeft();
    // A negative estimate from the exporter means it cannot tell yet.
    m_left->setText(left < 0 ? tr("Time left: estimating…") : tr("Time left: about %1").arg(clockText(left)));
}

void ExportProgress::showEnd(bool whole, const QString &message)
{
    // The counts are refreshed before the end is shown, so they are final. The time-left line then
    // becomes the time taken, which is 0:00:00 if the exporter is already gone.
    showProgress();
    m_left->setText(tr("Time taken: %1").arg(clockText(m_export ? m_export->secondsElapsed() : 0)));
    m_outcome->setText(whole ? tr("Done: %1").arg(message) : message);
    m_button->setText(tr("Close"));
}
