// SPDX-License-Identifier: GPL-3.0-or-later
// Export Audiobook of lesmis.txt with the character's own voice (the character the program ships),
// at the reader's speed of 140 words a minute:
//  - the export as File > Export Audiobook runs it, in worker processes (one per core): its wall
//    time, the hours of audio written and the speed as a multiple of real time;
//  - the floor it is compared with, measured in the same run: the same synthesis alone (every piece
//    of the same chapters through the same engine, the audio dropped) plus the same encoding alone
//    (as many samples of that speech through the Ogg Opus writer), one after the other in this
//    process, with no cutting into files, no workers and nothing else;
//  - the peak memory of this process and of the largest worker.
// Usage: bench_export [CHAPTERS] [--in-process]   (CHAPTERS: the first that many chapters of the
// book instead of all of it; --in-process: the export on one thread of this process)
#include "BenchTable.h"

#include "common/LexoraError.h"
#include "common/ProcessMemory.h"
#include "common/StringFns.h"
#include "speech/BookLanguage.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/export/AudiobookExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using Bench::Table;

int main(int argc, char **argv)
{
    ProcessMemory::useOneArena();
    QCoreApplication app(argc, argv);
    int chapters = 0;
    bool inProcess = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--in-process"))
            inProcess = true;
        else
            chapters = arg.toInt();
    }

    const QString book = Bench::booksDir() + QStringLiteral("/lesmis.txt");
    AudiobookExport::Job job;
    try {
        job = AudiobookExport::Job::forBook(book);
        if (chapters > 0 && chapters < job.tracks.size()) {
            job.tracks.resize(chapters);
            // The last chapter taken ends where the next one starts, as in the whole book.
        }
        job.puppetFile = QStringLiteral(LEXORA_DATA_DIR "/characters/Lexi.acs");
        job.voice.character = CharacterFile::load(job.puppetFile).voice;
        job.voice.speed = 140;
        job.voice.language = BookLanguage::guess(job.text.chars());
    } catch (const LexoraError &error) {
        std::fprintf(stderr, "bench_export: %s\n", qPrintable(error.message()));
        return 1;
    }
    QTemporaryDir dir;
    job.folder = dir.filePath(QStringLiteral("audiobook"));
    const QVector<AudiobookPlan::Track> tracks = job.tracks;
    const AudiobookSpeaker::Voice voice = job.voice;
    const TextStore text = job.text;

    // Synthesis alone: every piece of the same chapters, the audio counted and dropped, but the
    // first minute kept for the encoding alone.
    AudiobookSpeaker speaker(voice);
    const int rate = speaker.sampleRate();
    QVector<qint16> sample;
    qint64 samples = 0;
    QElapsedTimer clock;
    clock.start();
    for (const AudiobookPlan::Track &track : tracks) {
        speaker.speak(text.chars(), track.start, track.end,
                      [&](const qint16 *audio, qsizetype count) {
                          if (sample.size() < qint64(rate) * 60)
                              sample.append(QVector<qint16>(audio, audio + count));
                          samples += count;
                      },
                      {});
    }
    const double synthesisS = double(clock.elapsed()) / 1000.0;

    // Encoding alone: as many samples of that speech through the writer.
    clock.restart();
    {
        OpusFileWriter writer(dir.filePath(QStringLiteral("encoding.opus")), rate, {});
        for (qint64 done = 0; done < samples && !sample.isEmpty();) {
            const qsizetype n = qsizetype(qMin<qint64>(sample.size(), samples - done));
            writer.write(sample.constData(), n);
            done += n;
        }
        writer.finish();
    }
    const double encodingS = double(clock.elapsed()) / 1000.0;
    QFile::remove(dir.filePath(QStringLiteral("encoding.opus")));

    // The export.
    AudiobookExport exporter(job);
    if (!inProcess)
        exporter.setWorkerProgram(QStringLiteral(LEXORA_PROGRAM));
    exporter.setWorkers(AudiobookExport::defaultWorkers());
    QEventLoop wait;
    bool whole = false;
    QString message;
    QObject::connect(&exporter, &AudiobookExport::finished, &wait, [&](bool ok, const QString &text) {
        whole = ok;
        message = text;
        wait.quit();
    });
    clock.restart();
    exporter.start();
    wait.exec();
    const double exportS = double(clock.elapsed()) / 1000.0;
    if (!whole) {
        std::fprintf(stderr, "bench_export: %s\n", qPrintable(message));
        return 1;
    }

    const double audioS = exporter.secondsWritten();
    const double floorS = synthesisS + encodingS;
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double peakMb = double(Bench::peakRssKb()) / 1024.0;
    const double workerMb = double(children.ru_maxrss) / 1024.0;

    Table table(QStringLiteral("Export Audiobook"));
    const QString what = chapters > 0
                             ? QStringLiteral("the first %1 chapters of lesmis.txt").arg(tracks.size())
                             : QStringLiteral("lesmis.txt, %1 chapters").arg(tracks.size());
    table.section(QStringLiteral("Export Audiobook of %1, own voice, %2 %3")
                      .arg(what)
                      .arg(inProcess ? QStringLiteral("in this process") : QStringLiteral("workers:"))
                      .arg(inProcess ? QString() : QString::number(AudiobookExport::defaultWorkers())));
    table.value(QStringLiteral("audio written"), audioS / 3600.0, QStringLiteral("h"));
    table.value(QStringLiteral("synthesis alone"), synthesisS * 1000, QStringLiteral("ms"),
                QStringLiteral("%1× real time").arg(double(samples) / rate / synthesisS, 0, 'f', 0));
    table.value(QStringLiteral("encoding alone"), encodingS * 1000, QStringLiteral("ms"),
                QStringLiteral("%1× real time").arg(double(samples) / rate / encodingS, 0, 'f', 0));
    table.value(QStringLiteral("export (wall time)"), exportS * 1000, QStringLiteral("ms"),
                Table::ratio(exportS, floorS, QStringLiteral("synthesis + encoding")),
                Table::target(QStringLiteral("≤ 1.3×"), exportS <= 1.3 * floorS));
    const double speed = audioS / exportS;
    table.value(QStringLiteral("export speed"), speed, QStringLiteral("×"), QStringLiteral("real time"),
                Table::target(QStringLiteral("> 100×"), speed > 100));
    table.value(QStringLiteral("peak memory, this process"), peakMb, QStringLiteral("MB"), {},
                Table::target(QStringLiteral("< 150 MB"), peakMb < 150));
    if (!inProcess)
        table.value(QStringLiteral("peak memory, largest worker"), workerMb, QStringLiteral("MB"), {},
                    Table::target(QStringLiteral("< 150 MB"), workerMb < 150));
    return 0;
}
