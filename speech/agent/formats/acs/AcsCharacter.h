// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/formats/acs/AcsByteReader.h"
#include "speech/agent/formats/acs/AcsTypes.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QRegion>
#include <QSet>
#include <memory>

// A version 2 character file of the old agent platform, read for showing and animating the
// character. Opening reads the header, the character information and the animation, image and
// sound lists; an image is decoded only when it is first asked for, and decoded images are kept
// in a cache of bounded size. A file that cannot be used at all raises AcsFormatError; damage
// that costs only a part (one animation, one image, the tray icon) is left out, noted in
// warnings() and logged, so a mostly sound character still plays. Not thread-safe: the cache is
// filled by the const accessors.
class AcsCharacter
{
public:
    // Largest file we agree to read; the biggest characters made for the platform are a few MB.
    static constexpr qint64 maxFileSize = qint64(128) * 1024 * 1024;
    // Default bound of the decoded-image cache, in bytes.
    static constexpr qsizetype defaultCacheBytes = qsizetype(48) * 1024 * 1024;

    // Reads the file. Throws AcsFormatError when it is missing, unreadable, too large, of another
    // kind (web-delivery .acf / .aca, version 1.5) or damaged beyond use.
    static std::unique_ptr<AcsCharacter> open(const QString &path);

    // Reads a character from data; path only names the file in messages. Throws as open() does.
    AcsCharacter(const QByteArray &data, const QString &path);
    AcsCharacter(const AcsCharacter &) = delete;
    AcsCharacter &operator=(const AcsCharacter &) = delete;

    const AcsCharacterInfo &info() const { return m_info; }

    // Names as the file spells them, in file order.
    QStringList animationNames() const;
    const QList<AcsAnimation> &animations() const { return m_animations; }
    // The animation of that name, compared without regard to case; nullptr when there is none.
    const AcsAnimation *animation(const QString &name) const;

    int imageCount() const { return int(m_images.size()); }
    int soundCount() const { return int(m_sounds.size()); }

    // The image at index, top row first, the transparent colour made transparent. Null when the
    // index is out of range, the file holds no picture there, or the image is damaged beyond
    // decoding; a damaged compressed image gives what could be decoded.
    QImage image(int index) const;

    // The window shape the file gives for the image at index, in the image's coordinates; empty
    // when it gives none or it is damaged.
    QList<QRect> imageRegionRects(int index) const;
    QRegion imageRegion(int index) const;

    // The frame composed at the character's size: its images drawn bottom-most first at their
    // offsets, then the mouth overlay of type mouth (an AcsMouth value, -1 for none), which takes
    // the place of the top image when the overlay says so. Missing images are skipped.
    QImage frameImage(const AcsFrame &frame, int mouth = -1) const;

    // The window shape of a frame: the union of its images' shapes at their offsets (an image
    // without shape data counts as its whole rectangle).
    QRegion frameRegion(const AcsFrame &frame) const;

    // The sound at index as stored (normally a whole RIFF WAVE file); empty when there is none or
    // it lies outside the file.
    QByteArray sound(int index) const;

    // What was left out or repaired while reading, for diagnostics (at most a few hundred lines).
    QStringList warnings() const { return m_warnings; }

    void setImageCacheLimit(qsizetype bytes) { m_imageCache.setMaxCost(bytes); }

private:
    void parse();
    void parseCharacterInfo(AcsByteReader &r);
    void parseLocalizedInfo(AcsLocator locator);
    bool parseAnimation(AcsByteReader &r, AcsAnimation &animation) const;
    void checkReferences();
    void readLocatorList(AcsLocator locator, const char *what, QList<AcsLocator> &into);
    [[noreturn]] void damaged(const QString &problem) const;
    void warn(const QString &text) const;

    struct ImageHeader {
        AcsByteReader reader; // positioned after the pixel data
        int width = 0;
        int height = 0;
        bool compressed = false;
        QByteArrayView pixels;
        bool present = false;
    };
    ImageHeader imageHeader(int index) const;

    QByteArray m_data;
    QString m_path;
    AcsCharacterInfo m_info;
    QList<AcsAnimation> m_animations;
    QHash<QString, int> m_animationByName; // lower-case name to index
    QList<AcsLocator> m_images;
    QList<AcsLocator> m_sounds;
    mutable QCache<int, QImage> m_imageCache{defaultCacheBytes};
    // Region rectangles by image; the cost is the number of rectangles.
    mutable QCache<int, QList<QRect>> m_regionCache{qsizetype(64) * 1024};
    // Images and regions found damaged, so that each is reported once and not read again.
    mutable QSet<int> m_brokenImages;
    mutable QSet<int> m_brokenRegions;
    mutable QStringList m_warnings;
};
