// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a large version 2 character file: a synthetic character of 1,000 frames (40 animations
// of 25 frames over 500 compressed 180 x 150 images, with regions and sounds) made by the
// test-only writer. Prints the time to open it, to compose its first frame, to decode every image,
// and the heap the open character holds before and after its images are decoded; then the same
// through the character loader (what Select Agent does): load time, heap, first picture.
#include "BenchTable.h"
#include "speech/agent/character/FramePlayback.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/formats/acs/AcsCharacter.h"
#include "tests/support/AcsTestWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <malloc.h>

using namespace AcsTestWriter;

namespace {

// Bytes of heap in use, from the C library's allocator (resident memory would hide what earlier
// work freed and the allocator hands out again).
qint64 heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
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
        image.pixels.resize(qsizetype(image.width) * image.height);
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = Bench::runs(argc, argv, 5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.acs"));
    {
        const QByteArray file = build(bigCharacter());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            return 1;
    }
    const qint64 fileBytes = QFileInfo(path).size();
    using Bench::Table;
    const Table table(QStringLiteral("Character file (median of %1 runs)").arg(runs));
    table.section(QStringLiteral("Character file: 1,000 frames over 500 compressed 180×150 images, %1 MB")
                      .arg(double(fileBytes) / 1e6, 0, 'f', 2));

    // Memory first, before earlier opens leave freed memory behind for the allocator to reuse.
    const qint64 before = heapBytes();
    auto character = AcsCharacter::open(path);
    const qint64 opened = heapBytes();

    const std::vector<Bench::Figures> open =
        Bench::inTurns(runs, {[&] { return Bench::timeMs([&] { AcsCharacter::open(path); }); }});
    table.row(QStringLiteral("open (header, info, lists, all frames)"), open[0], QStringLiteral("ms"));
    const AcsAnimation &first = character->animations().first();
    table.value(QStringLiteral("first frame composed (2 images decoded)"),
                Bench::timeMs([&] { character->frameImage(first.frames.first()); }), QStringLiteral("ms"));
    const std::vector<Bench::Figures> cached = Bench::inTurns(
        runs, {[&] { return Bench::timeMs([&] { character->frameImage(first.frames.first()); }); }});
    table.row(QStringLiteral("same frame again (images cached)"), cached[0], QStringLiteral("ms"));
    const double allImages = Bench::timeMs([&] {
        for (int i = 0; i < character->imageCount(); ++i)
            character->image(i);
    });
    table.value(QStringLiteral("decode every image once"), allImages, QStringLiteral("ms"),
                QStringLiteral("%1 ms an image").arg(allImages / character->imageCount(), 0, 'f', 2));
    table.value(QStringLiteral("every image's region"), Bench::timeMs([&] {
                    for (int i = 0; i < character->imageCount(); ++i)
                        character->imageRegion(i);
                }),
                QStringLiteral("ms"));
    const std::vector<Bench::Figures> play =
        Bench::inTurns(runs, {[&] {
                           return Bench::timeMs([&] {
                               AcsPlayback::Options o;
                               o.randomBranches = true;
                               for (const AcsAnimation &a : character->animations())
                                   AcsPlayback::play(a, o);
                           });
                       }});
    table.row(QStringLiteral("frame sequences of all 40 animations"), play[0], QStringLiteral("ms"));
    const qint64 decoded = heapBytes();
    table.value(QStringLiteral("heap held by the open character"), double(opened - before) / 1e6,
                QStringLiteral("MB"), QStringLiteral("file %1 MB").arg(double(fileBytes) / 1e6, 0, 'f', 1));
    table.value(QStringLiteral("heap after decoding every image"), double(decoded - before) / 1e6,
                QStringLiteral("MB"),
                QStringLiteral("cache bound %1 MB")
                    .arg(AcsCharacter::defaultCacheBytes / (1024.0 * 1024.0), 0, 'f', 0));

    // Through the character loader, as Select Agent loads a character.
    const qint64 beforeLoad = heapBytes();
    CharacterDefinition loaded = CharacterFile::load(path);
    const qint64 afterLoad = heapBytes();
    const std::vector<Bench::Figures> load =
        Bench::inTurns(runs, {[&] { return Bench::timeMs([&] { CharacterFile::load(path); }); }});
    table.row(QStringLiteral("loader: load (file read, definition built)"), load[0], QStringLiteral("ms"));
    const CharacterFrame &firstLoaded = loaded.animation(loaded.idleAnimation)->frames.first();
    table.value(QStringLiteral("loader: first picture drawn"),
                Bench::timeMs([&] { loaded.artwork->picture(firstLoaded, -1); }), QStringLiteral("ms"));
    table.value(QStringLiteral("heap held by the loaded character"), double(afterLoad - beforeLoad) / 1e6,
                QStringLiteral("MB"));
    return 0;
}
