// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the version 2 character file reader: each input is read as a character and
// everything it offers is used (frames composed, regions built, sounds taken, frame sequences
// played); the same bytes are also fed to the decompressor directly. Only AcsFormatError may
// leave the reader; anything else, and every memory or undefined-behaviour fault, is a finding.
#include "speech/agent/acs/AcsCharacter.h"
#include "speech/agent/acs/AcsCompression.h"
#include "speech/agent/acs/AcsError.h"
#include "speech/agent/acs/AcsFileKind.h"
#include "speech/agent/acs/AcsPlayback.h"

#include <QLoggingCategory>
#include <cstdint>

namespace {
// Keeps one input's work small, so that the fuzzer spends its time on many inputs.
constexpr int maxFramesPerInput = 64;
constexpr qsizetype maxExpandedSize = 1 << 16;

void useCharacter(const AcsCharacter &c)
{
    // Large characters cost more per frame; compose fewer of them.
    const qint64 pixels = qint64(c.info().width) * c.info().height;
    int framesLeft =
        int(qBound(qint64(2), qint64(maxFramesPerInput) * 16384 / qMax<qint64>(pixels, 1), qint64(maxFramesPerInput)));
    AcsPlayback::Options options;
    options.randomBranches = true;
    options.seed = 7;
    options.maxSteps = 200;
    for (const AcsAnimation &a : c.animations()) {
        const AcsPlayback::Sequence played = AcsPlayback::play(a, options);
        AcsPlayback::play(a);
        for (int f : played.frames.mid(0, 4))
            AcsPlayback::exit(a, f, options);
        for (int f : played.frames) {
            if (framesLeft-- <= 0)
                return;
            const AcsFrame &frame = a.frames[f];
            c.frameImage(frame);
            c.frameRegion(frame);
            for (const AcsOverlay &o : frame.overlays)
                c.frameImage(frame, o.type);
            if (frame.sound >= 0)
                c.sound(frame.sound);
        }
    }
    for (int i = 0; i < qMin(c.imageCount(), 16); ++i)
        c.imageRegion(i);
    c.animation(c.info().name());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("lexora.agent.acs.info=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    AcsFileKind::detect(bytes, QStringLiteral("fuzz.acs"));
    try {
        AcsCharacter character(bytes, QStringLiteral("fuzz.acs"));
        character.setImageCacheLimit(32 * 1024 * 1024);
        useCharacter(character);
    } catch (const AcsFormatError &) {
    }
    if (size >= 3) {
        // The first two bytes choose the announced size, the rest is the compressed stream.
        const qsizetype expandedSize = qsizetype(data[0] | (data[1] << 8)) * 16 % maxExpandedSize;
        AcsCompression::expand(bytes.sliced(2), expandedSize);
    }
    return 0;
}
