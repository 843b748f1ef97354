// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/acs/AcsCharacter.h"

#include "speech/agent/formats/acs/AcsBitmap.h"
#include "speech/agent/formats/acs/AcsCompression.h"
#include "speech/agent/formats/acs/AcsError.h"
#include "speech/agent/formats/acs/AcsFileKind.h"
#include "speech/agent/formats/acs/AcsLog.h"

#include "common/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcAcs, "lexora.agent.acs")

namespace {

// The signature (4 bytes) plus four 8-byte locators: character information, animations, images,
// sounds.
constexpr qsizetype headerSize = 36;
// Smallest encodings, used to check counts before reading the items they count.
constexpr qsizetype minListEntry = 12; // locator + checksum; also name + locator of an animation
// An empty name is only its 4-byte count (no NUL follows), then an 8-byte locator.
constexpr qsizetype minAnimationEntry = 4 + 8;
// Image count, sound, duration and exit frame (2 bytes each), then the branch and overlay counts
// (1 byte each).
constexpr qsizetype minFrame = 2 + 2 + 2 + 2 + 1 + 1;
// A u32 image index and two i16 offsets.
constexpr qsizetype frameImageSize = 4 + 2 + 2;
constexpr qsizetype branchSize = 4;
constexpr qsizetype minOverlay = 12;
// An empty name (4 bytes) and a u16 animation count.
constexpr qsizetype minState = 4 + 2;
// A u16 language id and three string counts of 4 bytes.
constexpr qsizetype minLocalized = 2 + 3 * 4;
// Keeps a hostile file from growing the warning list without bound.
constexpr qsizetype maxWarnings = 200;
constexpr quint16 englishPrimaryLanguage = 0x09;

// After a failed read bytes() is empty and an invalid QColor is returned; the reader keeps the
// problem for the caller.
QColor colorRef(AcsByteReader &r, const char *what)
{
    // Balloon colours are stored as a COLORREF: red, green, blue, then a zero byte.
    const QByteArrayView b = r.bytes(4, what);
    if (b.size() != 4)
        return {};
    return QColor(uchar(b[0]), uchar(b[1]), uchar(b[2]));
}

// field selects which string to take. A non-empty entry whose language is English is preferred,
// then any non-empty entry in file order, else an empty string.
QString localizedText(const QList<AcsLocalizedInfo> &localized, QString AcsLocalizedInfo::*field)
{
    // Only the low 10 bits (the primary language) are compared, so 0x0409 and 0x0809 both match
    // 0x09.
    for (const AcsLocalizedInfo &l : localized)
        if ((l.languageId & 0x3FF) == englishPrimaryLanguage && !(l.*field).isEmpty())
            return l.*field;
    for (const AcsLocalizedInfo &l : localized)
        if (!(l.*field).isEmpty())
            return l.*field;
    return {};
}

} // namespace

QString AcsCharacterInfo::name() const
{
    return localizedText(localized, &AcsLocalizedInfo::name);
}

QString AcsCharacterInfo::description() const
{
    return localizedText(localized, &AcsLocalizedInfo::description);
}

std::unique_ptr<AcsCharacter> AcsCharacter::open(const QString &path)
{
    // Only the file name, not the full path, goes into messages.
    const QString name = QFileInfo(path).fileName();
    QFile file;
    QString reason;
    // Opened as a regular file only (a FIFO would wait for ever); the size is checked below.
    if (!SafeFile::openForReading(file, path, std::numeric_limits<qint64>::max(), &reason))
        throw AcsFormatError(
            QStringLiteral("The character file \"%1\" cannot be opened: %2").arg(name, reason));
    // The size is checked before any bytes are read, so an oversized file is refused without
    // loading it.
    if (file.size() > maxFileSize)
        throw AcsFormatError(QStringLiteral("The character file \"%1\" is %2 MB, too large to be a character")
                                 .arg(name)
                                 .arg(file.size() / (qint64(1024) * 1024)));
    // peek() does not consume bytes, so readBounded below still reads the file from its start.
    const QByteArray head = file.peek(AcsFileKind::headSize);
    const AcsFileKind::Kind kind = AcsFileKind::detect(head, path);
    if (kind != AcsFileKind::Character2)
        throw AcsFormatError(AcsFileKind::refusal(kind, path));
    QByteArray data;
    // The bound is applied again here because the file's size can change after the check above.
    if (!SafeFile::readBounded(file, maxFileSize, &data, &reason))
        throw AcsFormatError(
            QStringLiteral("The character file \"%1\" cannot be read: %2").arg(name, reason));
    return std::make_unique<AcsCharacter>(data, path);
}

AcsCharacter::AcsCharacter(const QByteArray &data, const QString &path) : m_data(data), m_path(path)
{
    // The constructor can be given data directly, so the kind is checked again on at most the
    // first 8 bytes.
    const AcsFileKind::Kind kind =
        AcsFileKind::detect(QByteArrayView(m_data).first(qMin<qsizetype>(m_data.size(), 8)), path);
    if (kind != AcsFileKind::Character2)
        throw AcsFormatError(AcsFileKind::refusal(kind, path));
    parse();
}

// Always throws, so no statement after a call to it runs.
void AcsCharacter::damaged(const QString &problem) const
{
    throw AcsFormatError(QStringLiteral("The character file \"%1\" is damaged: %2")
                             .arg(QFileInfo(m_path).fileName(), problem));
}

void AcsCharacter::warn(const QString &text) const
{
    // Past the cap, warnings are neither stored nor logged.
    if (m_warnings.size() >= maxWarnings)
        return;
    m_warnings.append(text);
    qCInfo(lcAcs).noquote() << QFileInfo(m_path).fileName() << text;
}

void AcsCharacter::parse()
{
    // The file must be at least 36 bytes before its header is read.
    if (m_data.size() < headerSize)
        damaged(QStringLiteral("it is %1 bytes, shorter than its header").arg(m_data.size()));
    // The reader covers exactly the 36 header bytes, and the size was checked above, so these
    // reads cannot fail.
    AcsByteReader header(QByteArrayView(m_data).first(headerSize));
    header.skip(4, "the signature");
    const AcsLocator characterAt = header.locator("the header");
    const AcsLocator animationsAt = header.locator("the header");
    const AcsLocator imagesAt = header.locator("the header");
    const AcsLocator soundsAt = header.locator("the header");

    AcsByteReader info =
        AcsByteReader::section(m_data, characterAt, QStringLiteral("the character information"));
    // Damage in the fixed part of the information throws from inside, ending the load.
    parseCharacterInfo(info);

    // Damage in the image list throws, while the sound list is read only when its locator is
    // non-zero.
    readLocatorList(imagesAt, "the image list", m_images);
    // Characters without sounds may give no sound list at all.
    if (soundsAt.offset != 0 || soundsAt.size != 0)
        readLocatorList(soundsAt, "the sound list", m_sounds);

    AcsByteReader list = AcsByteReader::section(m_data, animationsAt, QStringLiteral("the animation list"));
    // The count is checked against 12 bytes per entry before reserve(), so a huge count from the
    // file neither allocates nor loops.
    const quint32 count =
        list.checkedCount(list.u32("the animation list"), minAnimationEntry, "the animation list");
    QList<std::pair<QString, AcsLocator>> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count && list.ok(); ++i) {
        const QString name = list.string("an animation name");
        entries.append({name, list.locator("an animation locator")});
    }
    if (!list.ok())
        damaged(list.problem());

    QString firstProblem;
    // Each animation has its own reader, so a damaged one is left out without stopping the others.
    for (const auto &[name, at] : entries) {
        AcsAnimation animation;
        // When the block lies outside the file, the reader is already failed and parseAnimation
        // returns false with that problem.
        AcsByteReader r =
            AcsByteReader::section(m_data, at, QStringLiteral("the animation \"%1\"").arg(name));
        if (!parseAnimation(r, animation)) {
            const QString problem = r.problem();
            if (firstProblem.isEmpty())
                firstProblem = problem;
            warn(QStringLiteral("left out the animation \"%1\": %2").arg(name, problem));
            continue;
        }
        // The list's spelling is the one users see in the character's documentation.
        animation.name = name;
        // Keys are lower-cased, so names differing only in case collide; the first one in the list
        // is kept.
        const QString key = name.toLower();
        if (m_animationByName.contains(key)) {
            warn(QStringLiteral("left out a second animation named \"%1\"").arg(name));
            continue;
        }
        // The index is taken before append, so it is the new element's position.
        m_animationByName.insert(key, int(m_animations.size()));
        m_animations.append(std::move(animation));
    }
    if (m_animations.isEmpty()) {
        // damaged() does not return, so the second message is reached only when entries existed
        // but none could be read.
        if (entries.isEmpty())
            damaged(QStringLiteral("it has no animations"));
        damaged(QStringLiteral("none of its %1 animations can be read (%2)")
                    .arg(entries.size())
                    .arg(firstProblem));
    }
    // Runs after every animation and the sound list are read, because it checks frame indices and
    // soundCount().
    checkReferences();
}

void AcsCharacter::readLocatorList(AcsLocator locator, const char *what, QList<AcsLocator> &into)
{
    AcsByteReader r = AcsByteReader::section(m_data, locator, QLatin1String(what));
    // Each entry is a locator (8 bytes) plus a 4-byte checksum.
    const quint32 count = r.checkedCount(r.u32(what), minListEntry, what);
    into.reserve(count);
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        into.append(r.locator(what));
        r.skip(4, what); // checksum; how it is computed is not known, so it is not checked
    }
    if (!r.ok())
        damaged(r.problem());
}

// Fields are read in file order. The voice and balloon blocks exist only when their flags are set,
// so reading them for a character without those flags would shift every later field.
void AcsCharacter::parseCharacterInfo(AcsByteReader &r)
{
    AcsCharacterInfo &info = m_info;
    info.minorVersion = r.u16("the version");
    info.majorVersion = r.u16("the version");
    const AcsLocator localizedAt = r.locator("the names locator");
    info.guid = r.guid("the character id");
    info.width = r.u16("the character width");
    info.height = r.u16("the character height");
    // A single byte, so the index is always 0..255 and always selects a pixel value.
    info.transparentIndex = r.u8("the transparent colour");
    info.flags = r.u32("the character flags");
    info.animationSetMajor = r.u16("the animation set version");
    info.animationSetMinor = r.u16("the animation set version");

    info.hasVoice = info.flags & AcsFlags::VoiceEnabled;
    if (info.hasVoice) {
        AcsVoiceInfo &v = info.voice;
        v.engineId = r.guid("the voice");
        v.modeId = r.guid("the voice");
        v.speed = r.u32("the voice speed");
        v.pitch = r.u16("the voice pitch");
        // A non-zero byte means the language, dialect, gender, age and style follow.
        v.hasExtraData = r.u8("the voice") != 0;
        if (v.hasExtraData) {
            v.languageId = r.u16("the voice language");
            v.dialect = r.string("the voice dialect");
            v.gender = r.u16("the voice gender");
            v.age = r.u16("the voice age");
            v.style = r.string("the voice style");
        }
    }
    info.hasBalloon = info.flags & AcsFlags::BalloonEnabled;
    if (info.hasBalloon) {
        AcsBalloonInfo &b = info.balloon;
        b.lines = r.u8("the balloon");
        b.charsPerLine = r.u8("the balloon");
        b.foreground = colorRef(r, "the balloon colours");
        b.background = colorRef(r, "the balloon colours");
        b.border = colorRef(r, "the balloon colours");
        b.fontName = r.string("the balloon font");
        b.fontHeight = r.i32("the balloon font");
        b.fontWeight = r.i32("the balloon font");
        b.italic = r.u8("the balloon font") != 0;
        b.unknown = r.u8("the balloon font");
    }

    const quint32 colours = r.u32("the colour table");
    if (r.ok() && colours > 256)
        r.fail(QStringLiteral("its colour table counts %1 colours, where at most 256 are possible")
                   .arg(colours));
    const QByteArrayView table =
        r.bytes(qsizetype(r.checkedCount(colours, 4, "the colour table")) * 4, "the colour table");
    if (!r.ok())
        damaged(r.problem());
    // The size is checked after all reads so that a read failure is reported first; the bound
    // matches the one AcsBitmap decodes.
    if (info.width == 0 || info.height == 0 || info.width > AcsBitmap::maxSide ||
        info.height > AcsBitmap::maxSide)
        damaged(QStringLiteral("its character is %1×%2 pixels").arg(info.width).arg(info.height));
    // The palette always has 256 entries; indices past the file's table stay black.
    info.palette.fill(qRgb(0, 0, 0), 256);
    for (qsizetype i = 0; i < table.size() / 4; ++i)
        info.palette[i] = qRgb(uchar(table[4 * i + 2]), uchar(table[4 * i + 1]), uchar(table[4 * i]));

    parseLocalizedInfo(localizedAt);

    // The tray icon and the states come last; when they are damaged the character still plays.
    if (r.u8("the tray icon flag") != 0) {
        // Both sizes come from the file; bytes() checks each against the rest of the block.
        const QByteArrayView mask = r.bytes(r.u32("the tray icon mask"), "the tray icon mask");
        const QByteArrayView color = r.bytes(r.u32("the tray icon"), "the tray icon");
        if (r.ok()) {
            info.trayIcon = AcsBitmap::trayIcon(mask, color);
            if (info.trayIcon.isNull())
                warn(QStringLiteral("left out the tray icon, which cannot be decoded"));
        }
    }
    // The u16 count is checked against 6 bytes per state before the loop.
    const quint32 states = r.checkedCount(r.u16("the state list"), minState, "the state list");
    for (quint32 i = 0; i < states && r.ok(); ++i) {
        AcsState state;
        state.name = r.string("a state name");
        // Each animation name takes at least its 4-byte count.
        const quint32 n = r.checkedCount(r.u16("a state"), 4, "a state");
        for (quint32 k = 0; k < n && r.ok(); ++k)
            state.animations.append(r.string("an animation of a state"));
        // A state is kept only when it was read whole; a partly read one is dropped.
        if (r.ok())
            info.states.append(state);
    }
    if (!r.ok()) {
        // The message gives how many states were kept before the failure.
        warn(QStringLiteral("left out the states after the first %1: %2")
                 .arg(info.states.size())
                 .arg(r.problem()));
    }
}

void AcsCharacter::parseLocalizedInfo(AcsLocator locator)
{
    // A zero locator means the file gives no names, and that is not a fault.
    if (locator.offset == 0 && locator.size == 0)
        return;
    AcsByteReader r = AcsByteReader::section(m_data, locator, QStringLiteral("the character names"));
    const quint32 count = r.checkedCount(r.u16("the character names"), minLocalized, "the character names");
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        AcsLocalizedInfo l;
        l.languageId = r.u16("a name language");
        l.name = r.string("a character name");
        l.description = r.string("a character description");
        l.extraData = r.string("a character's extra data");
        // An entry is appended only when all four of its fields were read.
        if (r.ok())
            m_info.localized.append(l);
    }
    if (!r.ok())
        warn(QStringLiteral("left out some of the character's names: %1").arg(r.problem()));
}

// Reads the block in order and reports success through the reader. The caller discards the
// animation on failure, so partly read frames never reach the character.
bool AcsCharacter::parseAnimation(AcsByteReader &r, AcsAnimation &animation) const
{
    animation.name = r.string("the animation name");
    animation.rawTransition = r.u8("the transition type");
    // Values 0..2 map to the enum; any other value plays as None, and the raw byte is kept in
    // rawTransition.
    animation.transition =
        animation.rawTransition <= 2 ? AcsTransition(animation.rawTransition) : AcsTransition::None;
    animation.returnAnimation = r.string("the return animation");
    // The count is checked against the 10-byte frame minimum before reserve().
    const quint32 frames = r.checkedCount(r.u16("the frame count"), minFrame, "the frame list");
    animation.frames.reserve(frames);
    for (quint32 f = 0; f < frames && r.ok(); ++f) {
        AcsFrame frame;
        const quint32 images = r.checkedCount(r.u16("a frame"), frameImageSize, "the images of a frame");
        frame.images.reserve(images);
        for (quint32 i = 0; i < images && r.ok(); ++i) {
            AcsFrameImage image;
            image.image = r.u32("a frame image");
            image.x = r.i16("a frame image");
            image.y = r.i16("a frame image");
            frame.images.append(image);
        }
        const qint16 sound = r.i16("a frame's sound");
        // Any negative value becomes -1. Values past the sound list are repaired later, in
        // checkReferences.
        frame.sound = sound < 0 ? -1 : sound;
        // The stored value counts units of 10 ms, so 25 becomes 250 ms.
        frame.durationMs = int(r.u16("a frame's duration")) * 10;
        // Kept as stored here; checkReferences clamps it to -1 or an existing frame.
        frame.exitFrame = r.i16("a frame's exit branch");
        const quint32 branches =
            r.checkedCount(r.u8("a frame's branches"), branchSize, "the branches of a frame");
        for (quint32 i = 0; i < branches && r.ok(); ++i) {
            AcsBranch branch;
            branch.frame = r.u16("a branch");
            branch.probability = r.u16("a branch");
            frame.branches.append(branch);
        }
        const quint32 overlays =
            r.checkedCount(r.u8("a frame's overlays"), minOverlay, "the overlays of a frame");
        for (quint32 i = 0; i < overlays && r.ok(); ++i) {
            AcsOverlay o;
            o.type = r.u8("an overlay");
            o.replacesTopImage = r.u8("an overlay") != 0;
            o.image = r.u16("an overlay");
            o.unknown = r.u8("an overlay");
            // The flag comes before the coordinates, but the region bytes follow the size fields.
            const bool hasRegion = r.u8("an overlay") != 0;
            o.x = r.i16("an overlay");
            o.y = r.i16("an overlay");
            o.width = r.u16("an overlay");
            o.height = r.u16("an overlay");
            if (hasRegion)
                o.region = r.bytes(r.u32("an overlay's region"), "an overlay's region").toByteArray();
            frame.overlays.append(o);
        }
        animation.frames.append(std::move(frame));
    }
    return r.ok();
}

// References are repaired rather than refused, so one bad frame does not cost its animation.
void AcsCharacter::checkReferences()
{
    for (AcsAnimation &animation : m_animations) {
        const int frameCount = int(animation.frames.size());
        for (int f = 0; f < frameCount; ++f) {
            AcsFrame &frame = animation.frames[f];
            const auto where = [&] {
                return QStringLiteral("frame %1 of \"%2\"").arg(f).arg(animation.name);
            };
            // Example: with 5 frames, exit frame 7 is warned about and becomes -1, meaning no
            // exit. Values below -1 are reset to -1 without a warning.
            if (frame.exitFrame >= frameCount) {
                warn(QStringLiteral("%1 exits to frame %2, which does not exist")
                         .arg(where())
                         .arg(frame.exitFrame));
                frame.exitFrame = -1;
            } else if (frame.exitFrame < -1) {
                frame.exitFrame = -1;
            }
            // branch.frame is unsigned, so only the upper bound needs checking.
            const auto badBranch = [&](const AcsBranch &b) { return b.frame >= frameCount; };
            if (std::any_of(frame.branches.cbegin(), frame.branches.cend(), badBranch)) {
                warn(QStringLiteral("%1 branches to a frame that does not exist").arg(where()));
                frame.branches.removeIf(badBranch);
            }
            // A sound of -1 is never >= soundCount(), so "none" passes through unchanged.
            if (frame.sound >= soundCount()) {
                warn(QStringLiteral("%1 plays sound %2, which does not exist").arg(where()).arg(frame.sound));
                frame.sound = -1;
            }
        }
    }
}

QStringList AcsCharacter::animationNames() const
{
    QStringList names;
    names.reserve(m_animations.size());
    for (const AcsAnimation &a : m_animations)
        names.append(a.name);
    return names;
}

const AcsAnimation *AcsCharacter::animation(const QString &name) const
{
    // The name is lower-cased the same way the keys were at parse time.
    const auto it = m_animationByName.constFind(name.toLower());
    return it == m_animationByName.cend() ? nullptr : &m_animations[*it];
}
