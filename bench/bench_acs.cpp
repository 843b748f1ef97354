// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a large version 2 character file: a synthetic character of 1,000 frames (40 animations
// of 25 frames over 500 compressed 180 x 150 images, with regions and sounds) made by the
// test-only writer. Prints the time to open it, to compose its first frame, to decode every image,
// and the heap the open character holds before and after its images are decoded; then the same
// through the character loader (what Select Agent does): load time, heap, first picture.
#include "../tests/acs/AcsTestWriter.h"
#include "speech/agent/CharacterFile.h"
#include "speech/agent/acs/AcsCharacter.h"
#include "speech/agent/acs/AcsPlayback.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>

using namespace AcsTestWriter;

namespace {

// Bytes of heap in use, from the C library's allocator, large blocks it maps on their own included
// (resident memory would hide what earlier work freed and the allocator hands out again).
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

double medianMs(int runs, const std::function<void()> &work, double *minMs = nullptr, double *maxMs = nullptr)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (minMs)
        *minMs = ms.front();
    if (maxMs)
        *maxMs = ms.back();
    return ms[ms.size() / 2];
}

Character bigCharacter()
{
    constexpr int images = 500;
    constexpr int animations = 40;
    constexpr int framesEach = 25;
    Character c;
    c.width = 200;
    c.height = 160;
    c.transparentIndex = 0;
    for (int i = 0; i < 256; ++i)
        c.palette.append(qRgb(i, (i * 3) & 0xFF, 255 - i));
    QRandomGenerator random(1);
    for (int n = 0; n < images; ++n) {
        // A figure of flat colours with a little shading noise, as character drawings are.
        Image image;
        image.width = 180;
        image.height = 150;
        image.compressed = true;
        image.regionCompressed = true;
        image.pixels.resize(image.width * image.height);
        for (int y = 0; y < image.height; ++y) {
            const int half = int(80 * std::sqrt(std::max(0.0, 1.0 - std::pow((y - 75) / 75.0, 2))));
            for (int x = 0; x < image.width; ++x) {
                const bool inside = std::abs(x - 90) < half;
                const int shade = inside ? 16 + (y / 10 + n) % 200 + (random.bounded(20) == 0 ? 1 : 0) : 0;
                image.pixels[y * image.width + x] = char(shade);
            }
            if (half > 0)
                image.region.append(QRect(90 - half + 1, y, 2 * half - 1, 1));
        }
        c.images.append(image);
    }
    for (int s = 0; s < 8; ++s)
        c.sounds.append(wave(11025, uchar(0x80 + s)));
    for (int a = 0; a < animations; ++a) {
        Animation animation;
        animation.name = QStringLiteral("Animation%1").arg(a);
        for (int f = 0; f < framesEach; ++f) {
            Frame frame;
            frame.images = {{quint32((a * framesEach + f) % images), 10, 5},
                            {quint32((a * 7 + f * 3) % images), 0, 0}};
            frame.sound = f == 0 ? qint16(a % 8) : qint16(-1);
            if (f == framesEach - 1)
                frame.branches = {{0, 30}};
            animation.frames.append(frame);
        }
        c.animations.append(animation);
    }
    c.names = {{0x0409, QStringLiteral("Bench"), QStringLiteral("A large synthetic character"), QString()}};
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.acs"));
    {
        const QByteArray file = build(bigCharacter());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            return 1;
    }
    const qint64 fileBytes = QFileInfo(path).size();
    std::printf("Synthetic character: 1,000 frames, 500 compressed 180x150 images, %.2f MB file "
                "(median of %d runs)\n",
                fileBytes / 1e6, runs);

    // Memory first, before earlier opens leave freed memory behind for the allocator to reuse.
    const qint64 before = heapBytes();
    auto character = AcsCharacter::open(path);
    const qint64 opened = heapBytes();

    double lo = 0, hi = 0;
    const double open = medianMs(
        runs, [&] { AcsCharacter::open(path); }, &lo, &hi);
    std::printf("  %-46s %8.1f ms  (min %6.1f, max %6.1f)\n", "open (header, info, lists, all frames)", open,
                lo, hi);
    const AcsAnimation &first = character->animations().first();
    const double firstFrame = medianMs(1, [&] { character->frameImage(first.frames.first()); });
    std::printf("  %-46s %8.2f ms\n", "first frame composed (2 images decoded)", firstFrame);
    const double cachedFrame = medianMs(
        runs, [&] { character->frameImage(first.frames.first()); }, &lo, &hi);
    std::printf("  %-46s %8.2f ms  (min %6.2f, max %6.2f)\n", "same frame again (images cached)", cachedFrame,
                lo, hi);
    const double allImages = medianMs(1, [&] {
        for (int i = 0; i < character->imageCount(); ++i)
            character->image(i);
    });
    std::printf("  %-46s %8.1f ms  (%.2f ms an image)\n", "decode every image once", allImages,
                allImages / character->imageCount());
    const double regions = medianMs(1, [&] {
        for (int i = 0; i < character->imageCount(); ++i)
            character->imageRegion(i);
    });
    std::printf("  %-46s %8.1f ms\n", "every image's region", regions);
    const double play = medianMs(runs, [&] {
        AcsPlayback::Options o;
        o.randomBranches = true;
        for (const AcsAnimation &a : character->animations())
            AcsPlayback::play(a, o);
    });
    std::printf("  %-46s %8.3f ms\n", "frame sequences of all 40 animations", play);
    const qint64 decoded = heapBytes();
    std::printf("  heap: open character %+.1f MB (file %.1f MB); after decoding every image %+.1f MB "
                "(cache bound %.0f MB)\n",
                (opened - before) / 1e6, fileBytes / 1e6, (decoded - before) / 1e6,
                AcsCharacter::defaultCacheBytes / (1024.0 * 1024.0));

    // Through the character loader, as Select Agent loads a character.
    const qint64 beforeLoad = heapBytes();
    CharacterDefinition loaded = CharacterFile::load(path);
    const qint64 afterLoad = heapBytes();
    const double load = medianMs(
        runs, [&] { CharacterFile::load(path); }, &lo, &hi);
    std::printf("  %-46s %8.1f ms  (min %6.1f, max %6.1f)\n", "loader: load (file read, definition built)",
                load, lo, hi);
    const CharacterFrame &firstLoaded = loaded.animation(loaded.idleAnimation)->frames.first();
    const double picture = medianMs(1, [&] { loaded.artwork->picture(firstLoaded, -1); });
    std::printf("  %-46s %8.2f ms\n", "loader: first picture drawn", picture);
    std::printf("  heap: loaded character %+.1f MB\n", (afterLoad - beforeLoad) / 1e6);
    return 0;
}
