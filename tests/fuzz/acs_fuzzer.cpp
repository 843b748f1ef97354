// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the version 2 character file reader: each input is read as a character and
// everything it offers is used (frames composed, regions built, sounds taken, frame sequences
// played); the same input is read again through the character loader's reader, whose animations
// are played by the clock with their exits, frames drawn with every mouth and sounds decoded; the
// same bytes are also fed to the decompressor and the sound decoder directly. Only AcsFormatError
// may leave the readers; anything else, and every memory or undefined-behaviour fault, a hang
// included, is a finding.
#include "speech/agent/character/AnimationRun.h"
#include "speech/agent/character/FramePlayback.h"
#include "speech/agent/formats/AcsCharacterReader.h"
#include "speech/agent/formats/acs/AcsCharacter.h"
#include "speech/agent/formats/acs/AcsCompression.h"
#include "speech/agent/formats/acs/AcsError.h"
#include "speech/agent/formats/acs/AcsFileKind.h"
#include "speech/agent/voice/WaveSound.h"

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
    int framesLeft = int(qBound(qint64(2), qint64(maxFramesPerInput) * 16384 / qMax<qint64>(pixels, 1),
                                qint64(maxFramesPerInput)));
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
void useDefinition(const CharacterDefinition &def)
{
    const qint64 pixels = qint64(def.size.width()) * def.size.height();
    int picturesLeft = int(qBound(qint64(2), qint64(maxFramesPerInput) * 16384 / qMax<qint64>(pixels, 1),
                                  qint64(maxFramesPerInput)));
    int animationsLeft = 16;
    for (const CharacterAnimation &a : def.animations) {
        if (animationsLeft-- <= 0)
            break;
        a.loops();
        a.introUs();
        def.animation(a.returnAnimation);
        // A few seconds of play by a clock that moves frame by frame, then an exit, then a jump.
        AnimationRun run(&a, 0, 7);
        qint64 now = 0;
        for (int step = 0; step < 200 && !run.hasEnded(); ++step) {
            const QList<AnimationRun::Entered> entered = run.advance(now);
            if (run.frame() >= 0 && picturesLeft > 0 && def.artwork) {
                --picturesLeft;
                def.artwork->picture(a.frames.at(run.frame()), step % (def.mouthShapes + 1) - 1);
            }
            for (const AnimationRun::Entered &e : entered)
                if (a.frames.at(e.frame).sound >= 0 && def.artwork && step < 4)
                    WaveSound::decode(def.artwork->sound(a.frames.at(e.frame).sound));
            if (step == 100)
                run.exitAt(now);
            const qint64 next = run.nextChangeUs();
            now = next > now ? next : now + 1000;
        }
        run.advance(now + (qint64(1) << 40));
    }
    for (const QString &name : CharacterDefinition::requiredAnimations())
        def.animation(name);
    def.animation(def.idleAnimation);
    def.animation(def.speakingAnimation);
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
    try {
        useDefinition(AcsCharacterReader().read(bytes, QStringLiteral("fuzz.acs")));
    } catch (const AcsFormatError &) {
    }
    WaveSound::decode(bytes);
    if (size >= 3) {
        // The first two bytes choose the announced size, the rest is the compressed stream.
        const qsizetype expandedSize = qsizetype(data[0] | (data[1] << 8)) * 16 % maxExpandedSize;
        AcsCompression::expand(bytes.sliced(2), expandedSize);
    }
    return 0;
}
