// SPDX-License-Identifier: GPL-3.0-or-later
// Loading character files: a good file gives the character it describes; every damaged or foreign
// file is refused with a message that names the file and says what is wrong.
#include "tests/support/TestCharacters.h"

#include "common/LexoraError.h"
#include "speech/agent/formats/CharacterFile.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <functional>

using Damage = std::function<QByteArray(QByteArray good)>;
// Registering Damage as a metatype lets a function go into a QTest data column.
Q_DECLARE_METATYPE(Damage)

namespace {

// Starts from the fixture's default manifest, lets the caller change the copy, and builds a whole
// character file around it.
QByteArray withManifest(const std::function<void(QJsonObject &)> &change)
{
    QJsonObject m = TestCharacters::manifest();
    change(m);
    return TestCharacters::build(m);
}

// Keeps every animation in the default manifest except those whose "name" is exactly name (a
// case-sensitive compare).
QJsonArray animationsWithout(const QString &name)
{
    QJsonArray kept;
    for (const QJsonValue &a : TestCharacters::manifest().value(QStringLiteral("animations")).toArray()) {
        if (a.toObject().value(QStringLiteral("name")).toString() != name)
            kept.append(a);
    }
    return kept;
}

// The offset of the first entry's data, from the directory.
qsizetype dataStart(const QByteArray &file)
{
    // Reads the big-endian 32-bit value that starts at byte 15 plus the length of the manifest's
    // name. The "description byte changed" row counts on it to flip a byte inside the description.
    return qFromBigEndian<quint32>(file.constData() + 14 + 1 + LexoraCharacterFormat::manifestName.size());
}

} // namespace

// Tests CharacterFile::load: one good fixture file, damaged copies of it, paths that are not
// readable files, and a reader added at run time. All files go into one temporary folder, kept for
// the life of the test object.
class TestCharacterFile : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test function and every data row, so a folder that failed to be
    // created stops each test at once.
    void init() { QVERIFY(m_dir.isValid()); }

    void readsGoodFile()
    {
        const QString path =
            TestCharacters::write(m_dir.filePath(QStringLiteral("good.acs")), TestCharacters::build());
        const CharacterDefinition def = CharacterFile::load(path);
        QCOMPARE(def.name, QStringLiteral("Testy"));
        QCOMPARE(def.size, TestCharacters::size);
        QCOMPARE(def.voice.name, QStringLiteral("en"));
        QCOMPARE(def.voice.wordsPerMinute, 150);
        QCOMPARE(def.mouthShapes, 1);
        QCOMPARE(def.idleAnimation, QStringLiteral("Idle"));
        // The fixture's Idle animation loops and Show does not, and Show's intro is 300'000
        // microseconds. The "idle animation that does not loop" row relies on this.
        QVERIFY(def.animation(QStringLiteral("Idle"))->loops());
        QVERIFY(!def.animation(QStringLiteral("Show"))->loops());
        QCOMPARE(def.animation(QStringLiteral("Show"))->introUs(), 300'000);
        // Animation names are matched without regard to case.
        QVERIFY(def.animation(QStringLiteral("readreturn")));
        QVERIFY(!def.animation(QStringLiteral("Wave")));
        const CharacterFrame &first = def.animation(QStringLiteral("Read"))->frames.at(0);
        QVERIFY(first.hasMouth);
        // The first frame of Read carries a mouth at (12, 24) in picture coordinates.
        QCOMPARE(first.mouth, QPoint(12, 24));
        // The mouth picture (a small black oval) is drawn where the frame says, on the blue figure.
        const QImage closed = def.artwork->picture(first, -1);
        QCOMPARE(closed.size(), TestCharacters::size);
        QCOMPARE(closed.pixelColor(16, 27), QColor(Qt::blue));
        QCOMPARE(def.artwork->picture(first, 0).pixelColor(16, 27), QColor(Qt::black));
    }

    // The shipped character is looked for beside the test binary, in ../data/characters. The test
    // is skipped when it has not been built.
    void readsShippedCharacter()
    {
        const QString path =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../data/characters/Lexi.acs");
        if (!QFileInfo::exists(path))
            QSKIP("the shipped character has not been built");
        const CharacterDefinition def = CharacterFile::load(path);
        QCOMPARE(def.name, QStringLiteral("Lexi"));
        for (const QString &name : CharacterDefinition::requiredAnimations())
            QVERIFY2(def.animation(name), qPrintable(name));
        // At least 12 frames per second in every animation.
        for (const CharacterAnimation &a : def.animations) {
            // 1000 / 12 is 83 in integer arithmetic, so any frame of 84 ms or more fails and is
            // reported with its animation's name.
            for (const CharacterFrame &f : a.frames)
                QVERIFY2(f.durationMs <= 1000 / 12, qPrintable(a.name));
        }
    }

    // Each Damage takes the good file's bytes and returns the bytes to write. "message" is a piece
    // of text that the error must contain.
    void refusesDamagedFile_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty file") << Damage([](QByteArray) { return QByteArray(); }) << "is empty";
        QTest::newRow("a text file") << Damage([](QByteArray) {
            return QByteArrayLiteral("Hello, I am a book.\r\n");
        }) << "is not a character file that Lexora Reader can read";
        // Only the first 4 bytes are replaced, so everything after the signature is still the good
        // file.
        QTest::newRow("a signature of the old platform in the wrong byte order")
            << Damage([](QByteArray good) { return QByteArray("\xAB\xCD\xAB\xC3", 4) + good.mid(4); })
            << "is not a character file that Lexora Reader can read";
        // Cutting at 11 bytes stops inside the header, and cutting at 30 stops inside the
        // directory. Both must be reported as ending early, not as corrupt.
        QTest::newRow("cut in the header")
            << Damage([](QByteArray good) { return good.left(11); }) << "ends early";
        QTest::newRow("cut in the directory")
            << Damage([](QByteArray good) { return good.left(30); }) << "ends early";
        // Dropping the last 10 bytes leaves the directory whole but makes an entry reach past the
        // end of the file.
        QTest::newRow("cut in the pictures")
            << Damage([](QByteArray good) { return good.left(good.size() - 10); }) << "lies outside the file";
        QTest::newRow("directory byte changed") << Damage([](QByteArray good) {
            // XOR with 0x20 flips one bit at byte 16; a single changed bit must be caught.
            good[16] = char(good[16] ^ 0x20);
            return good;
        }) << "directory is corrupt";
        QTest::newRow("picture byte changed") << Damage([](QByteArray good) {
            // One bit is flipped 20 bytes from the end, inside the picture data. The message names
            // the damaged entry rather than the directory.
            good[good.size() - 20] = char(good[good.size() - 20] ^ 0x01);
            return good;
        }) << "is corrupt";
        QTest::newRow("description byte changed") << Damage([](QByteArray good) {
            const qsizetype at = dataStart(good) + 3;
            good[at] = char(good[at] ^ 0x01);
            return good;
        }) << "\"character.json\" is corrupt";
        QTest::newRow("newer file format") << Damage([](QByteArray good) {
            // Byte 9 is set to 2, and the refusal must name format version 2.
            good[9] = 2;
            return good;
        }) << "format version 2";
        QTest::newRow("no description") << Damage([](QByteArray) {
            // A file built from a picture alone, with no manifest entry at all.
            LexoraCharacterWriter w;
            w.addEntry(QStringLiteral("a.png"), TestCharacters::pictures().value(QStringLiteral("a.png")));
            return w.toBytes();
        }) << "has no \"character.json\"";
        QTest::newRow("description is not JSON") << Damage([](QByteArray) {
            LexoraCharacterWriter w;
            // The manifest entry is there but holds cut-off JSON, so it fails at parsing, not at
            // the check of its fields.
            w.addEntry(LexoraCharacterFormat::manifestName, QByteArrayLiteral("{\"name\": "));
            return w.toBytes();
        }) << "not valid JSON";
        QTest::newRow("description of something else") << Damage([](QByteArray) {
            return withManifest(
                [](QJsonObject &m) { m.insert(QStringLiteral("format"), QStringLiteral("recipe")); });
        }) << "not that of a Lexora character";
        QTest::newRow("no name") << Damage([](QByteArray) {
            return withManifest([](QJsonObject &m) { m.remove(QStringLiteral("name")); });
        }) << "name";
        QTest::newRow("size out of range") << Damage([](QByteArray) {
            // 100000 is far outside the allowed 16 to 1024 pixels for width.
            return withManifest([](QJsonObject &m) { m.insert(QStringLiteral("width"), 100000); });
        }) << "\"width\" must be a whole number from 16 to 1024";
        QTest::newRow("a required animation missing") << Damage([](QByteArray) {
            return withManifest([](QJsonObject &m) {
                // ReadReturn is dropped by exact name from an otherwise complete manifest.
                m.insert(QStringLiteral("animations"), animationsWithout(QStringLiteral("ReadReturn")));
            });
        }) << "no animation \"ReadReturn\"";
        QTest::newRow("idle animation that does not loop") << Damage([](QByteArray) {
            return withManifest(
                [](QJsonObject &m) { m.insert(QStringLiteral("idle"), QStringLiteral("Show")); });
        }) << "does not loop";
        QTest::newRow("frame names a picture that is not there") << Damage([](QByteArray) {
            QJsonObject m = TestCharacters::manifest();
            QJsonArray animations = m.value(QStringLiteral("animations")).toArray();
            // A new Wave animation is added whose only frame names a picture that is not among the
            // entries.
            animations.append(TestCharacters::animation(
                QStringLiteral("Wave"),
                QJsonArray{TestCharacters::frame(QStringLiteral("nothere.png"), 80)}));
            m.insert(QStringLiteral("animations"), animations);
            return TestCharacters::build(m);
        }) << "has no \"nothere.png\"";
        QTest::newRow("picture of the wrong size") << Damage([](QByteArray) {
            auto entries = TestCharacters::pictures();
            // b.png is swapped for an 8 x 8 picture, while the character is 32 x 40.
            entries.insert(QStringLiteral("b.png"), TestCharacters::picture(QSize(8, 8), Qt::green));
            return TestCharacters::build(TestCharacters::manifest(), entries);
        }) << "is 8 x 8 pixels, not 32 x 40";
        QTest::newRow("picture that is not a PNG") << Damage([](QByteArray) {
            auto entries = TestCharacters::pictures();
            entries.insert(QStringLiteral("c.png"), QByteArrayLiteral("GIF89a not really"));
            return TestCharacters::build(TestCharacters::manifest(), entries);
        }) << "\"c.png\" is not a PNG picture";
        QTest::newRow("frame without a duration") << Damage([](QByteArray) {
            QJsonObject m = TestCharacters::manifest();
            QJsonArray animations = m.value(QStringLiteral("animations")).toArray();
            QJsonObject idle = animations.at(0).toObject();
            // The frame keeps its "image" but has no "duration" key.
            idle.insert(QStringLiteral("frames"),
                        QJsonArray{QJsonObject{{QStringLiteral("image"), QStringLiteral("a.png")}}});
            animations.replace(0, idle);
            m.insert(QStringLiteral("animations"), animations);
            return TestCharacters::build(m);
        }) << "\"duration\" must be a whole number";
        QTest::newRow("mouth outside the picture") << Damage([](QByteArray) {
            QJsonObject m = TestCharacters::manifest();
            QJsonArray animations = m.value(QStringLiteral("animations")).toArray();
            QJsonObject idle = animations.at(0).toObject();
            QJsonObject f = TestCharacters::frame(QStringLiteral("a.png"), 100);
            // Mouth (500, 2) lies far outside the 32 pixel width.
            f.insert(QStringLiteral("mouth"), QJsonArray{500, 2});
            idle.insert(QStringLiteral("frames"), QJsonArray{f});
            animations.replace(0, idle);
            m.insert(QStringLiteral("animations"), animations);
            return TestCharacters::build(m);
        }) << "mouth outside the picture";
    }

    void refusesDamagedFile()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, message);
        // Every row writes the same damaged.acs in the shared folder.
        const QString path = TestCharacters::write(m_dir.filePath(QStringLiteral("damaged.acs")),
                                                   damage(TestCharacters::build()));
        try {
            CharacterFile::load(path);
            QFAIL("the damaged file was accepted");
        } catch (const LexoraError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // "size" also tells what to set up: -1 creates nothing, -2 makes a folder, 0 or more makes a
    // file of that length, and -3 uses the absolute name as it stands.
    void refusesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing.acs" << qint64(-1) << "does not exist";
        QTest::newRow("a folder") << "folder.acs" << qint64(-2) << "is not a character file";
        // One byte over maxFileSize must be refused from the size alone. The file is sparse, so it
        // costs no disk.
        QTest::newRow("huge file refused before reading")
            << "huge.acs" << CharacterFile::maxFileSize + 1 << "is too large";
        // On Linux this path reports a size of 0 but keeps yielding data, so the read itself must
        // stop at the 64 MB limit.
        QTest::newRow("a file that claims 0 bytes and never ends")
            << "/proc/self/pagemap" << qint64(-3) << "larger than 64 MB";
    }

    void refusesWhatIsNoFile()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        // A name starting with '/' is used as it is; the others go into the temporary folder.
        const QString path = name.startsWith(QLatin1Char('/')) ? name : m_dir.filePath(name);
        if (size == -2)
            QVERIFY(QDir(m_dir.path()).mkdir(name));
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size)); // sparse: costs no disk
        }
        try {
            CharacterFile::load(path);
            QFAIL("accepted");
        } catch (const LexoraError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // A reader registered at run time is offered the head of the file and takes over when it
    // recognises the "OTHR" signature.
    void laterReaderPlugsIn()
    {
        class OtherReader : public CharacterReader
        {
        public:
            bool recognises(const QByteArray &head) const override { return head.startsWith("OTHR"); }
            CharacterDefinition read(const QByteArray &, const QString &) const override
            {
                CharacterDefinition def;
                def.name = QStringLiteral("Other");
                return def;
            }
        };
        CharacterFile::registerReader(std::make_shared<OtherReader>());
        const QString path =
            TestCharacters::write(m_dir.filePath(QStringLiteral("other.acs")), "OTHR and more");
        QCOMPARE(CharacterFile::load(path).name, QStringLiteral("Other"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCharacterFile)
#include "tst_characterfile.moc"
