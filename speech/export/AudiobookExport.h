// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/TextStore.h"
#include "common/TextEncoding.h"
#include "speech/export/AudiobookPlan.h"
#include "speech/export/AudiobookSpeaker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <atomic>
#include <memory>
#include <thread>

class QProcess;

// Export Audiobook: the tracks of a book spoken into one Ogg Opus file each, in a folder, with a
// playlist once all are written. The work goes on in the background while the caller's event loop
// runs: in worker processes, one per core, each speaking one track at a time (the eSpeak NG library
// holds one synthesiser per process, so threads would wait on one another), or, without a worker
// program, on one thread of this process. Cancel and failures leave no half file: the files of the
// tracks already done stay, the track in hand is dropped, and finished() says what happened.
class AudiobookExport : public QObject
{
    Q_OBJECT

public:
    struct Job {
        QString bookPath;
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        TextStore text; // the book as the reader holds it (header cut)
        QString folder;
        QString album;      // the book's title
        QString puppetFile; // the character file whose voice is the own voice (for workers)
        QString voiceName;  // Agent > Voice as the settings keep it (for workers)
        AudiobookSpeaker::Voice voice;
        QVector<AudiobookPlan::Track> tracks;

        // The book at path read, cut and planned as the reader would show it: its text, encoding,
        // title and tracks. Throws LexoraError when it cannot be read.
        static Job forBook(const QString &path);
    };

    explicit AudiobookExport(Job job, QObject *parent = nullptr);
    ~AudiobookExport() override;

    // The program that runs "--export-worker" (LexoraReader); empty: everything in this process.
    void setWorkerProgram(const QString &program) { m_program = program; }
    // How many workers run at once; at least one.
    void setWorkers(int workers) { m_workers = qMax(1, workers); }
    static int defaultWorkers();

    // Starts; returns at once. The folder is made when missing.
    void start();
    // Stops the tracks in hand; finished(false, "Cancelled...") follows once they are gone.
    void cancel();
    bool isRunning() const { return m_running; }

    int tracksDone() const { return m_done; }
    int trackCount() const { return int(m_job.tracks.size()); }
    // Seconds of audio written so far, the tracks in hand included.
    double secondsWritten() const;
    // Seconds the rest will take by the pace so far; negative while unknown.
    double secondsLeft() const;
    double secondsElapsed() const { return m_clock.isValid() ? double(m_clock.elapsed()) / 1000.0 : 0.0; }
    // What the finished tracks' files are and how long they play (negative for tracks not done).
    const QVector<double> &trackSeconds() const { return m_seconds; }

    // The worker's side of "--export-worker": speaks the tracks named on standard input one after
    // the other and answers on standard output (see AudiobookExport.cpp). Returns the exit code.
    static int runWorker(const QStringList &arguments);

signals:
    // Something moved on: a track began or ended, or audio was written.
    void progressed();
    // The export ended: whole when every file and the playlist are written; else message says why
    // ("Cancelled", the failure) and which tracks stay.
    void finished(bool whole, const QString &message);

private:
    struct Worker;
    void startNext(Worker &worker);
    void readWorker(Worker &worker);
    void workerLine(Worker &worker, const QByteArray &line);
    void workerEnded(Worker &worker);
    void trackDone(int index, double seconds);
    void trackFailed(int index, const QString &message);
    void stopAll();
    void checkEnd();
    // Where track index is written.
    QString trackPath(int index) const;
    void runInProcess();

    Job m_job;
    QString m_program;
    int m_workers = 1;
    std::vector<std::unique_ptr<Worker>> m_pool;
    int m_next = 0;
    int m_done = 0;
    QVector<double> m_seconds;
    QVector<double> m_inHand; // seconds written of each track in hand
    QString m_failure;
    bool m_cancelled = false;
    bool m_running = false;
    QElapsedTimer m_clock;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
