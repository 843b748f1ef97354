// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

class AudiobookExport;
class QLabel;
class QProgressBar;
class QPushButton;

// The window of an export in the background: chapters done of all, the audio time written and the
// time left, with Cancel. It only shows what the export says and passes Cancel on; the reader
// goes on meanwhile. When the export ends the window says what happened and Cancel becomes Close.
class ExportProgress : public QDialog
{
    Q_OBJECT

public:
    explicit ExportProgress(QWidget *parent = nullptr);

    // Follows export (not owned) from now on; its folder is named in the window.
    void follow(AudiobookExport *exporter, const QString &folder);

    // "1:02:03" for a number of seconds.
    static QString clockText(double seconds);

    QLabel *chaptersLabel() const { return m_chapters; }
    QLabel *outcomeLabel() const { return m_outcome; }
    QPushButton *button() const { return m_button; }

private:
    void showProgress();
    void showEnd(bool whole, const QString &message);

    QPointer<AudiobookExport> m_export;
    QLabel *m_folder;
    QLabel *m_chapters;
    QLabel *m_audio;
    QLabel *m_left;
    QLabel *m_outcome;
    QProgressBar *m_bar;
    QPushButton *m_button;
};
