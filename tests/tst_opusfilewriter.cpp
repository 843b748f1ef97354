// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LexoraError.h"
#include "speech/export/OpusFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <unistd.h>

namespace {

// What an Ogg Opus file says of itself, read from its pages: the comments of its OpusTags packet
// and its duration (the last page's granule position less the pre-skip, at 48 kHz).
struct OpusFacts {
    QMap<QString, QString> tags;
    double seconds = -1;
};

// Reads four bytes at at as a little-endian unsigned number, so at + 3 must lie inside b; the
// bytes 01 02 00 00 give 513.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
           quint32(quint8(b[at + 3])) << 24;
}

// Finds the packets by searching the whole file for their magic strings rather than walking the
// Ogg pages, and leaves seconds at -1 and tags empty when the file cannot be opened or a marker is
// absent.
OpusFacts readFacts(const QString &path)
{
    OpusFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray bytes = file.readAll();
    const qsizetype head = bytes.indexOf("OpusHead");
    const qsizetype tags = bytes.indexOf("OpusTags");
    // The last "OggS" capture pattern starts the final page, whose granule position is the end of
    // the audio.
    const qsizetype last = bytes.lastIndexOf("OggS");
    if (head < 0 || tags < 0 || last < 0)
        return facts;
    // The pre-skip is the 16-bit little-endian field after the 8-byte magic, the version byte and
    // the channel count.
    const int preSkip = quint8(bytes[head + 10]) | quint8(bytes[head + 11]) << 8;
    // The 64-bit granule position follows "OggS", the version byte and the header-type byte in the
    // page header.
    const quint64 granule = le32(bytes, last + 6) | quint64(le32(bytes, last + 10)) << 32;
    // With a granule of 168312 and a pre-skip of 312, this gives 168000 / 48000 = 3.5 seconds.
    facts.seconds = double(qint64(granule) - preSkip) / 48000.0;
    // Skips the 8-byte "OpusTags" magic; the vendor string comes next as a length and its bytes.
    qsizetype at = tags + 8;
    at += 4 + le32(bytes, at); // vendor
    const quint32 count = le32(bytes, at);
    at += 4;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 length = le32(bytes, at);
        const QString comment = QString::fromUtf8(bytes.mid(at + 4, length));
        // The key is the text before the first '=', upper-cased so that any case matches; the
        // value is everything after it, later '=' signs included; a repeated key keeps its last
        // value.
        facts.tags.insert(comment.section(QLatin1Char('='), 0, 0).toUpper(),
                          comment.section(QLatin1Char('='), 1));
        at += 4 + length;
    }
    return facts;
}

// A tone of the given length at rate, in the chunk sizes a speech engine hands over.
void writeTone(OpusFileWriter &writer, int rate, double seconds)
{
    // Truncates to whole samples: 3.5 s at 22050 Hz is 77175 samples, and 1.25 s at 16000 Hz is
    // 20000.
    const qint64 total = qint64(seconds * rate);
    // With 1103 samples per call, the last call is usually shorter: 77175 samples make 69 full
    // chunks and one of 1068, and zero seconds make no call at all.
    QVector<qint16> chunk(1103);
    for (qint64 done = 0; done < total;) {
        const qsizetype n = qMin<qint64>(chunk.size(), total - done);
        for (qsizetype i = 0; i < n; ++i)
            chunk[i] = qint16(8000 * std::sin(2 * M_PI * 220 * double(done + i) / rate));
        writer.write(chunk.constData(), n);
        done += n;
    }
}

} // namespace

// The Ogg Opus file of one chapter: its tags, its duration, the temporary name it is written under
// until it is whole, and what a folder that cannot take it does.
class TestOpusFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tagsAndDuration_data();
    void tagsAndDuration();
    void partNameUntilFinished();
    void abandonLeavesTheOldFileAlone();
    void destroyedUnfinishedLeavesNothing();
    void folderThatCannotTakeIt_data();
    void folderThatCannotTakeIt();
    void fullDisk();

private:
    // Made anew in init and deleted in cleanup, so each test, and each data row, starts in an
    // empty folder that is removed with its contents afterwards.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOpusFileWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestOpusFileWriter::cleanup()
{
    m_dir.reset();
}

void TestOpusFileWriter::tagsAndDuration_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("total");

    QTest::newRow("eSpeak NG's rate, a chapter of seconds, tags as given")
        << 22050 << 3.5 << QStringLiteral("CHAPTER 1") << QStringLiteral("alice") << 1 << 12;
    QTest::newRow("Flite's rate, letters beyond ASCII in the tags")
        << 16000 << 1.25 << QStringLiteral("ГЛАВА 3 · Été") << QStringLiteral("Les Misérables") << 3 << 365;
    QTest::newRow("an empty chapter is a valid file of no length")
        << 22050 << 0.0 << QStringLiteral("CHAPTER 9") << QStringLiteral("empty") << 9 << 9;
}

void TestOpusFileWriter::tagsAndDuration()
{
    QFETCH(int, rate);
    QFETCH(double, seconds);
    QFETCH(QString, title);
    QFETCH(QString, album);
    QFETCH(int, track);
    QFETCH(int, total);

    const QString path = m_dir->filePath(QStringLiteral("01 CHAPTER 1.opus"));
    OpusFileWriter writer(path, rate, OpusFileWriter::Tags{title, album, track, total});
    writeTone(writer, rate, seconds);
    writer.finish();
    // The expected value is the truncated sample count over the rate, computed by the same
    // expression, so the exact comparison holds: 20000 / 16000 = 1.25.
    QCOMPARE(writer.seconds(), double(qint64(seconds * rate)) / rate);

    const OpusFacts facts = readFacts(path);
    QCOMPARE(facts.tags.value(QStringLiteral("TITLE")), title);
    QCOMPARE(facts.tags.value(QStringLiteral("ALBUM")), album);
    QCOMPARE(facts.tags.value(QStringLiteral("TRACKNUMBER")), QString::number(track));
    QCOMPARE(facts.tags.value(QStringLiteral("TRACKTOTAL")), QString::number(total));
    // The granule positions count the audio exactly, in 48 kHz samples.
    QVERIFY2(std::abs(facts.seconds - seconds) < 0.001, qPrintable(QString::number(facts.seconds)));
    // Finishing leaves only the final name; the part file must not linger.
    QVERIFY(!QFile::exists(OpusFileWriter::partName(path)));
}

void TestOpusFileWriter::partNameUntilFinished()
{
    const QString path = m_dir->filePath(QStringLiteral("02 CHAPTER 2.opus"));
    // {} passes default-constructed Tags.
    OpusFileWriter writer(path, 22050, {});
    writeTone(writer, 22050, 2);
    // While audio is still being written, only the part name is on disk, never the final one.
    QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(OpusFileWriter::partName(path)));
    writer.finish();
    QVERIFY(QFile::exists(path));
    QVERIFY(!QFile::exists(OpusFileWriter::partName(path)));
    // Exactly one file remains, so finishing moves the part file to the final name rather than
    // copying it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("02 CHAPTER 2.opus")});
}

void TestOpusFileWriter::abandonLeavesTheOldFileAlone()
{
    const QString path = m_dir->filePath(QStringLiteral("01 CHAPTER 1.opus"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The file is closed as the block ends, so its full text is on disk before the writer
        // starts.
        old.write("an earlier export");
    }
    OpusFileWriter writer(path, 22050, {});
    writeTone(writer, 22050, 1);
    // Abandoning must discard the new audio, leaving the earlier file's bytes unchanged and no
    // part file behind.
    writer.abandon();
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an earlier export"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("01 CHAPTER 1.opus")});
}

void TestOpusFileWriter::destroyedUnfinishedLeavesNothing()
{
    const QString path = m_dir->filePath(QStringLiteral("03 CHAPTER 3.opus"));
    {
        // Goes out of scope with neither finish nor abandon called.
        OpusFileWriter writer(path, 22050, {});
        writeTone(writer, 22050, 1);
    }
    // Hidden is included so that a part file would still be found even if its name began with a
    // dot.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestOpusFileWriter::folderThatCannotTakeIt_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a folder that does not exist") << QStringLiteral("missing/deeper");
    QTest::newRow("a folder that is a file") << QStringLiteral("plain-file");
    QTest::newRow("a folder without write permission") << QStringLiteral("read-only");
}

void TestOpusFileWriter::folderThatCannotTakeIt()
{
    QFETCH(QString, folder);
    // Every row builds both obstacles, since each row starts with a fresh folder.
    QFile plain(m_dir->filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("read-only")));
    // Owner may read and enter the folder but not create files in it.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("read-only")), QFile::ReadOwner | QFile::ExeOwner);
    // Root ignores permission bits, so this row cannot fail the way it is meant to.
    if (folder == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes into any folder");

    // For the second row this is a path under plain-file, which is a regular file and so cannot
    // hold a child.
    const QString path = m_dir->filePath(folder + QStringLiteral("/01 CHAPTER 1.opus"));
    // The constructor must throw; reaching QFAIL means it did not.
    try {
        OpusFileWriter writer(path, 22050, {});
        QFAIL("the writer was made");
    } catch (const LexoraError &error) {
        // The message names the final path, not the part name.
        QVERIFY2(error.message().startsWith(QStringLiteral("Cannot write ") + path),
                 qPrintable(error.message()));
    }
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(OpusFileWriter::partName(path)));
}

void TestOpusFileWriter::fullDisk()
{
    // The temporary file leads to a device that is always full: every write fails as on a full disk.
    const QString path = m_dir->filePath(QStringLiteral("01 CHAPTER 1.opus"));
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    // A symbolic link at the part name sends the writer's output to /dev/full, where every write
    // fails with ENOSPC; opening it still succeeds, so the constructor stays outside the try.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), OpusFileWriter::partName(path)));
    OpusFileWriter writer(path, 22050, {});
    try {
        // 60 seconds at 22050 Hz is 1,323,000 samples, enough that bytes must reach the device;
        // the error may come from write or from finish.
        writeTone(writer, 22050, 60);
        writer.finish();
        QFAIL("a full disk took the file");
    } catch (const LexoraError &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Cannot write ") + path),
                 qPrintable(error.message()));
    }
    QVERIFY(!QFile::exists(path));
    // System makes the listing include a link to a device file, so an empty list shows that the
    // link at the part name was removed too.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
}

// Runs the tests under a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestOpusFileWriter)
#include "tst_opusfilewriter.moc"
