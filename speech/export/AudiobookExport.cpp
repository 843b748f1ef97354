// SPDX-License-Identifier: GPL-3.0-or-later
// The worker protocol. A worker is started as
//   LexoraReader --export-worker BOOK ENCODING PUPPET VOICE SPEED LANGUAGE ALBUM
// reads the book itself (decoded in ENCODING, header cut: the positions the reader holds), and
// then takes one track a line on standard input, tab-separated:
//   number total start end title path
// and answers each with lines on standard output: "progress S" (seconds of audio so far) as it
// goes, then "done S" or "failed MESSAGE". SIGTERM drops the track in hand (no file is left) and
// ends the worker; so does the end of its input.
#include "speech/export/AudiobookExport.h"

#include "book/BookText.h"
#include "common/LexoraError.h"
#include "common/SafeFile.h"
#include "speech/agent/formats/CharacterFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> workerStop{false};

extern "C" void stopWorker(int)
{
    workerStop = true;
}

QString field(QString text)
{
    // Tabs and line breaks separate the protocol's fields and lines.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

void answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One line the parent wrote, without its line break; false once the input has ended. Read with C's
// stdio, as the answers are written: <iostream> would set up the standard streams, with every facet
// of the classic locale, at each start of the program, export or not.
bool readLine(QByteArray *line)
{
    char *buffer = nullptr;
    size_t capacity = 0;
    const ssize_t length = ::getline(&buffer, &capacity, stdin);
    if (length >= 0) {
        *line = QByteArray(buffer, length);
        if (line->endsWith('\n'))
            line->chop(1);
    }
    std::free(buffer);
    return length >= 0;
}

// How often the tracks in hand tell how far they are, in seconds of audio.
constexpr double ProgressStepSeconds = 30;

// What a track's speaking asks, with the samples made so far, whether to go on (goOn): it also
// tells how far the track is (report, in seconds of audio) every ProgressStepSeconds.
AudiobookSpeaker::GoOn reportingProgress(int rate, std::function<void(double)> report,
                                         std::function<bool()> goOn)
{
    return
        [rate, report = std::move(report), goOn = std::move(goOn), reported = 0.0](qint64 samples) mutable {
            const double seconds = double(samples) / rate;
            if (seconds - reported >= ProgressStepSeconds) {
                reported = seconds;
                report(seconds);
            }
            return goOn();
        };
}

} // namespace

struct AudiobookExport::Worker {
    QProcess *process = nullptr;
    int track = -1; // the track in hand
    QByteArray pending;
};

AudiobookExport::Job AudiobookExport::Job::forBook(const QString &path)
{
    Job job;
    job.bookPath = path;
    job.text = BookText::readStore(path, &job.encoding);
    BookText::cutHeader(job.text);
    job.album = AudiobookPlan::bookTitle(path);
    job.tracks = AudiobookPlan::tracks(AudiobookPlan::treeNodes(job.text.chars(), path, job.encoding),
                                       qint32(job.text.size()), job.album);
    return job;
}

AudiobookExport::AudiobookExport(Job job, QObject *parent) : QObject(parent), m_job(std::move(job))
{
    m_seconds.fill(-1, m_job.tracks.size());
    m_inHand.fill(0, m_job.tracks.size());
}

AudiobookExport::~AudiobookExport()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (const std::unique_ptr<Worker> &worker : m_pool) {
        if (worker->process) {
            worker->process->disconnect(this);
            worker->process->terminate();
            worker->process->waitForFinished(5000);
            if (worker->track >= 0)
                QFile::remove(OpusFileWriter::partName(trackPath(worker->track)));
        }
    }
}

int AudiobookExport::defaultWorkers()
{
    return qMax(1, QThread::idealThreadCount());
}

void AudiobookExport::start()
{
    m_running = true;
    m_clock.start();
    if (!QDir().mkpath(m_job.folder)) {
        m_failure = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(m_job.folder));
        m_next = int(m_job.tracks.size());
        QMetaObject::invokeMethod(this, &AudiobookExport::checkEnd, Qt::QueuedConnection);
        return;
    }
    if (m_program.isEmpty()) {
        runInProcess();
        return;
    }
    const int workers = qMin(m_workers, qMax(1, int(m_job.tracks.size())));
    for (int i = 0; i < workers; ++i) {
        auto worker = std::make_unique<Worker>();
        Worker *w = worker.get();
        w->process = new QProcess(this);
        // What the worker says on its error channel (the engines' warnings) goes where ours goes.
        w->process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(w->process, &QProcess::readyReadStandardOutput, this, [this, w] { readWorker(*w); });
        connect(w->process, &QProcess::finished, this, [this, w] { workerEnded(*w); });
        connect(w->process, &QProcess::errorOccurred, this, [this, w](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                workerEnded(*w);
        });
        w->process->start(m_program, {QStringLiteral("--export-worker"), m_job.bookPath,
                                      TextEncoding::name(m_job.encoding), m_job.puppetFile, m_job.voiceName,
                                      QString::number(m_job.voice.speed), m_job.voice.language, m_job.album});
        m_pool.push_back(std::move(worker));
        startNext(*w);
    }
}

void AudiobookExport::startNext(Worker &worker)
{
    worker.track = -1;
    if (m_cancelled || !m_failure.isEmpty() || m_next >= m_job.tracks.size()) {
        worker.process->closeWriteChannel();
        return;
    }
    const int index = m_next++;
    const AudiobookPlan::Track &track = m_job.tracks[index];
    worker.track = index;
    const QString line = QStringList{QString::number(track.number),
                                     QString::number(m_job.tracks.size()),
                                     QString::number(track.start),
                                     QString::number(track.end),
                                     field(track.title),
                                     field(trackPath(index))}
                             .join(QLatin1Char('\t'));
    worker.process->write(line.toUtf8() + '\n');
    emit progressed();
}

void AudiobookExport::readWorker(Worker &worker)
{
    worker.pending += worker.process->readAllStandardOutput();
    for (qsizetype end = worker.pending.indexOf('\n'); end >= 0; end = worker.pending.indexOf('\n')) {
        const QByteArray line = worker.pending.left(end);
        worker.pending.remove(0, end + 1);
        workerLine(worker, line);
    }
}

void AudiobookExport::workerLine(Worker &worker, const QByteArray &line)
{
    if (worker.track < 0)
        return;
    const int index = worker.track;
    if (line.startsWith("progress ")) {
        m_inHand[index] = line.mid(9).toDouble();
        emit progressed();
    } else if (line.startsWith("done ")) {
        trackDone(index, line.mid(5).toDouble());
        startNext(worker);
    } else if (line.startsWith("failed ")) {
        worker.track = -1;
        trackFailed(index, QString::fromUtf8(line.mid(7)));
        worker.process->closeWriteChannel();
    }
}

void AudiobookExport::workerEnded(Worker &worker)
{
    if (!worker.process)
        return;
    // A track the worker finished just before it was stopped counts: its file is whole.
    readWorker(worker);
    if (worker.track >= 0) {
        // A worker that ended in the middle of a track may have left its temporary file.
        const int index = worker.track;
        worker.track = -1;
        QFile::remove(OpusFileWriter::partName(trackPath(index)));
        if (!m_cancelled)
            trackFailed(index, worker.process->error() == QProcess::FailedToStart
                                   ? QStringLiteral("The export worker could not start: %1")
                                         .arg(worker.process->errorString())
                                   : QStringLiteral("The export worker stopped unexpectedly"));
    }
    worker.process->deleteLater();
    worker.process = nullptr;
    checkEnd();
}

void AudiobookExport::trackDone(int index, double seconds)
{
    m_seconds[index] = seconds;
    m_inHand[index] = 0;
    ++m_done;
    emit progressed();
}

void AudiobookExport::trackFailed(int index, const QString &message)
{
    m_inHand[index] = 0;
    if (m_failure.isEmpty())
        m_failure = message;
    stopAll();
}

void AudiobookExport::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    stopAll();
}

void AudiobookExport::stopAll()
{
    m_stop = true;
    for (const std::unique_ptr<Worker> &worker : m_pool) {
        if (worker->process && worker->process->state() != QProcess::NotRunning) {
            worker->process->closeWriteChannel();
            if (worker->track >= 0)
                worker->process->terminate();
        }
    }
}

void AudiobookExport::checkEnd()
{
    if (!m_running)
        return;
    for (const std::unique_ptr<Worker> &worker : m_pool) {
        if (worker->process)
            return;
    }
    if (m_thread.joinable()) {
        // The in-process thread posts this as its last act.
        m_thread.join();
    }
    m_running = false;
    const int total = trackCount();
    if (m_failure.isEmpty() && !m_cancelled && m_done == total) {
        const QString playlist = QDir(m_job.folder).filePath(AudiobookPlan::playlistName(m_job.album));
        const QString error = SafeFile::replace(playlist, AudiobookPlan::playlist(m_job.tracks, m_seconds));
        if (error.isEmpty()) {
            emit finished(true, QStringLiteral("%1 of %2 files written.").arg(m_done).arg(total));
            return;
        }
        m_failure = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(playlist), error);
    }
    const QString kept = m_done == 0 ? QStringLiteral("No file was written.")
                         : m_done == 1
                             ? QStringLiteral("The file of the one chapter finished stays.")
                             : QStringLiteral("The files of the %1 chapters finished stay.").arg(m_done);
    QString what = m_cancelled && m_failure.isEmpty() ? QStringLiteral("Cancelled") : m_failure;
    if (!what.endsWith(QLatin1Char('.')))
        what += QLatin1Char('.');
    emit finished(false, what + QLatin1Char(' ') + kept);
}

QString AudiobookExport::trackPath(int index) const
{
    return QDir(m_job.folder).filePath(m_job.tracks[index].fileName);
}

double AudiobookExport::secondsWritten() const
{
    double total = 0;
    for (qsizetype i = 0; i < m_seconds.size(); ++i)
        total += (m_seconds[i] > 0 ? m_seconds[i] : 0) + m_inHand[i];
    return total;
}

double AudiobookExport::secondsLeft() const
{
    // The share of the book's text spoken: whole tracks, and the tracks in hand by the text their
    // audio stands for at the speaking rate (about six characters a word).
    const qint64 length = m_job.text.size();
    if (length <= 0 || !m_clock.isValid())
        return -1;
    const double charsPerSecond = qMax(1, m_job.voice.speed) * 6.0 / 60.0;
    double spoken = 0;
    for (qsizetype i = 0; i < m_job.tracks.size(); ++i) {
        const AudiobookPlan::Track &track = m_job.tracks[i];
        const double chars = double((track.end < 0 ? length : track.end) - track.start);
        spoken += m_seconds[i] >= 0 ? chars : qMin(chars, m_inHand[i] * charsPerSecond);
    }
    double all = 0;
    for (const AudiobookPlan::Track &track : m_job.tracks)
        all += double((track.end < 0 ? length : track.end) - track.start);
    if (spoken <= 0 || all <= 0)
        return -1;
    const double elapsed = secondsElapsed();
    return qMax(0.0, elapsed * (all - spoken) / spoken);
}

void AudiobookExport::runInProcess()
{
    m_thread = std::thread([this] {
        try {
            AudiobookSpeaker speaker(m_job.voice);
            for (int index = 0; index < m_job.tracks.size() && !m_stop; ++index) {
                const AudiobookPlan::Track &track = m_job.tracks[index];
                QMetaObject::invokeMethod(this, [this, index] {
                    m_next = index + 1;
                    emit progressed();
                });
                const AudiobookSpeaker::GoOn goOn = reportingProgress(
                    speaker.sampleRate(),
                    [this, index](double seconds) {
                        QMetaObject::invokeMethod(this, [this, index, seconds] {
                            m_inHand[index] = seconds;
                            emit progressed();
                        });
                    },
                    [this] { return !m_stop; });
                double seconds = 0;
                const OpusFileWriter::Tags tags{track.title, m_job.album, track.number,
                                                int(m_job.tracks.size())};
                if (!speaker.speakTrack(m_job.text.chars(), track, trackPath(index), tags, goOn, &seconds))
                    break;
                QMetaObject::invokeMethod(this, [this, index, seconds] { trackDone(index, seconds); });
            }
        } catch (const LexoraError &error) {
            const QString message = error.message();
            QMetaObject::invokeMethod(this, [this, message] {
                if (m_failure.isEmpty())
                    m_failure = message;
            });
        }
        QMetaObject::invokeMethod(this, &AudiobookExport::checkEnd, Qt::QueuedConnection);
    });
}

int AudiobookExport::runWorker(const QStringList &arguments)
{
    if (arguments.size() < 7) {
        std::fprintf(stderr, "--export-worker: BOOK ENCODING PUPPET VOICE SPEED LANGUAGE ALBUM\n");
        return 2;
    }
    std::signal(SIGTERM, stopWorker);
    try {
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        std::optional<TextEncoding::Encoding> forced;
        if (TextEncoding::fromName(arguments[1], &encoding))
            forced = encoding;
        TextStore text = BookText::readStore(arguments[0], &encoding, forced);
        BookText::cutHeader(text);
        AudiobookSpeaker::Voice voice;
        if (!arguments[2].isEmpty())
            voice.character = CharacterFile::load(arguments[2]).voice;
        voice.choice = VoiceId::parse(arguments[3]).value_or(VoiceId());
        voice.speed = arguments[4].toInt();
        voice.language = arguments[5];
        const QString album = arguments[6];
        AudiobookSpeaker speaker(voice);

        QByteArray input;
        while (!workerStop && readLine(&input)) {
            const QStringList fields = QString::fromUtf8(input).split(QLatin1Char('\t'));
            if (fields.size() < 6) {
                answer("failed A track line lacks fields");
                continue;
            }
            AudiobookPlan::Track track;
            track.number = fields[0].toInt();
            track.start = fields[2].toInt();
            track.end = fields[3].toInt();
            track.title = fields[4];
            const OpusFileWriter::Tags tags{track.title, album, track.number, fields[1].toInt()};
            const AudiobookSpeaker::GoOn goOn = reportingProgress(
                speaker.sampleRate(),
                [](double seconds) { answer("progress " + QByteArray::number(seconds, 'f', 2)); },
                [] { return !workerStop; });
            try {
                double seconds = 0;
                if (!speaker.speakTrack(text.chars(), track, fields[5], tags, goOn, &seconds))
                    return 1;
                answer("done " + QByteArray::number(seconds, 'f', 3));
            } catch (const LexoraError &error) {
                answer("failed " + field(error.message()).toUtf8());
            }
        }
    } catch (const LexoraError &error) {
        // Failing before any track is taken: the first track's answer says why.
        QByteArray input;
        if (readLine(&input))
            answer("failed " + field(error.message()).toUtf8());
        return 1;
    }
    return workerStop ? 1 : 0;
}
