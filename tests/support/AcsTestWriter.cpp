// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/AcsTestWriter.h"

#include <QHash>
#include <QtEndian>

namespace AcsTestWriter {

// Bits fill each byte from its least significant end. Because m_used starts at 8, the first call
// appends a new zero byte. For example, bits 1, 0, 1 leave the byte 0x05.
void BitWriter::bit(bool b)
{
    if (m_used == 8) {
        m_bytes.append('\0');
        m_used = 0;
    }
    if (b)
        m_bytes.back() = char(uchar(m_bytes.back()) | (1u << m_used));
    ++m_used;
}

// Writes the low count bits of value, least significant first. So bits(0b011, 3) puts out 1, 1, 0.
void BitWriter::bits(quint32 value, int count)
{
    for (int i = 0; i < count; ++i)
        bit((value >> i) & 1);
}

void BitWriter::literal(uchar byte)
{
    bit(false);
    bits(byte, 8);
}

void BitWriter::copy(quint32 offset, quint32 length)
{
    bit(true);
    quint32 base = 2;
    if (offset <= 64) {
        bit(false);
        bits(offset - 1, 6);
    } else if (offset <= 576) {
        bits(0b01, 2);
        bits(offset - 65, 9);
    } else if (offset <= 4672) {
        bits(0b011, 3);
        bits(offset - 577, 12);
    } else {
        bits(0b111, 3);
        bits(offset - 4673, 20);
        base = 3;
    }
    // k is the number of leading one bits. It is the largest k with 2^(k+1)-1 <= v + 1, so each
    // group of k ones covers v values from 2^k-1 to 2^(k+1)-2.
    const quint32 v = length - base;
    int k = 0;
    while ((2u << k) - 1 <= v)
        ++k;
    bits((1u << k) - 1, k);
    bit(false);
    bits(v - ((1u << k) - 1), k);
}

// A copy flag, the far class prefix 1,1,1 and an offset field of all ones. compress therefore
// never uses the largest offset, 4673 + 0xFFFFF.
void BitWriter::endMarker()
{
    bits(0xF, 4);
    bits(0xFFFFF, 20);
}

// When m_used is 3, 0xFF << 3 truncates to 0xF8, which sets the five unused high bits. When m_used
// is 8 the last byte is already full and nothing is padded.
QByteArray BitWriter::data(int trailingFF) const
{
    QByteArray out(1, '\0');
    QByteArray body = m_bytes;
    if (m_used < 8 && !body.isEmpty())
        body.back() = char(uchar(body.back()) | uchar(0xFF << m_used));
    out += body;
    out += QByteArray(trailingFF, '\xFF');
    return out;
}

// At each position it keeps the longest match among offsets 1 to 4 and the 48 newest earlier
// positions with the same next three bytes. Because the comparison is strict, ties keep the first
// match found, which is the shorter offset. A match may overlap the bytes it produces: a run of
// ten equal bytes becomes one literal and a copy of offset 1, length 9.
QByteArray compress(const QByteArray &raw)
{
    constexpr qsizetype maxLength = 4096;
    // The largest offset whose 20-bit field stays below the all-ones value of the end marker.
    constexpr qsizetype maxOffset = 4673 + 0xFFFFE;
    constexpr int candidates = 48;
    BitWriter w;
    QHash<quint32, QList<qsizetype>> chains;
    // Packs three bytes into a 24-bit key. Callers must ensure i + 2 < raw.size().
    const auto key = [&raw](qsizetype i) {
        return quint32(uchar(raw[i])) | quint32(uchar(raw[i + 1])) << 8 | quint32(uchar(raw[i + 2])) << 16;
    };
    // Every position a copy covers is also recorded, so later matches can start inside it.
    const auto remember = [&](qsizetype i) {
        if (i + 2 < raw.size())
            chains[key(i)].append(i);
    };
    qsizetype i = 0;
    while (i < raw.size()) {
        qsizetype bestLength = 0;
        qsizetype bestOffset = 0;
        // Short offsets also catch runs shorter than the hashed three bytes.
        for (qsizetype offset = 1; offset <= qMin<qsizetype>(i, 4); ++offset) {
            qsizetype n = 0;
            while (i + n < raw.size() && n < maxLength && raw[i + n] == raw[i + n - offset])
                ++n;
            if (n > bestLength) {
                bestLength = n;
                bestOffset = offset;
            }
        }
        if (i + 2 < raw.size()) {
            const QList<qsizetype> &chain = chains[key(i)];
            for (qsizetype c = chain.size() - 1, tried = 0; c >= 0 && tried < candidates; --c, ++tried) {
                const qsizetype offset = i - chain[c];
                // Chains hold positions in ascending order and are read from newest to oldest.
                // Once one entry is too far, all older entries are too, so the search stops.
                if (offset > maxOffset)
                    break;
                qsizetype n = 0;
                while (i + n < raw.size() && n < maxLength && raw[i + n] == raw[i + n - offset])
                    ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestOffset = offset;
                }
            }
        }
        // Far offsets store the length less 3, so two-byte matches in that class are emitted as
        // literals instead.
        const qsizetype minLength = bestOffset > 4672 ? 3 : 2;
        if (bestLength >= minLength) {
            w.copy(quint32(bestOffset), quint32(bestLength));
            for (qsizetype k = 0; k < bestLength; ++k)
                remember(i + k);
            i += bestLength;
        } else {
            w.literal(uchar(raw[i]));
            remember(i);
            ++i;
        }
    }
    w.endMarker();
    return w.data();
}

namespace {

// Appends little-endian values. pos() is the absolute offset of the next byte in the file being
// built.
class Out
{
public:
    QByteArray bytes;
    qsizetype pos() const { return bytes.size(); }
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    }
    // The count is in UTF-16 units and excludes the terminating zero unit. An empty string is only
    // its zero count. For example, "Show" takes 4 + 8 + 2 = 14 bytes.
    void string(const QString &s)
    {
        u32(quint32(s.size()));
        if (s.isEmpty())
            return;
        for (QChar c : s)
            u16(c.unicode());
        u16(0);
    }
    // Red, green, blue, zero: the reverse of the palette entries, which build writes blue first.
    void colorRef(QRgb c)
    {
        u8(quint8(qRed(c)));
        u8(quint8(qGreen(c)));
        u8(quint8(qBlue(c)));
        u8(0);
    }
    void locator(qsizetype offset, qsizetype size)
    {
        u32(quint32(offset));
        u32(quint32(size));
    }
};

// A 32-byte header (size, type 1, count, bytes of rectangles, bounding box), then each rectangle
// with right and bottom exclusive. The body's region gives a bound of 0,0,10,6, and QRect(1,0,9,1)
// becomes 1,0,10,1, for 64 bytes in all.
QByteArray rgnData(const QList<QRect> &rects)
{
    Out o;
    o.u32(32);
    o.u32(1);
    o.u32(quint32(rects.size()));
    o.u32(quint32(rects.size() * 16));
    QRect bound;
    for (const QRect &r : rects)
        bound |= r;
    o.u32(quint32(bound.left()));
    o.u32(quint32(bound.top()));
    o.u32(quint32(bound.right() + 1));
    o.u32(quint32(bound.bottom() + 1));
    for (const QRect &r : rects) {
        o.u32(quint32(r.left()));
        o.u32(quint32(r.top()));
        o.u32(quint32(r.right() + 1));
        o.u32(quint32(r.bottom() + 1));
    }
    return o.bytes;
}

} // namespace

// The parts are written in this order: images, sounds, animation blocks, localized info, character
// info, then the animation, image and sound lists. The four header locators are patched last, once
// their sizes are known. The layout is reset on each call. Without a layout pointer, the offsets
// go to a discarded local.
QByteArray build(const Character &c, Layout *layout)
{
    Layout local;
    Layout &l = layout ? *layout : local;
    l = Layout();
    Out o;
    o.bytes = QByteArray("\xC3\xAB\xCD\xAB", 4);
    // Four locators of 8 bytes each, patched at offsets 4, 12, 20 and 28.
    o.bytes.append(QByteArray(32, '\0')); // locators, filled in at the end

    for (const Image &image : c.images) {
        const qsizetype start = o.pos();
        l.images.append(start);
        // An image with no picture is the single zero byte, and -1 stands in its pixel and region
        // offsets.
        if (image.noPicture) {
            o.u8(0);
            l.imagePixels.append(-1);
            l.imageRegions.append(-1);
            continue;
        }
        o.u8(0);
        o.u16(quint16(image.width));
        o.u16(quint16(image.height));
        o.u8(image.compressed ? 1 : 0);
        // Rows are padded to a multiple of four bytes and stored bottom row first. Width 10 gives
        // stride 12, so the top row lands at (height-1)*12.
        const int stride = (image.width + 3) & ~3;
        QByteArray rows(qsizetype(stride) * image.height, '\0');
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                rows[qsizetype(image.height - 1 - y) * stride + x] =
                    image.pixels[qsizetype(y) * image.width + x];
        const QByteArray stored = image.compressed ? compress(rows) : rows;
        o.u32(quint32(stored.size()));
        l.imagePixels.append(o.pos());
        o.bytes.append(stored);
        l.imageRegions.append(o.pos());
        const QByteArray region = image.region.isEmpty() ? QByteArray() : rgnData(image.region);
        // A compressed size of 0 marks region data stored raw. An empty region writes 0, 0 and no
        // data.
        if (image.regionCompressed && !region.isEmpty()) {
            const QByteArray packed = compress(region);
            o.u32(quint32(packed.size()));
            o.u32(quint32(region.size()));
            o.bytes.append(packed);
        } else {
            o.u32(0);
            o.u32(quint32(region.size()));
            o.bytes.append(region);
        }
    }
    // Each image block runs to the next image's start, or for the last image to the current end
    // before the sounds.
    QList<std::pair<qsizetype, qsizetype>> imageBlocks;
    for (qsizetype i = 0; i < l.images.size(); ++i)
        imageBlocks.append(
            {l.images[i], (i + 1 < l.images.size() ? l.images[i + 1] : o.pos()) - l.images[i]});

    QList<std::pair<qsizetype, qsizetype>> soundBlocks;
    for (const QByteArray &sound : c.sounds) {
        l.sounds.append(o.pos());
        soundBlocks.append({o.pos(), sound.size()});
        o.bytes.append(sound);
    }

    QList<std::pair<qsizetype, qsizetype>> animationBlocks;
    for (const Animation &a : c.animations) {
        const qsizetype start = o.pos();
        l.animations.append(start);
        // The block holds the name in upper case, while the animation list below keeps it as
        // given, e.g. "SHOW" here and "Show" there.
        o.string(a.name.toUpper());
        o.u8(a.transition);
        o.string(a.returnAnimation);
        l.animationFrameCounts.append(o.pos());
        o.u16(quint16(a.frames.size()));
        for (const Frame &f : a.frames) {
            o.u16(quint16(f.images.size()));
            for (const FrameImage &fi : f.images) {
                o.u32(fi.image);
                o.u16(quint16(fi.x));
                o.u16(quint16(fi.y));
            }
            // A sound or exit frame of -1 is written as 0xFFFF.
            o.u16(quint16(f.sound));
            // Durations are in hundredths of a second, so the sample's 12 and 30 are its 120 and
            // 300 ms frames.
            o.u16(f.duration);
            o.u16(quint16(f.exitFrame));
            // Branch and overlay counts are single bytes.
            o.u8(quint8(f.branches.size()));
            for (const Branch &b : f.branches) {
                o.u16(b.frame);
                o.u16(b.probability);
            }
            o.u8(quint8(f.overlays.size()));
            for (const Overlay &ov : f.overlays) {
                o.u8(ov.type);
                o.u8(ov.replacesTopImage ? 1 : 0);
                o.u16(ov.image);
                o.u8(0);
                // This byte flags region data, whose size and bytes follow the overlay's fixed
                // fields.
                o.u8(ov.region.isEmpty() ? 0 : 1);
                o.u16(quint16(ov.x));
                o.u16(quint16(ov.y));
                o.u16(ov.width);
                o.u16(ov.height);
                if (!ov.region.isEmpty()) {
                    const QByteArray region = rgnData(ov.region);
                    o.u32(quint32(region.size()));
                    o.bytes.append(region);
                }
            }
        }
        animationBlocks.append({start, o.pos() - start});
    }

    l.localizedInfo = o.pos();
    o.u16(quint16(c.names.size()));
    for (const Names &n : c.names) {
        o.u16(n.language);
        o.string(n.name);
        o.string(n.description);
        o.string(n.extra);
    }
    // The size of the localized info, stored in the character info's locator for it.
    const qsizetype localizedSize = o.pos() - l.localizedInfo;

    l.characterInfo = o.pos();
    o.u16(1);
    o.u16(2);
    o.locator(l.localizedInfo, localizedSize);
    o.bytes.append(c.guid);
    o.u16(c.width);
    o.u16(c.height);
    o.u8(c.transparentIndex);
    o.u32(c.flags);
    o.u16(2);
    o.u16(0);
    // Flag bit 5 adds the voice block and bit 9 the balloon block. bare() clears the flags, so its
    // file has neither.
    if (c.flags & (1u << 5)) {
        o.bytes.append(QByteArray(16, '\x22'));
        o.bytes.append(QByteArray(16, '\x33'));
        o.u32(c.voiceSpeed);
        o.u16(c.voicePitch);
        o.u8(c.voiceExtra ? 1 : 0);
        if (c.voiceExtra) {
            o.u16(0x0409);
            o.string(QStringLiteral("Standard"));
            o.u16(2);
            o.u16(30);
            o.string(QStringLiteral("Business"));
        }
    }
    if (c.flags & (1u << 9)) {
        o.u8(c.balloonLines);
        o.u8(c.balloonChars);
        o.colorRef(c.balloonForeground);
        o.colorRef(c.balloonBackground);
        o.colorRef(c.balloonBorder);
        o.string(c.balloonFont);
        o.u32(quint32(c.balloonFontHeight));
        o.u32(quint32(c.balloonFontWeight));
        o.u8(c.balloonItalic ? 1 : 0);
        o.u8(0);
    }
    // Palette entries are blue, green, red, zero after a 32-bit count.
    l.paletteCount = o.pos();
    o.u32(quint32(c.palette.size()));
    for (QRgb rgb : c.palette) {
        o.u8(quint8(qBlue(rgb)));
        o.u8(quint8(qGreen(rgb)));
        o.u8(quint8(qRed(rgb)));
        o.u8(0);
    }
    l.trayIconFlag = o.pos();
    // One flag byte; when it is set, the mask and colour DIBs follow, each after its 32-bit size.
    const bool tray = !c.trayMask.isEmpty() || !c.trayColor.isEmpty();
    o.u8(tray ? 1 : 0);
    if (tray) {
        o.u32(quint32(c.trayMask.size()));
        o.bytes.append(c.trayMask);
        o.u32(quint32(c.trayColor.size()));
        o.bytes.append(c.trayColor);
    }
    o.u16(quint16(c.states.size()));
    for (const State &s : c.states) {
        o.string(s.name);
        o.u16(quint16(s.animations.size()));
        for (const QString &a : s.animations)
            o.string(a);
    }
    // The character info spans the fields from the header through the states.
    const qsizetype characterSize = o.pos() - l.characterInfo;

    l.animationList = o.pos();
    o.u32(quint32(c.animations.size()));
    for (qsizetype i = 0; i < c.animations.size(); ++i) {
        o.string(c.animations[i].name);
        o.locator(animationBlocks[i].first, animationBlocks[i].second);
    }
    const qsizetype animationListSize = o.pos() - l.animationList;

    l.imageList = o.pos();
    o.u32(quint32(imageBlocks.size()));
    for (const auto &[at, size] : imageBlocks) {
        o.locator(at, size);
        // Each image entry ends with a fixed 32-bit word after its locator, and so does each sound
        // entry.
        o.u32(0x12345678);
    }
    const qsizetype imageListSize = o.pos() - l.imageList;

    l.soundList = o.pos();
    o.u32(quint32(soundBlocks.size()));
    for (const auto &[at, size] : soundBlocks) {
        o.locator(at, size);
        o.u32(0x9ABCDEF0);
    }
    const qsizetype soundListSize = o.pos() - l.soundList;

    // The locators are patched into a copy, and o.bytes is left unpatched.
    QByteArray file = o.bytes;
    const auto putLocator = [&file](qsizetype at, qsizetype offset, qsizetype size) {
        putU32(file, at, quint32(offset));
        putU32(file, at + 4, quint32(size));
    };
    putLocator(4, l.characterInfo, characterSize);
    putLocator(12, l.animationList, animationListSize);
    putLocator(20, l.imageList, imageListSize);
    putLocator(28, l.soundList, soundListSize);
    return file;
}

// A 44-byte header for mono 8-bit PCM at 11025 Hz, so 11025 samples last one second, as in
// reader(). The RIFF size is 36 plus the data. wave(40, 0x80) is 84 bytes.
QByteArray wave(int samples, uchar fill)
{
    Out o;
    o.bytes = "RIFF";
    o.u32(quint32(36 + samples));
    o.bytes += "WAVEfmt ";
    o.u32(16);
    o.u16(1);
    o.u16(1);
    o.u32(11025);
    o.u32(11025);
    o.u16(1);
    o.u16(8);
    o.bytes += "data";
    o.u32(quint32(samples));
    o.bytes.append(QByteArray(samples, char(fill)));
    return o.bytes;
}

QByteArray dib(int width, int height, int bitCount, const QList<QRgb> &table, const QList<QByteArray> &rows)
{
    Out o;
    // Rows round up to whole 32-bit words. Width 4 takes 4 bytes at both 1 and 4 bits a pixel.
    const int rowBytes = ((width * bitCount + 31) / 32) * 4;
    o.u32(40);
    o.u32(quint32(width));
    o.u32(quint32(height));
    o.u16(1);
    o.u16(quint16(bitCount));
    o.u32(0);
    o.u32(quint32(rowBytes * height));
    o.u32(0);
    o.u32(0);
    o.u32(quint32(table.size()));
    o.u32(0);
    for (QRgb c : table) {
        o.u8(quint8(qBlue(c)));
        o.u8(quint8(qGreen(c)));
        o.u8(quint8(qRed(c)));
        o.u8(0);
    }
    // Rows are written from the bottom. Pixels pack from the high bits: at 4 bits, x = 0 shifts by
    // 4 and x = 1 by 0. Values wider than bitCount would spill into the neighbouring pixel.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray packed(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const int v = uchar(rows[y][x]);
            const int bit = x * bitCount;
            packed[bit / 8] = char(uchar(packed[bit / 8]) | (v << (8 - bitCount - bit % 8)));
        }
        o.bytes.append(packed);
    }
    return o.bytes;
}

Character sample()
{
    Character c;
    c.width = 24;
    c.height = 20;
    // Palette index 7 is the transparent one. The body's top-left pixel and every third hat column
    // use it.
    c.transparentIndex = 7;
    c.voiceSpeed = 170;
    c.voicePitch = 120;
    c.voiceExtra = true;
    for (int i = 0; i < 256; ++i)
        c.palette.append(qRgb(i, 255 - i, (i * 7) & 0xFF));
    c.names = {{0x0407, QStringLiteral("Zauberer"), QStringLiteral("Ein Zauberer"), QString()},
               {0x0409, QStringLiteral("Wizard"), QStringLiteral("A test wizard"), QStringLiteral("1.0")}};
    c.states = {{QStringLiteral("SPEAKING"), {QStringLiteral("Speak")}},
                {QStringLiteral("IDLINGLEVEL1"), {QStringLiteral("Idle"), QStringLiteral("Read")}}};
    c.trayMask = dib(4, 2, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                     {QByteArray("\x00\x01\x00\x00", 4), QByteArray("\x00\x00\x00\x01", 4)});
    c.trayColor = dib(4, 2, 4, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)},
                      {QByteArray("\x01\x01\x02\x02", 4), QByteArray("\x02\x02\x01\x01", 4)});

    // Image 0: body, uncompressed, 10 x 6, a distinct index per pixel row and column.
    Image body;
    body.width = 10;
    body.height = 6;
    for (int y = 0; y < body.height; ++y)
        for (int x = 0; x < body.width; ++x)
            body.pixels.append(char(x == 0 && y == 0 ? 7 : 20 + y * 10 + x));
    body.region = {QRect(1, 0, 9, 1), QRect(0, 1, 10, 5)};
    // Image 1: a hat drawn over the body, compressed, with runs and repeats.
    Image hat;
    hat.width = 13;
    hat.height = 5;
    hat.compressed = true;
    hat.regionCompressed = true;
    for (int y = 0; y < hat.height; ++y)
        for (int x = 0; x < hat.width; ++x)
            hat.pixels.append(char(y < 2 ? 200 : (x % 3 == 0 ? 7 : 150 + y)));
    hat.region = {QRect(0, 0, 13, 2), QRect(2, 2, 3, 3)};
    // Image 2: a mouth for the overlays, compressed, no region.
    Image mouth;
    mouth.width = 4;
    mouth.height = 2;
    mouth.compressed = true;
    mouth.pixels = QByteArray("\x64\x65\x66\x67\x68\x69\x6a\x6b", 8);
    // Image 3: no picture.
    Image empty;
    empty.noPicture = true;
    c.images = {body, hat, mouth, empty};

    c.sounds = {wave(40, 0x80), wave(10, 0x90)};

    Frame showFrame;
    showFrame.images = {{1, 5, 1}, {0, 4, 3}};
    showFrame.sound = 0;
    showFrame.duration = 12;
    Frame showLast;
    showLast.images = {{0, 4, 3}};
    showLast.duration = 30;
    c.animations.append({QStringLiteral("Show"), 2, QString(), {showFrame, showLast}});

    Frame read;
    read.images = {{0, 2, 2}};
    read.sound = 1;
    c.animations.append({QStringLiteral("Read"), 0, QStringLiteral("ReadReturn"), {read, read}});
    c.animations.append({QStringLiteral("ReadReturn"), 2, QString(), {showLast}});

    Frame idle0;
    idle0.images = {{0, 0, 0}};
    Frame idle1 = idle0;
    // From frame 1: branch to 0 with 40 or to 3 with 30, and exit to 4. Frame 3 always goes back
    // to 1.
    idle1.branches = {{0, 40}, {3, 30}};
    idle1.exitFrame = 4;
    Frame idle2 = idle0;
    // Image 3 has no picture, layered over the body.
    idle2.images = {{3, 0, 0}, {0, 0, 0}};
    Frame idle3 = idle0;
    idle3.branches = {{1, 100}};
    idle3.exitFrame = 4;
    Frame idle4 = idle0;
    c.animations.append({QStringLiteral("Idle"), 1, QString(), {idle0, idle1, idle2, idle3, idle4}});

    Frame speak;
    speak.images = {{2, 6, 6}, {0, 4, 3}};
    Overlay open;
    open.type = 1;
    open.replacesTopImage = true;
    open.image = 2;
    open.x = 9;
    open.y = 7;
    open.width = 4;
    open.height = 2;
    open.region = {QRect(0, 0, 4, 2)};
    // The second overlay differs in type, does not replace the top image, sits at 0,0 and has no
    // region.
    Overlay narrow = open;
    narrow.type = 6;
    narrow.replacesTopImage = false;
    narrow.x = 0;
    narrow.y = 0;
    narrow.region.clear();
    speak.overlays = {open, narrow};
    c.animations.append({QStringLiteral("Speak"), 2, QString(), {speak}});
    return c;
}

// Overwrites existing bytes in place: at + 2, or at + 4 for putU32, must not exceed file's size.
void putU16(QByteArray &file, qsizetype at, quint16 value)
{
    qToLittleEndian(value, file.data() + at);
}

void putU32(QByteArray &file, qsizetype at, quint32 value)
{
    qToLittleEndian(value, file.data() + at);
}

} // namespace AcsTestWriter
