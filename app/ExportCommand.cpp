// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExportCommand.h"

#include "app/Startup.h"
#include "common/IniFile.h"
#include "common/LexoraError.h"
#include "common/StringFns.h"
#include "speech/BookLanguage.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/export/AudiobookExport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// Without dashes, as QCommandLineParser takes names; wanted() and run() compare the dashed forms
// in raw argv.
const QString ExportOption = QStringLiteral("export-audiobook");
const QString WorkerOption = QStringLiteral("export-worker");

// "1:02:03" for a number of seconds.
QString clockText(double seconds)
{
    // Whole seconds, negatives as zero: 3723.4 rounds to 3723, giving hours 1, minutes 2, seconds
    // 3, "1:02:03".
    const qint64 s = std::llround(qMax(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The character file whose voice is the character's own: the one the settings name, or on a first
// run the character the program ships, as the reader itself starts.
QString puppetFile(const TIniFile &settings)
{
    // A stored Main/Puppet wins; the first-run character is only the default for a missing key.
    return settings.ReadText(QStringLiteral("Main"), QStringLiteral("Puppet"),
                             firstRunCharacter(settings.fileName()));
}

// The job for the book: its text as the reader holds it, its tracks, the voice. Throws LexoraError.
AudiobookExport::Job prepare(const TIniFile &settings, const QString &book, const QString &folder,
                             const QString &voiceName, qint32 speed)
{
    // forBook reads the book's text; that text later gives the language guess.
    AudiobookExport::Job job = AudiobookExport::Job::forBook(book);
    job.folder = folder;

    const std::optional<VoiceId> voice = VoiceId::parse(voiceName);
    if (!voice)
        throw LexoraError(QStringLiteral("No voice is named %1 (voices are named as Agent > Voice stores "
                                         "them: \"espeak:en+f3\", \"espeak:en\", \"flite:slt\")")
                              .arg(voiceName));
    // The program's own voices are not looked up; other engines are checked only when a voice list
    // can be had at all.
    if (voice->engine != VoiceId::Engine::Own) {
        const AgentServices services = AgentServices::standard();
        if (services.voices && !services.voices().find(*voice))
            throw LexoraError(QStringLiteral("The voice %1 is not installed").arg(voiceName));
    }
    job.voiceName = voice->toString();
    job.voice.choice = *voice;
    job.voice.speed = speed;
    job.voice.language = BookLanguage::guess(job.text.chars());
    job.puppetFile = puppetFile(settings);
    // No character file leaves the voice without a character's settings.
    if (!job.puppetFile.isEmpty())
        job.voice.character = CharacterFile::load(job.puppetFile).voice;
    return job;
}

int exportAudiobook(int argc, char *argv[])
{
    // A core application only: no display is opened.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Speaks a book into one Ogg Opus file per chapter."));
    parser.addHelpOption();
    parser.addOption({ExportOption, QStringLiteral("Export the book BOOK as an audiobook into FOLDER.")});
    parser.addOption({QStringLiteral("voice"),
                      QStringLiteral("The voice, named as Agent > Voice stores it (default: the one chosen "
                                     "there)."),
                      QStringLiteral("NAME")});
    // The default "140" means --speed always has a value, so the check below covers both the given
    // and the default.
    parser.addOption({QStringLiteral("speed"), QStringLiteral("Words per minute (default 140)."),
                      QStringLiteral("N"), QStringLiteral("140")});
    parser.addOption({QStringLiteral("jobs"),
                      QStringLiteral("Worker processes (default: one per core; 1: all in this process)."),
                      QStringLiteral("N")});
    parser.addPositionalArgument(QStringLiteral("BOOK"), QStringLiteral("The book, a plain-text file."));
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Where the files go."));
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    // Exactly BOOK and FOLDER; more or fewer is an error with exit code 1.
    if (positional.size() != 2) {
        Startup::complain(
            QStringLiteral("--export-audiobook needs a book and a folder: --export-audiobook BOOK FOLDER"));
        return 1;
    }
    bool ok = false;
    const qint32 speed = parser.value(QStringLiteral("speed")).toInt(&ok);
    // A non-number, zero or a negative speed is refused before any work.
    if (!ok || speed <= 0) {
        Startup::complain(QStringLiteral("--speed needs a number of words per minute, not %1")
                              .arg(parser.value(QStringLiteral("speed"))));
        return 1;
    }
    int jobs = AudiobookExport::defaultWorkers();
    if (parser.isSet(QStringLiteral("jobs"))) {
        jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs <= 0) {
            Startup::complain(QStringLiteral("--jobs needs a number of workers, not %1")
                                  .arg(parser.value(QStringLiteral("jobs"))));
            return 1;
        }
    }
    // Relative paths are resolved against the current directory, so the folder printed at the end
    // is absolute.
    const QString book = QDir::current().absoluteFilePath(positional[0]);
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(positional[1]));
    // The same settings file the reader uses, so the voice and character match what Agent > Voice
    // stored.
    const TIniFile settings(GetWindowsDir() + QStringLiteral("/Lexora.ini"));
    const QString voiceName =
        parser.isSet(QStringLiteral("voice"))
            ? parser.value(QStringLiteral("voice"))
            : settings.ReadText(QStringLiteral("Voice"), QStringLiteral("Name"), QString());

    AudiobookExport::Job job;
    try {
        job = prepare(settings, book, folder, voiceName, speed);
    } catch (const LexoraError &error) {
        Startup::complain(error.message());
        return 1;
    }
    AudiobookExport exporter(std::move(job));
    // With more than one worker, the exporter starts this same program, which arrives in run()
    // through --export-worker; with one, no program is set and all runs here.
    if (jobs > 1)
        exporter.setWorkerProgram(QCoreApplication::applicationFilePath());
    exporter.setWorkers(jobs);

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // -1 matches no count, so the first report in a log always prints.
    int lastDone = -1;
    const auto report = [&] {
        const double left = exporter.secondsLeft();
        const QString line =
            QStringLiteral("%1 of %2 chapters done, %3 of audio written%4")
                .arg(exporter.tracksDone())
                .arg(exporter.trackCount())
                .arg(clockText(exporter.secondsWritten()),
                     left < 0 ? QString() : QStringLiteral(", about %1 left").arg(clockText(left)));
        // On a terminal the line is rewritten in place; in a log, a line per chapter.
        if (terminal)
            std::fprintf(stderr, "\r%s\033[K", qPrintable(line));
        else if (exporter.tracksDone() != lastDone)
            std::fprintf(stderr, "%s\n", qPrintable(line));
        // Kept after every report, so a log line is written only when a chapter finishes.
        lastDone = exporter.tracksDone();
        std::fflush(stderr);
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, report);
    // The exporter's own progress prints only on a finished chapter; the timer covers the time in
    // between.
    QObject::connect(&exporter, &AudiobookExport::progressed, &app, [&] {
        if (exporter.tracksDone() != lastDone)
            report();
    });
    int code = 1;
    // The last report, a newline to end the line rewritten in place, then the summary: 3600 s of
    // audio in 600 s prints "6x"; an elapsed time of zero prints 0 rather than dividing.
    QObject::connect(&exporter, &AudiobookExport::finished, &app, [&](bool whole, const QString &message) {
        report();
        if (terminal)
            std::fputc('\n', stderr);
        const double elapsed = exporter.secondsElapsed();
        if (whole) {
            std::printf("%s %s of audio in %s (%.0fx real time) in %s\n", qPrintable(message),
                        qPrintable(clockText(exporter.secondsWritten())), qPrintable(clockText(elapsed)),
                        elapsed > 0 ? exporter.secondsWritten() / elapsed : 0.0,
                        qPrintable(QDir::toNativeSeparators(folder)));
            code = 0;
        } else {
            Startup::complain(message);
        }
        app.quit();
    });
    // Twice a second on a terminal, once a minute in a log.
    tick.start(terminal ? 500 : 60000);
    exporter.start();
    // Runs until finished quits; code stays 1 unless every file was written.
    app.exec();
    return code;
}

} // namespace

namespace ExportCommand {

// Scans raw argv so the caller can choose before any application object exists.
bool wanted(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--export-audiobook" || arg == "--export-worker")
            return true;
    }
    return false;
}

int run(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        // Worker mode wins wherever it appears; the arguments after it are handed to the worker as
        // they are.
        if (QByteArray(argv[i]) == "--export-worker") {
            QCoreApplication app(argc, argv);
            QStringList arguments = app.arguments().mid(i + 1);
            return AudiobookExport::runWorker(arguments);
        }
    }
    return exportAudiobook(argc, argv);
}

} // namespace ExportCommand
