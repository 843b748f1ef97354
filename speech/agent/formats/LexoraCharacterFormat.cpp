// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/LexoraCharacterFormat.h"

#include "common/LexoraError.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

// Every file of this kind starts with these bytes: recognises() compares a file's first bytes with
// them, and toBytes() writes them first.
const QByteArray LexoraCharacterFormat::signature = QByteArrayLiteral("\x89LXCHR\r\n");

namespace {

using namespace LexoraCharacterFormat;

// Uses the "LexoraCharacterFormat" context, the same one save() uses, so this file's messages
// share one set of translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("LexoraCharacterFormat", text);
}

// The CRC-16 that the header keeps for the directory and each directory entry keeps for its bytes;
// reading and writing both call this one function, so they compute it the same way.
quint16 checksum(const QByteArray &bytes)
{
    return qChecksum(QByteArrayView(bytes), Qt::ChecksumIso3309);
}

// 8 signature bytes plus three u16 fields (version at 8, count at 10, checksum at 12) make 14,
// where the directory starts.
constexpr int headerSize = 14; // signature, version, count, directory checksum
// Limits past which a file counts as damaged, checked in readMouths and readAnimations; each frame
// lasts from 10 ms to a minute.
constexpr int maxAnimations = 256;
constexpr int maxFrames = 2000;
constexpr int maxMouths = 8;
constexpr int minDurationMs = 10;
constexpr int maxDurationMs = 60000;

// Whole pictures, decoded when the file is read, with a mouth picture drawn on top while speaking.
class PictureArtwork : public CharacterArtwork
{
public:
    // Indexed by CharacterFrame::image; the parser adds each distinct picture once, so frames that
    // name the same picture share one image.
    QVector<QImage> images;
    // Indexed by the mouth argument of picture(); there are at most maxMouths, each no larger than
    // the character.
    QVector<QImage> mouths;

    // A frame without a mouth position, or a mouth index outside mouths, gives the frame's whole
    // picture; an image index outside images gives a null image through value(). Otherwise it
    // draws the mouth over a copy at frame.mouth and caches the result.
    QImage picture(const CharacterFrame &frame, int mouth) const override
    {
        const QImage base = images.value(frame.image);
        if (!frame.hasMouth || mouth < 0 || mouth >= mouths.size())
            return base;
        // Packs the image index into the top 32 bits, the mouth into bits 24 to 31, and x and y
        // into 12 bits each; a picture's sides are at most maxSide, so its positions fit. Image 3,
        // mouth 2 at (10, 20) gives 3<<32 | 2<<24 | 10<<12 | 20.
        const quint64 key = (quint64(quint32(frame.image)) << 32) | (quint64(quint8(mouth)) << 24) |
                            (quint64(quint16(frame.mouth.x()) & 0xFFF) << 12) |
                            (quint64(frame.mouth.y()) & 0xFFF);
        if (const QImage *cached = m_composed.object(key))
            return *cached;
        // QImage copies on write, so painting detaches this copy and leaves the shared picture in
        // images untouched.
        QImage composed = base;
        QPainter p(&composed);
        p.drawImage(frame.mouth, mouths.at(mouth));
        p.end();
        // QCache owns the new copy and charges its byte size, so composed pictures beyond the
        // cache's limit drop the least recently used; the cost is at least 1, so an empty picture
        // still counts.
        m_composed.insert(key, new QImage(composed), qMax<qsizetype>(1, composed.sizeInBytes()));
        return composed;
    }

private:
    // It is mutable because picture() is const but still fills this cache; the limit is in bytes,
    // like the cost insert() charges.
    mutable QCache<quint64, QImage> m_composed{qsizetype(8) * 1024 * 1024};
};

// Reads one file; every check that fails throws with the reason, which read() wraps in the
// "damaged" message.
class Parser
{
public:
    // Keeps a reference to data, so the array must outlive the parser; read() builds and uses the
    // parser within one expression.
    explicit Parser(const QByteArray &data) : m_data(data) {}

    // The order matters: entry() looks names up in m_entries, so the directory comes first, and
    // the artwork must exist before readMouths and readAnimations add to it. The mouth count is
    // taken only after the mouths are read. Without an "idle" key the idle animation is "Idle".
    CharacterDefinition parse()
    {
        readDirectory();
        const QJsonObject manifest = readManifest();
        CharacterDefinition def;
        auto artwork = std::make_shared<PictureArtwork>();
        m_artwork = artwork.get();
        def.artwork = artwork;
        def.name = requiredString(manifest, QStringLiteral("name"), tr("the character's name"));
        def.description = manifest.value(QStringLiteral("description")).toString();
        const int width = requiredInt(manifest, QStringLiteral("width"), minSide, maxSide);
        const int height = requiredInt(manifest, QStringLiteral("height"), minSide, maxSide);
        def.size = QSize(width, height);
        readVoice(manifest, def);
        readMouths(manifest, def);
        def.mouthShapes = int(m_artwork->mouths.size());
        readAnimations(manifest, def);
        def.idleAnimation = manifest.contains(QStringLiteral("idle"))
                                ? requiredString(manifest, QStringLiteral("idle"), tr("the idle animation"))
                                : QStringLiteral("Idle");
        // The idle animation joins the required names, so a missing idle fails with the same
        // message as a missing required animation.
        QStringList required = CharacterDefinition::requiredAnimations();
        required << def.idleAnimation;
        for (const QString &name : std::as_const(required)) {
            if (!def.animation(name))
                fail(tr("it has no animation \"%1\"").arg(name));
        }
        // The loop above has already failed if the idle animation is missing, so animation() finds
        // it here.
        if (!def.animation(def.idleAnimation)->loops())
            fail(tr("its idle animation \"%1\" does not loop").arg(def.idleAnimation));
        return def;
    }

private:
    // Where an entry's bytes lie, counted from the start of the file, and the CRC the directory
    // records for them.
    struct Entry {
        quint32 offset = 0;
        quint32 size = 0;
        quint16 checksum = 0;
    };

    // Every failed check throws through here; read() catches the error and wraps its message.
    [[noreturn]] static void fail(const QString &why) { throw LexoraError(why); }

    // Reads a big-endian T at byte offset at and fails with "it ends early" if its sizeof(T) bytes
    // would run past the end, so parsing never reads outside the buffer.
    template <typename T> T number(qsizetype at) const
    {
        if (at < 0 || at + qsizetype(sizeof(T)) > m_data.size())
            fail(tr("it ends early"));
        return qFromBigEndian<T>(m_data.constData() + at);
    }

    // Each directory entry is a u8 name length, the UTF-8 name, then a u32 offset, u32 size and
    // u16 checksum, 11 bytes plus the name in all. Names must be unique, and offsets are checked
    // only after the directory's checksum matches.
    void readDirectory()
    {
        if (m_data.size() < headerSize)
            fail(tr("it ends early"));
        // Bytes 0 to 7 hold the signature, which is not checked here; recognises() is what matches
        // it.
        const int fileVersion = number<quint16>(8);
        if (fileVersion != version)
            fail(tr("it has format version %1, which this version of Lexora Reader cannot read")
                     .arg(fileVersion));
        const int count = number<quint16>(10);
        if (count < 1 || count > maxEntries)
            fail(tr("its directory lists %1 entries").arg(count));
        const quint16 dirChecksum = number<quint16>(12);
        // When the loop ends, at is just past the directory, the earliest place where entry data
        // may begin.
        qsizetype at = headerSize;
        for (int i = 0; i < count; ++i) {
            const int nameLength = number<quint8>(at);
            if (nameLength == 0)
                fail(tr("its directory has an entry without a name"));
            if (at + 1 + nameLength > m_data.size())
                fail(tr("it ends early"));
            const QByteArray rawName = m_data.mid(at + 1, nameLength);
            const QString name = QString::fromUtf8(rawName);
            at += 1 + nameLength;
            Entry entry;
            entry.offset = number<quint32>(at);
            entry.size = number<quint32>(at + 4);
            entry.checksum = number<quint16>(at + 8);
            at += 10;
            if (m_entries.contains(name))
                fail(tr("its directory lists \"%1\" twice").arg(name));
            m_entries.insert(name, entry);
        }
        // The checksum covers exactly the directory bytes, from the end of the header to the end
        // of the last entry, the same span toBytes() checksums.
        if (checksum(m_data.mid(headerSize, at - headerSize)) != dirChecksum)
            fail(tr("its directory is corrupt"));
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            // Compared as quint64 so offset plus size cannot wrap: offset 0xFFFFFFF0 with size
            // 0x20 exceeds any size instead of wrapping to 0x10. An entry may not start inside the
            // header or the directory.
            if (it->offset < quint64(at) || quint64(it->offset) + it->size > quint64(m_data.size()))
                fail(tr("\"%1\" lies outside the file; the file may have been cut short").arg(it.key()));
        }
    }

    // Returns a copy of the named entry's bytes after checking its CRC, so every read of an entry
    // repeats the check.
    QByteArray entry(const QString &name) const
    {
        const auto it = m_entries.constFind(name);
        if (it == m_entries.constEnd())
            fail(tr("it has no \"%1\"").arg(name));
        const QByteArray bytes = m_data.mid(it->offset, it->size);
        if (checksum(bytes) != it->checksum)
            fail(tr("\"%1\" is corrupt").arg(name));
        return bytes;
    }

    // The description must be a JSON object whose "format" is "lexora-character" and whose
    // "version" equals version; a missing or fractional version reads as -1 and fails.
    QJsonObject readManifest() const
    {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(entry(manifestName), &error);
        if (error.error != QJsonParseError::NoError)
            fail(tr("its description is not valid JSON (%1 at offset %2)")
                     .arg(error.errorString())
                     .arg(error.offset));
        if (!doc.isObject())
            fail(tr("its description is not a JSON object"));
        const QJsonObject manifest = doc.object();
        if (manifest.value(QStringLiteral("format")).toString() != QLatin1String("lexora-character"))
            fail(tr("its description is not that of a Lexora character"));
        const int manifestVersion = manifest.value(QStringLiteral("version")).toInt(-1);
        if (manifestVersion != version)
            fail(tr("its description has version %1, which this version of Lexora Reader cannot read")
                     .arg(manifest.value(QStringLiteral("version")).toVariant().toString()));
        return manifest;
    }

    // Refuses a value that is absent, not a string, only whitespace, or longer than 200 UTF-16
    // units; the string comes back untrimmed.
    static QString requiredString(const QJsonObject &o, const QString &key, const QString &what)
    {
        const QJsonValue v = o.value(key);
        if (!v.isString() || v.toString().trimmed().isEmpty())
            fail(tr("%1 (\"%2\") is missing").arg(what, key));
        if (v.toString().size() > 200)
            fail(tr("%1 (\"%2\") is too long").arg(what, key));
        return v.toString();
    }

    // Accepts only a JSON number with no fractional part, from low to high inclusive: 12.0 gives
    // 12, but 12.5 or "12" fails.
    static int requiredInt(const QJsonObject &o, const QString &key, int low, int high)
    {
        const QJsonValue v = o.value(key);
        const double d = v.toDouble(-1e300);
        if (!v.isDouble() || d != double(qint64(d)) || d < low || d > high)
            fail(tr("\"%1\" must be a whole number from %2 to %3").arg(key).arg(low).arg(high));
        return int(d);
    }

    // An absent key gives fallback, but a key that is present and wrong fails instead of falling
    // back.
    static int optionalInt(const QJsonObject &o, const QString &key, int low, int high, int fallback)
    {
        return o.contains(key) ? requiredInt(o, key, low, high) : fallback;
    }

    // Without a "voice" key, def.voice stays as it is. A voice without wordsPerMinute or pitch
    // gets 140 and 50 (allowed 80 to 450 and 0 to 100), and a missing name becomes an empty
    // string.
    void readVoice(const QJsonObject &manifest, CharacterDefinition &def) const
    {
        const QJsonValue v = manifest.value(QStringLiteral("voice"));
        if (v.isUndefined())
            return;
        if (!v.isObject())
            fail(tr("\"voice\" must be an object"));
        const QJsonObject voice = v.toObject();
        def.voice.name = voice.value(QStringLiteral("name")).toString();
        def.voice.wordsPerMinute = optionalInt(voice, QStringLiteral("wordsPerMinute"), 80, 450, 140);
        def.voice.pitch = optionalInt(voice, QStringLiteral("pitch"), 0, 100, 50);
    }

    // Decodes each named PNG entry once and caches it by name, so frames that share a picture
    // share one decode. A valid exact requires exactly that size; a valid atMost caps each side.
    QImage picture(const QString &name, const QSize &exact, const QSize &atMost)
    {
        const auto cached = m_pictures.constFind(name);
        if (cached != m_pictures.constEnd()) {
            if (exact.isValid() && cached->size() != exact)
                fail(tr("picture \"%1\" is %2 x %3 pixels, not %4 x %5")
                         .arg(name)
                         .arg(cached->width())
                         .arg(cached->height())
                         .arg(exact.width())
                         .arg(exact.height()));
            return *cached;
        }
        QByteArray bytes = entry(name);
        // QBuffer needs a non-const QByteArray, hence the local copy.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The format is forced to PNG, so a picture in any other format gives an invalid size()
        // and fails as not a PNG.
        QImageReader reader(&buffer, "png");
        // The size is known from the header; check it before decoding so that a damaged or hostile
        // header cannot make the decoder allocate a huge picture.
        const QSize size = reader.size();
        if (!size.isValid())
            fail(tr("picture \"%1\" is not a PNG picture").arg(name));
        if (exact.isValid() && size != exact)
            fail(tr("picture \"%1\" is %2 x %3 pixels, not %4 x %5")
                     .arg(name)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(exact.width())
                     .arg(exact.height()));
        if (atMost.isValid() && (size.width() > atMost.width() || size.height() > atMost.height()))
            fail(tr("picture \"%1\" is larger than the character").arg(name));
        QImage image = reader.read();
        if (image.isNull())
            fail(tr("picture \"%1\" cannot be decoded (%2)").arg(name, reader.errorString()));
        // Converted once here, so PictureArtwork paints mouths onto a premultiplied picture.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_pictures.insert(name, image);
        return image;
    }

    // Each mouth picture may be any size up to the character's, and its place in the list is its
    // mouth index. Without "mouths" the character has no mouth shapes.
    void readMouths(const QJsonObject &manifest, CharacterDefinition &def)
    {
        const QJsonValue v = manifest.value(QStringLiteral("mouths"));
        if (v.isUndefined())
            return;
        if (!v.isArray() || v.toArray().size() > maxMouths)
            fail(tr("\"mouths\" must be a list of at most %1 pictures").arg(maxMouths));
        for (const QJsonValue &m : v.toArray()) {
            if (!m.isString())
                fail(tr("\"mouths\" must be a list of at most %1 pictures").arg(maxMouths));
            m_artwork->mouths.append(picture(m.toString(), QSize(), def.size));
        }
    }

    // Names are stored in lower case, so "Show" after "show" counts as a duplicate. The first
    // frame that names an image gives it the next index in images; frame pictures must be exactly
    // the character's size.
    void readAnimations(const QJsonObject &manifest, CharacterDefinition &def)
    {
        const QJsonValue v = manifest.value(QStringLiteral("animations"));
        if (!v.isArray() || v.toArray().isEmpty() || v.toArray().size() > maxAnimations)
            fail(tr("\"animations\" must be a list of 1 to %1 animations").arg(maxAnimations));
        QHash<QString, int> imageIndex;
        for (const QJsonValue &a : v.toArray()) {
            if (!a.isObject())
                fail(tr("\"animations\" must be a list of 1 to %1 animations").arg(maxAnimations));
            const QJsonObject o = a.toObject();
            CharacterAnimation animation;
            animation.name = requiredString(o, QStringLiteral("name"), tr("an animation's name"));
            if (def.animations.contains(animation.name.toLower()))
                fail(tr("animation \"%1\" is there twice").arg(animation.name));
            const QJsonValue frames = o.value(QStringLiteral("frames"));
            if (!frames.isArray() || frames.toArray().isEmpty() || frames.toArray().size() > maxFrames)
                fail(tr("animation \"%1\" must have 1 to %2 frames").arg(animation.name).arg(maxFrames));
            for (const QJsonValue &f : frames.toArray()) {
                if (!f.isObject())
                    fail(tr("animation \"%1\" has a frame that is not an object").arg(animation.name));
                const QJsonObject fo = f.toObject();
                CharacterFrame frame;
                const QString image = requiredString(fo, QStringLiteral("image"), tr("a frame's picture"));
                if (!imageIndex.contains(image)) {
                    imageIndex.insert(image, int(m_artwork->images.size()));
                    m_artwork->images.append(picture(image, def.size, QSize()));
                }
                frame.image = imageIndex.value(image);
                frame.durationMs = requiredInt(fo, QStringLiteral("duration"), minDurationMs, maxDurationMs);
                const QJsonValue mouth = fo.value(QStringLiteral("mouth"));
                if (!mouth.isUndefined()) {
                    // toArray() on a value that is not an array gives an empty array, so xy can be
                    // built before the isArray check.
                    const QJsonArray xy = mouth.toArray();
                    if (!mouth.isArray() || xy.size() != 2 || !xy.at(0).isDouble() || !xy.at(1).isDouble())
                        fail(tr("animation \"%1\" has a mouth position that is not [x, y]")
                                 .arg(animation.name));
                    frame.mouth = QPoint(xy.at(0).toInt(), xy.at(1).toInt());
                    // The point must lie inside the picture: x from 0 to width-1, y from 0 to
                    // height-1.
                    if (!QRect(QPoint(0, 0), def.size).contains(frame.mouth))
                        fail(tr("animation \"%1\" has a mouth outside the picture").arg(animation.name));
                    frame.hasMouth = true;
                }
                animation.frames.append(frame);
            }
            // loopFrom is -1 for no loop, or an existing frame from 0 to frames-1: with 5 frames,
            // loopFrom 2 makes the last frame branch back to frame 2.
            const int loopFrom =
                optionalInt(o, QStringLiteral("loopFrom"), -1, int(animation.frames.size()) - 1, -1);
            // A loop is a certain branch from the last frame back to where it starts.
            if (loopFrom >= 0)
                animation.frames.last().branches = {CharacterBranch{loopFrom, 100}};
            def.animations.insert(animation.name.toLower(), animation);
        }
    }

    const QByteArray &m_data;
    PictureArtwork *m_artwork = nullptr;
    QHash<QString, Entry> m_entries;
    QHash<QString, QImage> m_pictures;
};

} // namespace

// Only a prefix match, so a head shorter than the signature is never recognised.
bool LexoraCharacterReader::recognises(const QByteArray &head) const
{
    return head.startsWith(signature);
}

// Any parse failure comes back as one "damaged" message that names path, with the parser's reason
// after the colon.
CharacterDefinition LexoraCharacterReader::read(const QByteArray &data, const QString &path) const
{
    try {
        return Parser(data).parse();
    } catch (const LexoraError &e) {
        throw LexoraError(tr("The character file %1 is damaged: %2").arg(path, e.message()));
    }
}

// Entries keep the order they were added in, and toBytes() writes both directory and data in that
// order.
void LexoraCharacterWriter::addEntry(const QString &name, const QByteArray &data)
{
    m_entries.append({name, data});
}

// Makes two passes: the first adds up the directory's size to find where data begins, the second
// writes each entry's offset from there. One entry "character.json" (14 UTF-8 bytes) gives 14 + 1
// + 14 + 10 = 39, so its data starts at offset 39.
QByteArray LexoraCharacterWriter::toBytes() const
{
    QByteArray directory;
    qsizetype dataStart = headerSize;
    for (const auto &e : m_entries)
        dataStart += 1 + e.first.toUtf8().size() + 10;
    qsizetype offset = dataStart;
    for (const auto &e : m_entries) {
        const QByteArray name = e.first.toUtf8();
        // The name length has to fit the u8 length byte, and the reader refuses an entry with an
        // empty name.
        Q_ASSERT(!name.isEmpty() && name.size() <= 255);
        directory.append(char(name.size()));
        directory.append(name);
        char numbers[10];
        qToBigEndian<quint32>(quint32(offset), numbers);
        qToBigEndian<quint32>(quint32(e.second.size()), numbers + 4);
        qToBigEndian<quint16>(checksum(e.second), numbers + 8);
        directory.append(numbers, sizeof numbers);
        offset += e.second.size();
    }
    QByteArray out = signature;
    char header[6];
    qToBigEndian<quint16>(quint16(version), header);
    qToBigEndian<quint16>(quint16(m_entries.size()), header + 2);
    // The checksum of the directory exactly as built, which readDirectory() compares with the one
    // it computes.
    qToBigEndian<quint16>(checksum(directory), header + 4);
    out.append(header, sizeof header);
    out.append(directory);
    for (const auto &e : m_entries)
        out.append(e.second);
    return out;
}

void LexoraCharacterWriter::save(const QString &path) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces path only at commit(), so a failed write
    // leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(toBytes()) < 0 || !file.commit())
        throw LexoraError(
            QCoreApplication::translate("LexoraCharacterFormat", "Cannot create file %1").arg(path));
}
