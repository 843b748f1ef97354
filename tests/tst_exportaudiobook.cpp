// SPDX-License-Identifier: GPL-3.0-or-later
// File > Export Audiobook… in the main window: where the item stands, the files it writes in the
// background with the progress window following, Cancel, and the failures it reports.
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "dialogs/ExportProgress.h"
#include "speech/export/AudiobookExport.h"
#include "tests/support/MainFormFixture.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// Each test builds a fresh fixture and main form in init, and cleanup releases them in the reverse
// order: the form first, then the fixture.
class TestExportAudiobook : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainFormFixture> m_fixture;
    std::unique_ptr<TMainForm> m_form;
    // The path the stubbed folder dialog hands back. A test may point it elsewhere before
    // startExport, as the folder-failure test does.
    QString m_folder;

    QAction *exportItem() const
    {
        // Looked up by object name on every call, so a missing item gives null. The first test
        // checks that before reading its text.
        return m_form->findChild<QAction *>(QStringLiteral("ExportAudiobookMenuItem"));
    }

    // Opens a book of the given chapters and starts Export Audiobook into m_folder, in this process
    // or in worker processes of the program.
    void startExport(int chapters, bool workers = false)
    {
        m_form->openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), chapters));
        QVERIFY(MainFormFixture::settle(*m_form));
        // The lambda ignores the suggested path and reads m_folder when it is called, not when it
        // is installed, so a change made to m_folder before this helper still takes effect.
        m_form->setExportFolderDialog([this](const QString &) { return m_folder; });
        // An empty program string keeps the export in this process; LEXORA_PROGRAM makes it run in
        // worker processes of the program.
        m_form->setExportWorkerProgram(workers ? QStringLiteral(LEXORA_PROGRAM) : QString());
        exportItem()->trigger();
        // The export object must exist as soon as the item fires, because callers attach a
        // QSignalSpy to it right after.
        QVERIFY(m_form->audiobookExport());
    }

    QStringList written() const
    {
        // Hidden and system files are listed too, so nothing in the folder escapes the
        // comparisons. Sorting by name makes the list comparable in a fixed order.
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        // Only a path: the export is expected to create the folder itself.
        m_folder = m_fixture->filePath(QStringLiteral("audiobook"));
    }

    void cleanup()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void itemStandsAfterTheFileMenusOwnItems()
    {
        // The first menu of the menu bar is taken to be File.
        const QList<QAction *> items = m_form->menuBar()->actions().first()->menu()->actions();
        QStringList names;
        for (QAction *item : items)
            names << item->objectName();
        QVERIFY(exportItem());
        QCOMPARE(exportItem()->text(), QStringLiteral("Ex&port Audiobook…"));
        QVERIFY(names.indexOf(QStringLiteral("ExportAudiobookMenuItem")) >
                names.indexOf(QStringLiteral("AddBookMarkMenuItem2")));
        // The items that were there keep their order, Exit last.
        QCOMPARE(names.last(), QStringLiteral("ExitMenuClick"));
    }

    void writesAFilePerChapterWhileTheReaderGoesOn()
    {
        startExport(2);
        ExportProgress *progress = m_form->exportProgress();
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        // The window is not modal, which is what lets the reader take the GoToPosition call below
        // while the export runs.
        QVERIFY(!progress->isModal());
        QSignalSpy finished(m_form->audiobookExport(), &AudiobookExport::finished);
        // The reader answers meanwhile.
        m_form->lexoraMemo()->GoToPosition(100);
        QCOMPARE(m_form->lexoraMemo()->selStart(), 100);
        // The spy is attached only after the export has started, so finished may already have
        // fired before wait() begins. wait() would then time out, and count() == 1 accepts that
        // case.
        QVERIFY(finished.wait(180000) || finished.count() == 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        // Each track is named by a two-digit number and the chapter's title, and the playlist
        // takes the book file's base name, tale.
        QCOMPARE(written(), (QStringList{QStringLiteral("01 CHAPTER 1.opus"),
                                         QStringLiteral("02 CHAPTER 2.opus"), QStringLiteral("tale.m3u")}));
        QCOMPARE(progress->chaptersLabel()->text(), QStringLiteral("Chapters done: 2 of 2"));
        QVERIFY2(progress->outcomeLabel()->text().contains(QStringLiteral("2 of 2 files written")),
                 qPrintable(progress->outcomeLabel()->text()));
        // The same button that cancels in the next test reads Close once the export has ended.
        QCOMPARE(progress->button()->text(), QStringLiteral("Close"));
        QVERIFY(m_fixture->errors().isEmpty());
    }

    void cancelKeepsTheFinishedChaptersAndNoPartOfTheRest_data()
    {
        QTest::addColumn<bool>("workers");
        QTest::newRow("in this process") << false;
        // With workers, Cancel has to stop processes that are partway through a chapter.
        QTest::newRow("worker processes stopped in the middle of a chapter") << true;
    }

    void cancelKeepsTheFinishedChaptersAndNoPartOfTheRest()
    {
        QFETCH(bool, workers);
        startExport(8, workers);
        AudiobookExport *exporter = m_form->audiobookExport();
        QSignalSpy finished(exporter, &AudiobookExport::finished);
        // Waits for at least one finished track, so that Cancel lands during the export. Of eight
        // chapters, fewer than eight are expected to be done by then.
        QTRY_VERIFY_WITH_TIMEOUT(exporter->tracksDone() >= 1, 180000);
        QTest::mouseClick(m_form->exportProgress()->button(), Qt::LeftButton);
        QVERIFY(finished.wait(60000) || finished.count() == 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        const QString message = finished.first().at(1).toString();
        QVERIFY2(message.startsWith(QStringLiteral("Cancelled.")), qPrintable(message));
        const QStringList files = written();
        // The file count equals the finished tracks, so no partial track and no playlist remain.
        // With 3 tracks done, for example, exactly three .opus files are expected.
        QCOMPARE(files.size(), exporter->tracksDone());
        QVERIFY(exporter->tracksDone() < 8);
        for (const QString &file : files)
            QVERIFY2(file.endsWith(QStringLiteral(".opus")), qPrintable(file));
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        QFile blocker(m_fixture->filePath(QStringLiteral("a-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The path runs through a regular file, so the directory below it cannot be made.
        m_folder = blocker.fileName() + QStringLiteral("/audiobook");
        startExport(1);
        QSignalSpy finished(m_form->audiobookExport(), &AudiobookExport::finished);
        QVERIFY(finished.wait(60000) || finished.count() == 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QVERIFY2(m_form->exportProgress()->outcomeLabel()->text().startsWith(
                     QStringLiteral("Cannot create the folder")),
                 qPrintable(m_form->exportProgress()->outcomeLabel()->text()));
    }

    void noFolderChosenStartsNothing()
    {
        m_form->openBook(m_fixture->writeBook(QStringLiteral("tale.txt"), 1));
        QVERIFY(MainFormFixture::settle(*m_form));
        // An empty answer from the dialog stands for choosing no folder.
        m_form->setExportFolderDialog([](const QString &) { return QString(); });
        exportItem()->trigger();
        QVERIFY(!m_form->audiobookExport());
        QVERIFY(!m_form->exportProgress());
    }
};

QTEST_MAIN(TestExportAudiobook)
#include "tst_exportaudiobook.moc"
