// SPDX-License-Identifier: GPL-3.0-or-later
// Loading version 2 character files through the character loader: what the character looks and
// sounds like, the animations that stand in for the ones a character lacks, pictures decoded only
// when first shown, and the platform's other kinds of file refused with a message naming them.
#include "tests/support/AcsTestCharacters.h"

#include "common/LexoraError.h"
#include "speech/agent/formats/AcsCharacterReader.h"
#include "speech/agent/formats/CharacterFile.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace AcsTestCharacters;

namespace {

// Messages in the lexora.agent.acs category, gathered by collect while it is installed.
// decodesPicturesOnlyWhenShown clears the list before it loads.
QStringList logged;

// Only the acs reader's category is kept, so messages from elsewhere in the program cannot upset
// the count of exactly one.
void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArray(context.category) == "lexora.agent.acs")
        logged << message;
}

// The colour the sample's palette gives index i.
QColor paletteColour(int i)
{
    // Expected colours are read from the same palette the file is built with, so the checks do not
    // depend on the palette's values.
    return QColor(sample().palette.at(i));
}

} // namespace

// Most tests load the sample written once in initTestCase. The others write their own damaged or
// reduced files into the same temporary folder.
class TestAcsCharacterReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The full sample is written once; each test that uses m_path loads it again for itself.
        m_path = write(m_dir.filePath(QStringLiteral("wizard.acs")), build(reader()));
    }

    void readsTheCharacter()
    {
        const CharacterDefinition def = CharacterFile::load(m_path);
        QCOMPARE(def.name, QStringLiteral("Wizard")); // English before the file's first language
        QCOMPARE(def.description, QStringLiteral("A test wizard"));
        QCOMPARE(def.size, QSize(24, 20));
        QCOMPARE(def.voice.wordsPerMinute, 170);
        QCOMPARE(def.voice.pitchHz, 120);
        QCOMPARE(def.voice.gender, 2); // male, as the voice's extra data says
        QCOMPARE(def.balloon.foreground, QColor(0, 0, 0));
        QCOMPARE(def.balloon.background, QColor(255, 255, 225));
        QCOMPARE(def.balloon.border, QColor(10, 20, 30));
        QCOMPARE(def.balloon.fontFamily, QStringLiteral("Sans"));
        QCOMPARE(def.balloon.fontPixelSize, 13);
        QCOMPARE(def.balloon.fontWeight, 700);
        QVERIFY(def.balloon.italic);
        QCOMPARE(def.balloon.lines, 2);
        QCOMPARE(def.balloon.charsPerLine, 20);
        // The number of mouth shapes is compared with the reader's own list of mouth types rather
        // than with a fixed count.
        QCOMPARE(def.mouthShapes, int(AcsCharacterReader::mouthTypes().size()));
        QCOMPARE(def.idleAnimation, QStringLiteral("Idle"));
        QCOMPARE(def.speakingAnimation, QStringLiteral("Speak"));
        // Sounds come out as WAVE data: the first one starts with the RIFF header.
        QCOMPARE(def.artwork->soundCount(), 2);
        QVERIFY(def.artwork->sound(0).startsWith("RIFF"));

        // Lookup by name ignores case: asking for "show" finds the animation named Show.
        const CharacterAnimation *show = def.animation(QStringLiteral("show"));
        QCOMPARE(show->name, QStringLiteral("Show"));
        QCOMPARE(show->frames.size(), 2);
        QCOMPARE(show->frames.at(0).durationMs, 120);
        QCOMPARE(show->frames.at(0).sound, 0);
        // introUs is in microseconds, so 420 000 is 420 ms in all, of which the first frame takes
        // 120.
        QCOMPARE(show->introUs(), 420'000);
        QVERIFY(!show->loops());
        QCOMPARE(def.animation(QStringLiteral("Read"))->returnAnimation, QStringLiteral("ReadReturn"));
        // Branches as the file gives them; exit branches only where the animation ends by them.
        const CharacterAnimation *idle = def.animation(QStringLiteral("Idle"));
        QCOMPARE(idle->frames.at(1).branches.size(), 2);
        QCOMPARE(idle->frames.at(1).branches.at(1).frame, 3);
        QCOMPARE(idle->frames.at(1).branches.at(1).probability, 30);
        QCOMPARE(idle->frames.at(3).exitFrame, 4);
        QVERIFY(idle->loops()); // frame 3 branches back to 1 for certain
        QVERIFY(def.animation(QStringLiteral("Speak"))->frames.at(0).hasMouth);
        QVERIFY(!def.animation(QStringLiteral("Show"))->frames.at(0).hasMouth);
    }

    void composesFrames_data()
    {
        QTest::addColumn<QString>("animation");
        QTest::addColumn<int>("mouth");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("colour"); // invalid: clear

        // Show's first frame: the hat (image 1 at 5, 1) over the body (image 0 at 4, 3).
        QTest::newRow("outside every image is clear") << "Show" << -1 << QPoint(0, 0) << QColor();
        QTest::newRow("the transparent colour is clear") << "Show" << -1 << QPoint(4, 3) << QColor();
        QTest::newRow("the body shows through the hat's clear pixels")
            << "Show" << -1 << QPoint(5, 3) << paletteColour(21);
        QTest::newRow("the first image is drawn on top")
            << "Show" << -1 << QPoint(6, 3) << paletteColour(152);
        // Speak's frame: the mouth image 2 at 6, 6 over the body; its open mouth replaces it at 9, 7.
        QTest::newRow("without speaking, the frame's own mouth")
            << "Speak" << -1 << QPoint(6, 6) << paletteColour(100);
        // Mouth 1 replaces the frame's top image, so the same pixel (6, 6) changes from palette
        // index 100 to 52.
        QTest::newRow("an open mouth takes the place of the top image")
            << "Speak" << 1 << QPoint(6, 6) << paletteColour(52);
        QTest::newRow("the overlay goes where it says") << "Speak" << 1 << QPoint(9, 7) << paletteColour(100);
        // Mouth 4 is one the frame lacks. The nearest mouth it has is used instead, which gives
        // the same pixel as mouth 1.
        QTest::newRow("a mouth the frame lacks shows the nearest it has")
            << "Speak" << 4 << QPoint(6, 6) << paletteColour(52);
    }

    // Each row draws only the first frame of its animation; a mouth of -1 means the character is
    // not speaking.
    void composesFrames()
    {
        QFETCH(QString, animation);
        QFETCH(int, mouth);
        QFETCH(QPoint, at);
        QFETCH(QColor, colour);
        const CharacterDefinition def = CharacterFile::load(m_path);
        // The picture is composed on request from the frame's images and the chosen mouth, and it
        // always has the character's full size.
        const QImage picture = def.artwork->picture(def.animation(animation)->frames.at(0), mouth);
        QCOMPARE(picture.size(), def.size);
        const QColor pixel = picture.pixelColor(at);
        // An invalid expected colour means the pixel should be clear. Only its alpha is compared,
        // since a clear pixel may carry any colour values.
        if (colour.isValid())
            QCOMPARE(pixel, colour);
        else
            QCOMPARE(pixel.alpha(), 0);
    }

    void decodesPicturesOnlyWhenShown()
    {
        // Image 1 (Show's hat) is made too large to decode: nothing notices until it is shown.
        Layout layout;
        QByteArray file = build(reader(), &layout);
        // build fills layout with where each image starts in the file, so this change lands in
        // image 1 alone and leaves the rest of the file valid.
        putU16(file, layout.images[1] + 1, 5000);
        const QString path = write(m_dir.filePath(QStringLiteral("lazy.acs")), file);
        // The rule makes sure the category's info messages reach the handler installed below.
        QLoggingCategory::setFilterRules(QStringLiteral("lexora.agent.acs.info=true"));
        logged.clear();
        // The previous handler is saved here and restored straight after the picture is drawn,
        // before any check below can end the test early.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const CharacterDefinition def = CharacterFile::load(path);
        // A copy is taken right after loading, so the checks can show that nothing was logged
        // until the picture was asked for.
        const QStringList afterLoading = logged;
        const CharacterFrame &hat = def.animation(QStringLiteral("Show"))->frames.at(0);
        const QImage picture = def.artwork->picture(hat, -1);
        qInstallMessageHandler(previous);
        QVERIFY2(afterLoading.isEmpty(), qPrintable(afterLoading.join(QLatin1Char('\n'))));
        // Exactly one message is expected: the image is reported when the frame is drawn, and the
        // rest of the frame is still composed.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.at(0).contains(QStringLiteral("left out image 1")), qPrintable(logged.at(0)));
        // The rest of the frame is still drawn.
        QCOMPARE(picture.pixelColor(5, 3), paletteColour(21));
    }

    // The rows build their files from reader(), statesOnly() and bare(). nothing, emptyRest and
    // withRest are copies changed just enough for their own rows.
    void standsInForMissingAnimations_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("playedAs"); // empty: none
        const QByteArray byName = build(reader());
        const QByteArray byState = build(statesOnly());
        const QByteArray one = build(bare());
        Character nothing = bare();
        // nothing keeps its single animation but takes away every frame of it.
        nothing.animations[0].frames.clear();
        Character emptyRest = reader();
        // emptyRest adds a RestPose without frames; withRest adds one that reuses the sample's
        // third animation's frames. Only the one with frames can stand in for Idle.
        emptyRest.animations.append({QStringLiteral("RestPose"), 2, QString(), {}});
        Character withRest = reader();
        withRest.animations.append(
            {QStringLiteral("RestPose"), 2, QString(), {withRest.animations[2].frames}});
        QTest::newRow("by name: Read") << byName << "Read"
                                       << "Read";
        QTest::newRow("by name: idle from the state IdlingLevel1") << byName << "Idle"
                                                                   << "Idle";
        QTest::newRow("the rest pose by name") << build(withRest) << "Idle"
                                               << "RestPose";
        QTest::newRow("a rest pose without frames is passed over") << build(emptyRest) << "Idle"
                                                                   << "Idle";
        QTest::newRow("by state: Show from Showing, skipping a name it lacks") << byState << "Show"
                                                                               << "OtherShow";
        QTest::newRow("by state: Hide from Hiding") << byState << "Hide"
                                                    << "OtherHide";
        QTest::newRow("by state: Read from Speaking") << byState << "Read"
                                                      << "OtherSpeak";
        QTest::newRow("by state: ReadReturn to the rest pose") << byState << "ReadReturn"
                                                               << "OtherIdle";
        QTest::newRow("one animation: no Show, the character just appears") << one << "Show" << QString();
        QTest::newRow("one animation: no Hide, the character just disappears") << one << "Hide" << QString();
        QTest::newRow("one animation: Read is the rest pose") << one << "Read"
                                                              << "Wave";
        QTest::newRow("no frames at all: Read is the rest pose all the same") << build(nothing) << "Read"
                                                                              << "Wave";
        QTest::newRow("no frames at all: ReadReturn is the rest pose all the same")
            << build(nothing) << "ReadReturn"
            << "Wave";
        QTest::newRow("one animation: ReadReturn is the rest pose") << one << "ReadReturn"
                                                                    << "Wave";
    }

    void standsInForMissingAnimations()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, playedAs);
        const CharacterDefinition def =
            CharacterFile::load(write(m_dir.filePath(QStringLiteral("s.acs")), file));
        // The Idle rows check the animation the definition names as its idle one, not an animation
        // called Idle; every other row looks its name up directly.
        const CharacterAnimation *animation =
            name == QLatin1String("Idle") ? def.animation(def.idleAnimation) : def.animation(name);
        // A lookup that finds nothing gives null, which is compared as an empty name, matching the
        // rows that expect none.
        QCOMPARE(animation ? animation->name : QString(), playedAs);
    }

    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        // Each refused file is its leading bytes followed by 64 zero bytes; only the leading bytes
        // differ between rows.
        const QByteArray rest(64, '\0');
        QTest::newRow("a web-delivery character")
            << QByteArray("\xC4\xAB\xCD\xAB", 4) + rest << "web-delivery character (.acf)";
        QTest::newRow("an older web-delivery character")
            << QByteArray("\xC2\xAB\xCD\xAB", 4) + rest << "web-delivery character (.acf)";
        QTest::newRow("one animation of a web-delivery character")
            << QByteArray("\x01\x00\x02\x00", 4) + rest << "one animation (.aca)";
        QTest::newRow("a version 1.5 character")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + rest << "version 1.5 character";
        QTest::newRow("the signature in the wrong byte order")
            << QByteArray("\xAB\xCD\xAB\xC3", 4) + rest
            << "is not a character file that Lexora Reader can read";
        QTest::newRow("a character file cut after its header")
            << build(reader()).left(36) << "is damaged: the character information";
        Character empty = reader();
        empty.animations.clear();
        QTest::newRow("a character without animations") << build(empty) << "is damaged: it has no animations";
    }

    // Every refusal is expected as a LexoraError; other exception types are not caught here.
    void refusesWhatItCannotPlay()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const QString path = write(m_dir.filePath(QStringLiteral("refused.acs")), file);
        try {
            CharacterFile::load(path);
            // This is reached only when load returns instead of throwing.
            QFAIL("the file was accepted");
        } catch (const LexoraError &e) {
            // The message must name both the file and what is wrong with it or what kind of file
            // it is.
            QVERIFY2(e.message().contains(QStringLiteral("refused.acs")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

private:
    // The folder and every file the tests wrote into it are removed when the test object is
    // destroyed at the end of the run.
    QTemporaryDir m_dir;
    QString m_path;
};

// The tests run without a GUI application: they only load files and draw into images.
QTEST_GUILESS_MAIN(TestAcsCharacterReader)
#include "tst_acscharacterreader.moc"
