// SPDX-License-Identifier: GPL-3.0-or-later
// Reading synthetic version 2 character files back, and damaged variants of them.
#include "speech/agent/formats/acs/AcsCharacter.h"
#include "speech/agent/formats/acs/AcsError.h"
#include "speech/agent/formats/acs/AcsFileKind.h"
#include "speech/agent/formats/acs/AcsTypes.h"
#include "tests/support/AcsTestWriter.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace AcsTestWriter;

// Damages a good file in place; the layout says where its parts lie.
using Damage = std::function<void(QByteArray &file, const Layout &layout)>;
// Registers the callable type with Qt's meta-type system, so QTest::addColumn<Damage> and QFETCH
// can carry a lambda through the data-driven rows below.
Q_DECLARE_METATYPE(Damage)

namespace {

// The path has a directory, but the damaged-file messages checked below expect only "wizard.acs",
// so the reader is expected to name a file by its last component.
const QString fileName = QStringLiteral("/chars/wizard.acs");

// Every part a loaded character offers, so that damaged files are exercised to the end.
void touchEverything(const AcsCharacter &c)
{
    // The images, regions and sounds returned here are thrown away. The calls run only so that
    // parts read on demand are actually read, and any warning or AcsFormatError they cause comes
    // out.
    for (const AcsAnimation &a : c.animations())
        for (const AcsFrame &f : a.frames) {
            c.frameImage(f);
            c.frameRegion(f);
            for (const AcsOverlay &o : f.overlays)
                c.frameImage(f, o.type);
        }
    for (int i = 0; i < c.imageCount(); ++i)
        c.imageRegion(i);
    for (int i = 0; i < c.soundCount(); ++i)
        c.sound(i);
}

// Pixel of the sample's palette with index i as the reader should give it.
QRgb paletteColor(const Character &c, int i)
{
    // The sample's transparent index must come back as a fully clear pixel (0, alpha included).
    // Every other index must come back as its stored palette entry, which is how all decoded
    // pixels below are compared.
    return i == c.transparentIndex ? 0 : c.palette[i];
}

} // namespace

// Each test builds the reader from bytes in memory. A refusal shows up as AcsFormatError. Damage
// that spares enough leaves a usable character plus messages in warnings().
class TestAcsCharacter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // What damaged files lose is checked through warnings(); the log would only be noise.
        QLoggingCategory::setFilterRules(QStringLiteral("lexora.agent.acs.info=false"));
    }

    // Qt Test calls init before every test function. Each test therefore starts from a fresh
    // sample and file, and may change m_character or m_file without affecting the others.
    void init()
    {
        m_character = sample();
        // Besides the bytes, build fills m_layout with the offsets of the file's parts, which the
        // damage lambdas use to hit single fields.
        m_file = build(m_character, &m_layout);
    }

    void readsCharacterInfo()
    {
        const AcsCharacter c(m_file, fileName);
        const AcsCharacterInfo &info = c.info();
        QCOMPARE(info.majorVersion, 2);
        QCOMPARE(info.minorVersion, 1);
        QCOMPARE(info.guid,
                 QUuid(0x11111111, 0x1111, 0x1111, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11));
        QCOMPARE(info.width, 24);
        QCOMPARE(info.height, 20);
        QCOMPARE(info.transparentIndex, 7);
        QCOMPARE(info.localized.size(), 2);
        QCOMPARE(info.localized[0].languageId, 0x0407);
        QCOMPARE(info.localized[0].name, QStringLiteral("Zauberer"));
        QCOMPARE(info.name(), QStringLiteral("Wizard")); // English preferred over the first language
        QCOMPARE(info.description(), QStringLiteral("A test wizard"));
        QCOMPARE(info.localized[1].extraData, QStringLiteral("1.0"));

        // The sample's flags leave voice and balloon on; withoutVoiceBalloonOrTrayIcon covers the
        // opposite case.
        QVERIFY(info.hasVoice);
        QCOMPARE(info.voice.speed, 170u);
        QCOMPARE(info.voice.pitch, 120);
        QVERIFY(info.voice.hasExtraData);
        QCOMPARE(info.voice.dialect, QStringLiteral("Standard"));
        QCOMPARE(info.voice.gender, 2);
        QCOMPARE(info.voice.age, 30);
        QCOMPARE(info.voice.style, QStringLiteral("Business"));

        QVERIFY(info.hasBalloon);
        QCOMPARE(info.balloon.lines, 2);
        QCOMPARE(info.balloon.charsPerLine, 20);
        QCOMPARE(info.balloon.foreground, QColor(0, 0, 0));
        QCOMPARE(info.balloon.background, QColor(255, 255, 225));
        QCOMPARE(info.balloon.border, QColor(10, 20, 30));
        QCOMPARE(info.balloon.fontName, QStringLiteral("Sans"));
        QCOMPARE(info.balloon.fontHeight, -13);
        QCOMPARE(info.balloon.fontWeight, 700);
        QVERIFY(info.balloon.italic);

        QCOMPARE(info.palette.size(), 256);
        QCOMPARE(info.palette[200], m_character.palette[200]); // stored blue, green, red

        QCOMPARE(info.states.size(), 2);
        QCOMPARE(info.states[1].name, QStringLiteral("IDLINGLEVEL1"));
        QCOMPARE(info.states[1].animations, QStringList({QStringLiteral("Idle"), QStringLiteral("Read")}));

        // 4 x 2 colour icon: red red blue blue / blue blue red red, mask bits make two pixels clear.
        QCOMPARE(info.trayIcon.size(), QSize(4, 2));
        QCOMPARE(info.trayIcon.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(info.trayIcon.pixel(3, 0), qRgb(0, 0, 255));
        // (1, 0) and (3, 1) are the two pixels cleared by the mask, so only their alpha is
        // compared, not their colour.
        QCOMPARE(qAlpha(info.trayIcon.pixel(1, 0)), 0);
        QCOMPARE(qAlpha(info.trayIcon.pixel(3, 1)), 0);
        QCOMPARE(info.trayIcon.pixel(0, 1), qRgb(0, 0, 255));
        // An undamaged file must load with no warnings at all, which is what lets the damage tests
        // treat any warning as a detection.
        QVERIFY(c.warnings().isEmpty());
    }

    void withoutVoiceBalloonOrTrayIcon()
    {
        m_character.flags = (1u << 4) | (1u << 8); // both explicitly disabled
        // With both tray bitmaps cleared the file carries no icon and trayIcon is a null QImage.
        // The two states and five animations must still come through, so the data after the
        // omitted parts is found correctly.
        m_character.trayMask.clear();
        m_character.trayColor.clear();
        const AcsCharacter c(build(m_character), fileName);
        QVERIFY(!c.info().hasVoice);
        QVERIFY(!c.info().hasBalloon);
        QVERIFY(c.info().trayIcon.isNull());
        QCOMPARE(c.info().states.size(), 2);
        QCOMPARE(c.animationNames().size(), 5);
    }

    void readsAnimations()
    {
        const AcsCharacter c(m_file, fileName);
        // Names keep the order and case they were stored in, while animation() matches names
        // without regard to case: "READRETURN" and "show" both find their animations.
        QCOMPARE(c.animationNames(),
                 QStringList({QStringLiteral("Show"), QStringLiteral("Read"), QStringLiteral("ReadReturn"),
                              QStringLiteral("Idle"), QStringLiteral("Speak")}));
        QVERIFY(c.animation(QStringLiteral("READRETURN")));
        // An unknown name gives a null pointer, not an exception.
        QVERIFY(!c.animation(QStringLiteral("Hide")));

        const AcsAnimation *show = c.animation(QStringLiteral("show"));
        QVERIFY(show);
        QCOMPARE(show->name, QStringLiteral("Show"));
        QCOMPARE(show->transition, AcsTransition::None);
        QCOMPARE(show->frames.size(), 2);
        const AcsFrame &first = show->frames[0];
        QCOMPARE(first.images.size(), 2);
        QCOMPARE(first.images[0].image, 1u);
        QCOMPARE(first.images[0].x, 5);
        QCOMPARE(first.images[0].y, 1);
        QCOMPARE(first.sound, 0);
        QCOMPARE(first.durationMs, 120);
        // -1 marks "no exit frame" here, and frame 1's sound of -1 marks a frame without sound.
        QCOMPARE(first.exitFrame, -1);
        QCOMPARE(show->frames[1].sound, -1);

        const AcsAnimation *read = c.animation(QStringLiteral("Read"));
        QCOMPARE(read->transition, AcsTransition::ReturnAnimation);
        QCOMPARE(read->returnAnimation, QStringLiteral("ReadReturn"));

        const AcsAnimation *idle = c.animation(QStringLiteral("Idle"));
        QCOMPARE(idle->transition, AcsTransition::ExitBranches);
        QCOMPARE(idle->frames[1].branches.size(), 2);
        // In Idle, frame 1's second branch leads to frame 3 with probability 30, and frame 3 exits
        // to frame 4.
        QCOMPARE(idle->frames[1].branches[1].frame, 3);
        QCOMPARE(idle->frames[1].branches[1].probability, 30);
        QCOMPARE(idle->frames[3].exitFrame, 4);

        const AcsFrame &speak = c.animation(QStringLiteral("Speak"))->frames[0];
        QCOMPARE(speak.overlays.size(), 2);
        // The overlay type is held as a raw byte, hence the cast of the mouth value before
        // comparing.
        QCOMPARE(speak.overlays[0].type, quint8(AcsMouth::WideOpen1));
        QVERIFY(speak.overlays[0].replacesTopImage);
        QCOMPARE(speak.overlays[0].width, 4);
        QVERIFY(!speak.overlays[0].region.isEmpty());
        QCOMPARE(speak.overlays[1].type, quint8(AcsMouth::Narrow));
    }

    void decodesImages_data()
    {
        // The three rows cover plain storage, compressed storage, and a compressed image whose
        // width differs from the length of its padded rows.
        QTest::addColumn<int>("index");
        QTest::newRow("uncompressed, with the transparent colour") << 0;
        QTest::newRow("compressed") << 1;
        QTest::newRow("compressed, narrower than its padded rows") << 2;
    }
    void decodesImages()
    {
        QFETCH(int, index);
        const AcsCharacter c(m_file, fileName);
        // The sample stores each image's pixels as palette indices, row after row, width bytes per
        // row, so the expected pixel at (x, y) is pixels[y * width + x] passed through
        // paletteColor.
        const Image &source = m_character.images[index];
        const QImage image = c.image(index);
        QCOMPARE(image.size(), QSize(source.width, source.height));
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                QCOMPARE(image.pixel(x, y),
                         paletteColor(m_character, uchar(source.pixels[y * source.width + x])));
        QVERIFY(c.warnings().isEmpty());
    }

    void emptyImageIsNullNotDamage()
    {
        const AcsCharacter c(m_file, fileName);
        // The sample's image 3 has no pixels, and index 99 lies past the image list. Both give a
        // null QImage and no warning.
        QVERIFY(c.image(3).isNull());
        QVERIFY(c.image(99).isNull());
        QVERIFY(c.warnings().isEmpty());
    }

    // Images are decoded on demand: garbage in every image's pixels does not stop the loading.
    void decodesImagesOnlyWhenAsked()
    {
        // Only the first pixel byte of images 0 to 2 is overwritten with 0x55. In uncompressed
        // image 0 that byte is just another colour index. Only image 1 is decoded afterwards, so
        // exactly one warning is expected, and it names image 1.
        for (int i = 0; i < 3; ++i)
            m_file[m_layout.imagePixels[i]] = '\x55';
        const AcsCharacter c(m_file, fileName);
        // No warning after loading shows that no compressed pixels were expanded while the file
        // was read.
        QVERIFY(c.warnings().isEmpty());
        c.image(1);
        QCOMPARE(c.warnings().size(), 1);
        QVERIFY2(c.warnings()[0].contains(QLatin1String("image 1 is partly lost")),
                 qPrintable(c.warnings()[0]));
    }

    void readsRegions()
    {
        const AcsCharacter c(m_file, fileName);
        // imageRegionRects hands back the rectangles as stored. Image 0's are stored plainly and
        // image 1's compressed, and image 2 has none.
        QCOMPARE(c.imageRegionRects(0), m_character.images[0].region); // stored plain
        QCOMPARE(c.imageRegionRects(1), m_character.images[1].region); // stored compressed
        QVERIFY(c.imageRegionRects(2).isEmpty());
        // Image 0 is 10×6 with its corner (0, 0) transparent. Its region is therefore rows 1 to 5
        // at full width (10×5 at y = 1) plus row 0 from x = 1 (9×1 at (1, 0)).
        QCOMPARE(c.imageRegion(0), QRegion(0, 1, 10, 5) + QRegion(1, 0, 9, 1));

        const AcsFrame &show = c.animation(QStringLiteral("Show"))->frames[0];
        // A frame's region is the union of each image's region moved by that image's offset in the
        // frame: image 1's two rectangles shifted by (5, 1), and image 0's region shifted by (4,
        // 3).
        const QRegion expected = QRegion(0, 0, 13, 2).translated(5, 1) +
                                 QRegion(2, 2, 3, 3).translated(5, 1) + c.imageRegion(0).translated(4, 3);
        QCOMPARE(c.frameRegion(show), expected);
        // An image without region data counts as its whole rectangle.
        const AcsFrame &speak = c.animation(QStringLiteral("Speak"))->frames[0];
        QVERIFY(c.frameRegion(speak).contains(QRect(6, 6, 4, 2)));
    }

    void composesFrames()
    {
        const AcsCharacter c(m_file, fileName);
        const AcsFrame &show = c.animation(QStringLiteral("Show"))->frames[0];
        const QImage frame = c.frameImage(show);
        // A composed frame always has the character's 24×20 size from the header, whatever the
        // extents of the images drawn into it.
        QCOMPARE(frame.size(), QSize(24, 20));
        QCOMPARE(qAlpha(frame.pixel(0, 0)), 0); // nothing drawn there
        // The hat (listed first) lies on top of the body where both are opaque.
        QCOMPARE(frame.pixel(5 + 1, 1 + 2), paletteColor(m_character, 150 + 2));
        // Where the hat is transparent, the body shows through.
        QCOMPARE(frame.pixel(5 + 3, 1 + 2), paletteColor(m_character, 20 + 0 * 10 + 4));
        // The body's own transparent corner at (4, 3) shows nothing.
        QCOMPARE(qAlpha(frame.pixel(4, 3)), 0);

        const AcsFrame &speak = c.animation(QStringLiteral("Speak"))->frames[0];
        const QImage plain = c.frameImage(speak);
        // Without an overlay, (6, 6) shows the speak frame's top image, palette index 0x64.
        QCOMPARE(plain.pixel(6, 6), paletteColor(m_character, 0x64));
        // Mouth wide open replaces the top image and is drawn at its own offset.
        const QImage open = c.frameImage(speak, int(AcsMouth::WideOpen1));
        // With WideOpen1 the pixel at (6, 6) comes from the overlay's own image instead, while (9,
        // 7) still shows index 0x64.
        QCOMPARE(open.pixel(6, 6), paletteColor(m_character, 20 + 3 * 10 + 2));
        QCOMPARE(open.pixel(9, 7), paletteColor(m_character, 0x64));
        // Mouth narrow is drawn on top without replacing anything.
        const QImage narrow = c.frameImage(speak, int(AcsMouth::Narrow));
        QCOMPARE(narrow.pixel(0, 0), paletteColor(m_character, 0x64));
        QCOMPARE(narrow.pixel(6, 6), paletteColor(m_character, 0x64));
    }

    void returnsSoundsAsStored()
    {
        const AcsCharacter c(m_file, fileName);
        QCOMPARE(c.soundCount(), 2);
        // Sound 0 must equal the bytes written for it, so sounds are handed back unconverted.
        // Out-of-range indices 2 and -1 give empty arrays rather than exceptions.
        QCOMPARE(c.sound(0), m_character.sounds[0]);
        QVERIFY(c.sound(1).startsWith("RIFF"));
        QVERIFY(c.sound(2).isEmpty());
        QVERIFY(c.sound(-1).isEmpty());
    }

    void opensFromDisk()
    {
        // QTemporaryDir removes the directory and the written file when it goes out of scope at
        // the end of the test.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wizard.acs"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_file);
        f.close();
        // open reads the file from its path. The second call asks for a file that was never
        // written and must throw AcsFormatError, with a message naming only "missing.acs".
        const auto c = AcsCharacter::open(path);
        QCOMPARE(c->info().name(), QStringLiteral("Wizard"));
        try {
            AcsCharacter::open(dir.filePath(QStringLiteral("missing.acs")));
            QFAIL("a missing file was opened");
        } catch (const AcsFormatError &e) {
            QVERIFY2(
                e.message().startsWith(QLatin1String("The character file \"missing.acs\" cannot be opened")),
                qPrintable(e.message()));
        }
    }

    void refusesOtherKinds_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // 64 zero bytes follow each signature, so that a head is never refused merely for being
        // short. For GREET.ACA the head is all zeros, and the kind can only come from the name.
        const QByteArray rest(64, '\0');
        QTest::newRow("web-delivery character")
            << QByteArray("\xC4\xAB\xCD\xAB", 4) + rest << QStringLiteral("genie.acf")
            << int(AcsFileKind::WebCharacter)
            << QStringLiteral("\"genie.acf\" is a web-delivery character (.acf)");
        QTest::newRow("older web-delivery character")
            << QByteArray("\xC2\xAB\xCD\xAB", 4) + rest << QStringLiteral("old.acs")
            << int(AcsFileKind::WebCharacter) << QStringLiteral("(.acf)");
        QTest::newRow("animation of a web-delivery character by its version")
            << QByteArray("\x01\x00\x02\x00", 4) + rest << QStringLiteral("show.bin")
            << int(AcsFileKind::WebAnimation) << QStringLiteral("\"show.bin\" is one animation (.aca)");
        QTest::newRow("animation of a web-delivery character by its name")
            << rest << QStringLiteral("/x/GREET.ACA") << int(AcsFileKind::WebAnimation)
            << QStringLiteral("(.aca)");
        QTest::newRow("version 1.5 character")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + rest << QStringLiteral("merlin15.acs")
            << int(AcsFileKind::Character15) << QStringLiteral("is a version 1.5 character");
        // The same signature bytes in reverse order must not be recognised as any kind.
        QTest::newRow("byte-swapped signature is not a character")
            << QByteArray("\xAB\xCD\xAB\xC3", 4) + rest << QStringLiteral("x.acs")
            << int(AcsFileKind::Unknown) << QStringLiteral("is not a character file");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("e.acs") << int(AcsFileKind::Unknown)
                                    << QStringLiteral("is not a character file");
    }
    void refusesOtherKinds()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // detect is checked on its own as well as through the constructor. A wrong classification
        // and a wrong thrown message therefore fail separately.
        QCOMPARE(int(AcsFileKind::detect(head, name)), kind);
        try {
            AcsCharacter c(head, name);
            QFAIL("a file of another kind was read");
        } catch (const AcsFormatError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Damage that leaves nothing to play is refused with a message naming the file and the part.
    void refusesDamagedFiles_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("shorter than the header")
            << Damage([](QByteArray &file, const Layout &) { file.truncate(20); })
            << QStringLiteral("is 20 bytes, shorter than its header");
        QTest::newRow("cut in half") << Damage([](QByteArray &file, const Layout &) {
            file.truncate(file.size() / 2);
        }) << QStringLiteral("lies past the end of the file");
        // The expected message shows that the header word at byte 4 gives where the character
        // information lies. 4000000 is far past the end of the file.
        QTest::newRow("character information past the end")
            << Damage([](QByteArray &file, const Layout &) { putU32(file, 4, 4000000); })
            << QStringLiteral("the character information (byte 4000000");
        // 0xFFFFFFFF in the header word at byte 16 gives the animation list a huge size. The
        // reader must refuse it by naming the list, rather than wrapping around when adding it to
        // the list's position.
        QTest::newRow("animation list of huge size")
            << Damage([](QByteArray &file, const Layout &) { putU32(file, 16, 0xFFFFFFFF); })
            << QStringLiteral("the animation list (byte");
        QTest::newRow("animation count too large")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.animationList, 0x10000000); })
            << QStringLiteral("the animation list at byte");
        QTest::newRow("image count too large")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.imageList, 0xFFFFFFFF); })
            << QStringLiteral("the image list at byte");
        QTest::newRow("sound count too large")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.soundList, 1000); })
            << QStringLiteral("the sound list at byte");
        QTest::newRow("more than 256 colours")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.paletteCount, 300); })
            << QStringLiteral("counts 300 colours");
        QTest::newRow("animation name longer than its list") << Damage([](QByteArray &file, const Layout &l) {
            // The four bytes after the animation count hold the first name's length. 0x7FFFFFFF
            // reaches far past the list.
            putU32(file, l.animationList + 4, 0x7FFFFFFF);
        }) << QStringLiteral("an animation name at byte");
        QTest::newRow("every animation damaged") << Damage([](QByteArray &file, const Layout &l) {
            // Each of the five animations gets frame count 0xFFFF, so every one fails alone. With
            // nothing left to play the whole file is refused and the message counts 5, unlike the
            // single bad animation in keepsWhatDamageSpares, which is only left out.
            for (qsizetype at : l.animationFrameCounts)
                putU16(file, at, 0xFFFF);
        }) << QStringLiteral("none of its 5 animations can be read");
        QTest::newRow("character of zero width") << Damage([](QByteArray &file, const Layout &l) {
            // The message shows the width changed while the height stays 20, so this offset inside
            // the character information is the width. Both 0 and 60000 must be refused.
            putU16(file, l.characterInfo + 4 + 8 + 16, 0);
        }) << QStringLiteral("its character is 0×20 pixels");
        QTest::newRow("character of huge size") << Damage([](QByteArray &file, const Layout &l) {
            putU16(file, l.characterInfo + 4 + 8 + 16, 60000);
        }) << QStringLiteral("its character is 60000×20 pixels");
        QTest::newRow("palette count past its block") << Damage([](QByteArray &file, const Layout &l) {
            // The word at byte 8 is set so that the block starting at characterInfo ends 100 bytes
            // after the palette count. That is too short for the colours it counts.
            putU32(file, 8, quint32(l.paletteCount - l.characterInfo + 100));
        }) << QStringLiteral("the colour table at byte");
    }
    void refusesDamagedFiles()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, message);
        // The damage goes to a copy so that m_file stays as built. The layout offsets still match
        // the copy because damage changes bytes in place.
        QByteArray file = m_file;
        damage(file, m_layout);
        try {
            AcsCharacter c(file, fileName);
            QFAIL("a damaged file was read");
        } catch (const AcsFormatError &e) {
            // Every refusal starts with the same fixed prefix naming the file. The row's detail is
            // only required to appear somewhere after it.
            QVERIFY2(e.message().startsWith(QLatin1String("The character file \"wizard.acs\" is damaged: ")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Damage confined to a part costs only that part; the rest of the character still works.
    void keepsWhatDamageSpares_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("warning");
        QTest::newRow("one animation's frame count too large")
            << Damage(
                   [](QByteArray &file, const Layout &l) { putU16(file, l.animationFrameCounts[1], 0x8000); })
            << QStringLiteral("left out the animation \"Read\": the frame list at byte");
        QTest::newRow("image block past the end")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.imageList + 4, 0x7FFFFFF0); })
            << QStringLiteral("left out image 0: image 0 (byte");
        QTest::newRow("image pixel size past its block") << Damage([](QByteArray &file, const Layout &l) {
            // The expected message shows that the four bytes just before image 1's pixels give
            // their size. 0x00FFFFFF reaches past the image's block.
            putU32(file, l.imagePixels[1] - 4, 0x00FFFFFF);
        }) << QStringLiteral("left out image 1: an image's pixels");
        QTest::newRow("sound past the end") << Damage([](QByteArray &file, const Layout &l) {
            putU32(file, l.soundList + 4 + 12, quint32(file.size()));
        }) << QStringLiteral("left out sound 1: sound 1 (byte");
        QTest::newRow("tray icon larger than the file")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.trayIconFlag + 1, 0x7FFFFFFF); })
            << QStringLiteral("left out the states after the first 0");
        QTest::newRow("names block past the end") << Damage([](QByteArray &file, const Layout &l) {
            // The names block is made to start 2 bytes before the end, so the localized names are
            // lost but the rest of the character is kept.
            putU32(file, l.characterInfo + 4, quint32(file.size() - 2));
        }) << QStringLiteral("left out some of the character's names");
        QTest::newRow("region counting too many rectangles") << Damage([](QByteArray &file, const Layout &l) {
            // Only image 0's region is lost; its pixels, and images 1 and 2, stay usable.
            putU32(file, l.imageRegions[0] + 8 + 8, 0x10000000);
        }) << QStringLiteral("left out the region of image 0");
        QTest::newRow("uncompressed image shorter than its rows")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.imagePixels[0] - 4, 4); })
            << QStringLiteral("image 0 has 4 bytes of pixels");
        QTest::newRow("region said to be 16 MB (found by fuzzing: expanded anew for every frame)")
            << Damage(
                   [](QByteArray &file, const Layout &l) { putU32(file, l.imageRegions[0] + 4, 16777152); })
            << QStringLiteral("said to be 16777152 bytes");
        QTest::newRow("image larger than any character")
            << Damage([](QByteArray &file, const Layout &l) { putU16(file, l.images[0] + 1, 5000); })
            << QStringLiteral("left out image 0 of 5000×6 pixels");
        QTest::newRow("region larger than its compressed bytes can expand to")
            << Damage([](QByteArray &file, const Layout &l) { putU32(file, l.imageRegions[1] + 4, 900000); })
            << QStringLiteral("compressed bytes cannot expand to 900000");
    }
    void keepsWhatDamageSpares()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, warning);
        QByteArray file = m_file;
        damage(file, m_layout);
        const AcsCharacter c(file, fileName);
        // touchEverything runs first so that damage found only on demand, in pixels or regions,
        // has reached warnings() before they are checked.
        touchEverything(c);
        QVERIFY(!c.animationNames().isEmpty());
        const QStringList warnings = c.warnings();
        QVERIFY2(!warnings.isEmpty(), "the damage went unnoticed");
        // The warnings are joined so that the expected text may sit in any one of them.
        QVERIFY2(warnings.join(QLatin1Char('\n')).contains(warning),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void dropsReferencesOutsideTheFile()
    {
        // The damage is made to a copy, so the shared sample stays intact for other code in this
        // test.
        Character broken = m_character;
        Frame &frame = broken.animations[3].frames[1];
        // Four references the sample cannot satisfy: a branch to frame 77, exit frame 40, sound 9
        // and image 123456.
        frame.branches.append({77, 10});
        frame.exitFrame = 40;
        broken.animations[3].frames[0].sound = 9;
        broken.animations[3].frames[0].images.append({123456, 0, 0});
        const AcsCharacter c(build(broken), fileName);
        const AcsAnimation *idle = c.animation(QStringLiteral("Idle"));
        // The added branch is dropped, so the sample's two branches remain. The bad exit frame and
        // the bad sound both become -1, the "none" value.
        QCOMPARE(idle->frames[1].branches.size(), 2);
        QCOMPARE(idle->frames[1].exitFrame, -1);
        QCOMPARE(idle->frames[0].sound, -1);
        QVERIFY(!c.frameImage(idle->frames[0]).isNull()); // the missing image is skipped
        QCOMPARE(c.warnings().size(), 3);
    }

    // Every prefix of the file and a byte of garbage at every offset give a character or an
    // AcsFormatError, never a crash or a hang.
    void survivesTruncationAndCorruption()
    {
        // Lengths advance by 3 to keep the run short while still moving the cut through every
        // part. first(length) covers length 0 and the whole file.
        for (qsizetype length = 0; length <= m_file.size(); length += 3) {
            try {
                const AcsCharacter c(m_file.first(length), fileName);
                touchEverything(c);
            } catch (const AcsFormatError &) {
            }
        }
        for (qsizetype at = 0; at < m_file.size(); ++at) {
            // Three values at every offset: all bits set, only the top bit set, and zero. These
            // are extremes for sizes, counts, flags and signed fields.
            for (char garbage : {'\xFF', '\x80', '\x00'}) {
                QByteArray file = m_file;
                file[at] = garbage;
                try {
                    const AcsCharacter c(file, fileName);
                    touchEverything(c);
                } catch (const AcsFormatError &) {
                }
            }
        }
    }

    void boundsTheImageCache()
    {
        AcsCharacter c(m_file, fileName);
        c.setImageCacheLimit(1); // nothing fits: every image is decoded anew, still correct
        // Two calls decode the same image separately, and the results must be equal.
        QCOMPARE(c.image(1), c.image(1));
        QCOMPARE(c.image(0).size(), QSize(10, 6));
    }

private:
    // The sample description the file is built from, and the source of every expected value.
    Character m_character;
    // Byte offsets of the built file's parts, filled by build in init.
    Layout m_layout;
    // The bytes of the built sample, read again by most tests.
    QByteArray m_file;
};

// Creates a QCoreApplication without a GUI, which is enough for QImage and QRegion here.
QTEST_GUILESS_MAIN(TestAcsCharacter)
#include "tst_acscharacter.moc"
