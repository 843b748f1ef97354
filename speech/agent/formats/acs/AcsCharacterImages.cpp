// SPDX-License-Identifier: GPL-3.0-or-later
// A character file's pictures, their regions, the frames drawn from them, and its sounds: decoded on
// demand from the file's bytes, each once.
#include "speech/agent/formats/acs/AcsCharacter.h"

#include "speech/agent/formats/acs/AcsBitmap.h"
#include "speech/agent/formats/acs/AcsCompression.h"
#include "speech/agent/formats/acs/AcsLog.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace {

// An image block shorter than its fixed fields holds no picture (the files use a single byte).
constexpr qsizetype minImageBlock = 1 + 2 + 2 + 1 + 4;
// Region data beyond this (65,536 rectangles) is not the shape of an image we would decode.
constexpr quint32 maxRegionBytes = 1024 * 1024;

} // namespace

// Re-reads the image's fixed fields on each call and leaves the reader just after the pixels.
// imageRegionRects goes on reading the region from that point.
AcsCharacter::ImageHeader AcsCharacter::imageHeader(int index) const
{
    ImageHeader h;
    // An out-of-range index gives present == false without a warning.
    if (index < 0 || index >= m_images.size())
        return h;
    const AcsLocator at = m_images[index];
    h.reader = AcsByteReader::section(m_data, at, QStringLiteral("image %1").arg(index));
    // Only when the section is sound: a short block then means "no picture", with no warning. A
    // failed section falls through, and its failed reads are warned about below.
    if (h.reader.ok() && at.size < minImageBlock)
        return h; // no picture here, by design of the file
    h.reader.skip(1, "an image");
    h.width = h.reader.u16("an image's width");
    h.height = h.reader.u16("an image's height");
    h.compressed = h.reader.u8("an image") != 0;
    h.pixels = h.reader.bytes(h.reader.u32("an image's size"), "an image's pixels");
    h.present = h.reader.ok();
    // m_brokenImages makes the warning appear once per index.
    if (!h.reader.ok() && !m_brokenImages.contains(index)) {
        m_brokenImages.insert(index);
        warn(QStringLiteral("left out image %1: %2").arg(index).arg(h.reader.problem()));
    }
    return h;
}

QImage AcsCharacter::image(int index) const
{
    if (const QImage *cached = m_imageCache.object(index))
        return *cached;
    if (m_brokenImages.contains(index))
        return {};
    ImageHeader h = imageHeader(index);
    // A zero-sized or missing picture is not marked broken, so its header is read again on each
    // call.
    if (!h.present || h.width == 0 || h.height == 0)
        return {};
    if (h.width > AcsBitmap::maxSide || h.height > AcsBitmap::maxSide) {
        m_brokenImages.insert(index);
        warn(QStringLiteral("left out image %1 of %2×%3 pixels").arg(index).arg(h.width).arg(h.height));
        return {};
    }
    // Example: width 37 gives a stride of 40, so 10 rows need 400 bytes.
    const qsizetype size = AcsBitmap::stride(h.width) * h.height;
    QByteArrayView rows = h.pixels;
    AcsExpanded expanded;
    if (h.compressed) {
        // A partly expanded image is still drawn; fromIndexed reads the missing bytes as index 0.
        expanded = AcsCompression::expand(h.pixels, size);
        if (!expanded.ok())
            warn(QStringLiteral("image %1 is partly lost: %2").arg(index).arg(expanded.problem));
        rows = expanded.bytes;
    } else if (rows.size() < size) {
        warn(QStringLiteral("image %1 has %2 bytes of pixels where %3 are needed")
                 .arg(index)
                 .arg(rows.size())
                 .arg(size));
    }
    QImage result = AcsBitmap::fromIndexed(rows, h.width, h.height, m_info.palette, m_info.transparentIndex);
    // The cache cost is the image's byte size, at least 1.
    if (!result.isNull())
        m_imageCache.insert(index, new QImage(result), qMax<qsizetype>(1, result.sizeInBytes()));
    return result;
}

QList<QRect> AcsCharacter::imageRegionRects(int index) const
{
    if (const QList<QRect> *cached = m_regionCache.object(index))
        return *cached;
    if (m_brokenRegions.contains(index))
        return {};
    const auto leaveOut = [&](const QString &problem) {
        m_brokenRegions.insert(index);
        warn(QStringLiteral("left out the region of image %1: %2").arg(index).arg(problem));
        return QList<QRect>();
    };
    ImageHeader h = imageHeader(index);
    if (!h.present)
        return {};
    AcsByteReader &r = h.reader;
    // The region follows the pixels: a packed size, an unpacked size, then the bytes.
    const quint32 packed = r.u32("an image's region");
    const quint32 unpacked = r.u32("an image's region");
    if (!r.ok())
        return leaveOut(r.problem());
    // An unpacked size of 0 means no region. It is not cached, so the header is read again on each
    // call.
    if (unpacked == 0)
        return {};
    // Refused before any allocation: 1 MiB is 65,536 rectangles of 16 bytes.
    if (unpacked > maxRegionBytes)
        return leaveOut(QStringLiteral("it is said to be %1 bytes").arg(unpacked));
    QByteArray regionBytes;
    // A packed size of 0 means the region is stored uncompressed.
    if (packed == 0) {
        regionBytes = r.bytes(unpacked, "an image's region").toByteArray();
    } else {
        const QByteArrayView stream = r.bytes(packed, "an image's region");
        // Checked before expanding, so a small stream cannot claim an unpacked size it could never
        // reach.
        if (r.ok() && unpacked > AcsCompression::mostExpanded(packed))
            return leaveOut(
                QStringLiteral("%1 compressed bytes cannot expand to %2").arg(packed).arg(unpacked));
        if (r.ok()) {
            const AcsExpanded expanded = AcsCompression::expand(stream, unpacked);
            if (!expanded.ok())
                return leaveOut(expanded.problem);
            regionBytes = expanded.bytes;
        }
    }
    if (!r.ok())
        return leaveOut(r.problem());
    AcsBitmap::Rects rects = AcsBitmap::regionRects(regionBytes);
    if (!rects.problem.isEmpty())
        return leaveOut(rects.problem);
    // The cost is the rectangle count, against a cache limit of 65,536 rectangles.
    m_regionCache.insert(index, new QList<QRect>(rects.rects), qMax<qsizetype>(1, rects.rects.size()));
    return rects.rects;
}

QRegion AcsCharacter::imageRegion(int index) const
{
    return AcsBitmap::toRegion(imageRegionRects(index));
}

QImage AcsCharacter::frameImage(const AcsFrame &frame, int mouth) const
{
    // The canvas has the character's size, so parts drawn outside it are clipped.
    QImage canvas(m_info.width, m_info.height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const AcsOverlay *overlay = nullptr;
    // The first overlay of the requested type is used. mouth < 0 matches none.
    for (const AcsOverlay &o : frame.overlays)
        if (mouth >= 0 && o.type == mouth) {
            overlay = &o;
            break;
        }
    QPainter painter(&canvas);
    // When the overlay replaces the top image, images[0] is skipped.
    const qsizetype first = overlay && overlay->replacesTopImage ? 1 : 0;
    // Drawn from last to first, so images[0] ends up on top. Example: with 3 images the order is
    // 2, 1, 0.
    for (qsizetype i = frame.images.size() - 1; i >= first; --i) {
        const AcsFrameImage &part = frame.images[i];
        if (part.image > quint32(std::numeric_limits<int>::max()))
            continue;
        const QImage picture = image(int(part.image));
        if (!picture.isNull())
            painter.drawImage(part.x, part.y, picture);
    }
    if (overlay) {
        // The overlay is drawn last, over all the images.
        const QImage picture = image(overlay->image);
        if (!picture.isNull())
            painter.drawImage(overlay->x, overlay->y, picture);
    }
    // The painter must end before the canvas is returned while painting is still open on it.
    painter.end();
    return canvas;
}

QRegion AcsCharacter::frameRegion(const AcsFrame &frame) const
{
    QList<QRect> rects;
    for (const AcsFrameImage &part : frame.images) {
        if (part.image > quint32(std::numeric_limits<int>::max()))
            continue;
        const int index = int(part.image);
        QList<QRect> own = imageRegionRects(index);
        // With no region data (or a damaged one), the image's whole rectangle stands in; the
        // header is read again for its size.
        if (own.isEmpty()) {
            const ImageHeader h = imageHeader(index);
            if (h.present && h.width > 0 && h.height > 0)
                own.append(QRect(0, 0, h.width, h.height));
        }
        for (const QRect &r : std::as_const(own))
            rects.append(r.translated(part.x, part.y));
    }
    return AcsBitmap::toRegion(rects);
}

QByteArray AcsCharacter::sound(int index) const
{
    if (index < 0 || index >= m_sounds.size())
        return {};
    // Nothing is cached or marked broken here, so a bad section is warned about on each call.
    AcsByteReader r = AcsByteReader::section(m_data, m_sounds[index], QStringLiteral("sound %1").arg(index));
    if (!r.ok()) {
        warn(QStringLiteral("left out sound %1: %2").arg(index).arg(r.problem()));
        return {};
    }
    // The whole block is returned, copied out of the file's bytes.
    return r.bytes(r.remaining(), "a sound").toByteArray();
}
