// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the main window (its creation loads the settings and the remembered book); its
// dialogs are made when a command first shows them. One reader runs per settings file; a
// later launch hands its book to it and ends.
#include "app/ErrorBoundary.h"
#include "app/ExportCommand.h"
#include "app/Lexora.h"
#include "app/SessionEnd.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "book/LexoraMemo.h"
#include "common/ProcessMemory.h"
#include "common/StringFns.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "A reader for plain-text electronic books. A book named while a reader is running opens in that "
        "reader."));
    // Qt's own options (-platform, -reverse...) are single-dash words; read as compacted short
    // options, "-reverse" would hold "-v".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    // Handled before the window starts (app/ExportCommand); listed here so that --help tells of it.
    parser.addOption(
        {QStringLiteral("export-audiobook"),
         QStringLiteral("Speak the book BOOK into FOLDER as Ogg Opus files, one per chapter, without "
                        "a window: --export-audiobook BOOK FOLDER [--voice NAME] [--speed N] "
                        "[--jobs N] (see --export-audiobook --help).")});
    parser.addPositionalArgument(QStringLiteral("BOOK"),
                                 QStringLiteral("The book to open, a plain-text file."),
                                 QStringLiteral("[BOOK]"));
}

// The options QApplication takes for itself, with one dash or two.
bool isQtOption(const QString &name)
{
    static const QStringList qtOptions{
        QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"),
        QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"),
        QStringLiteral("title"),
        QStringLiteral("qwindowicon"),
        QStringLiteral("icon"),
        QStringLiteral("reverse"),
        QStringLiteral("session"),
        QStringLiteral("display"),
        QStringLiteral("name"),
        QStringLiteral("style"),
        QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),
        QStringLiteral("testability"),
        QStringLiteral("qmljsdebugger"),
        QStringLiteral("nograb"),
        QStringLiteral("dograb"),
        QStringLiteral("sync"),
        QStringLiteral("visual"),
        QStringLiteral("ncols"),
        QStringLiteral("cmap"),
        QStringLiteral("fn"),
        QStringLiteral("font"),
        QStringLiteral("bg"),
        QStringLiteral("background"),
        QStringLiteral("fg"),
        QStringLiteral("foreground"),
        QStringLiteral("btn"),
        QStringLiteral("button"),
        QStringLiteral("im"),
        QStringLiteral("inputstyle"),
        QStringLiteral("noxim"),
    };
    return qtOptions.contains(name.section(QLatin1Char('='), 0, 0));
}

// --help and --version answer on a terminal without a display, which the GUI needs; so they are
// answered before the GUI starts. Returns only when neither was asked for.
void answerWithoutDisplay(int argc, char *argv[])
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Qt's own options are unknown here; any other unknown one is an error, reported before the GUI
    // would need a display only to say so.
    parser.parse(arguments);
    const bool help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    if (!help && !parser.isSet(QStringLiteral("version"))) {
        const QStringList unknown = parser.unknownOptionNames();
        for (const QString &name : unknown) {
            if (!isQtOption(name)) {
                QCoreApplication core(argc, argv);
                Startup::complain(QStringLiteral("Unknown option '%1'.").arg(name));
                std::exit(1);
            }
        }
        return;
    }
    QCoreApplication core(argc, argv);
    parser.process(core); // prints and ends the process
}

// Absolute against the current directory, which the running reader that may receive it does not share.
QString bookArgument(const QCommandLineParser &parser)
{
    const QStringList books = parser.positionalArguments();
    if (books.isEmpty() || books.first().isEmpty())
        return {};
    return QDir::cleanPath(QDir::current().absoluteFilePath(books.first()));
}

// Opens book as File > Open Book does, once no modal dialog is open and no large book is being laid
// out: both run the event loop, and a book opened inside them would change the book under the
// command that opened them. A reader that began closing meanwhile has saved its settings already, and
// the book is dropped.
void openWhenIdle(TMainForm *form, const QString &book)
{
    if (form->isHidden())
        return;
    if (form->lexoraMemo()->isLoading() || QApplication::activeModalWidget()) {
        QTimer::singleShot(100, form, [form, book] { openWhenIdle(form, book); });
        return;
    }
    ErrorBoundary::run(form, [&] { form->openBook(book); });
}

// A launch brings the reader to the front at once, even while a dialog is open; its book follows
// when the reader is idle.
void takeLaunch(TMainForm *form, const QString &book)
{
    if (form->isHidden())
        return; // closing
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
    if (!book.isEmpty())
        openWhenIdle(form, book);
}

} // namespace

int main(int argc, char *argv[])
{
    ProcessMemory::useOneArena();
    Startup::nameProgram();
    // An export runs without a window, beside a running reader.
    if (ExportCommand::wanted(argc, argv))
        return ExportCommand::run(argc, argv);
    answerWithoutDisplay(argc, argv);

    QApplication app(argc, argv);
    Startup::setUpApplication();

    QCommandLineParser parser;
    describeCommandLine(parser);
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        Startup::complain(QStringLiteral("name one book at most."));
        return 1;
    }
    const QString book = bookArgument(parser);

    // A book that is not there is not handed to a running reader, whose box no one at this terminal
    // may see: the launch says why and fails. With no reader running, this one starts and says it.
    const bool bookMissing = !book.isEmpty() && !QFileInfo(book).isFile();
    SingleInstance instance(GetWindowsDir() + QStringLiteral("/Lexora.ini"));
    switch (instance.start(bookMissing ? QString() : book)) {
    case SingleInstance::Start::HandedOver:
        if (bookMissing) {
            Startup::complain(QStringLiteral("Cannot open file %1: it does not exist").arg(book));
            return 1;
        }
        return 0;
    case SingleInstance::Start::NoAnswer:
        // A second reader would overwrite the running one's settings and bookmarks when closing.
        Startup::complain(
            QStringLiteral("a Lexora Reader is already running with these settings but does not answer; "
                           "not starting another. Close it (or end its process) and try again."));
        return 1;
    case SingleInstance::Start::Running:
        break;
    }

    ProgramWindows windows;
    TMainForm &mainForm = windows.mainForm;
    // From here on the end of the session saves the reader's work as Exit does.
    SessionEnd sessionEnd(&mainForm);
    mainForm.show();
    // Opened once the window is up, after the remembered book.
    if (!book.isEmpty())
        QTimer::singleShot(0, &mainForm, [&mainForm, book] { openWhenIdle(&mainForm, book); });
    QObject::connect(&instance, &SingleInstance::launchedAgain, &mainForm,
                     [&mainForm](const QString &handed) { takeLaunch(&mainForm, handed); });
    instance.deliverLaunches();
    return app.exec();
}
