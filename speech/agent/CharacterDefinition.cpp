// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/CharacterDefinition.h"

// Sums the frames that play before loopFrom, or every frame when the animation does not loop, in
// microseconds. For example, durations of 100, 200 and 300 ms with loopFrom 1 give 100000.
qint64 CharacterAnimation::introUs() const
{
    const int end = loops() ? loopFrom : int(frames.size());
    qint64 total = 0;
    for (int i = 0; i < end; ++i)
        total += qint64(frames.at(i).durationMs) * 1000;
    return total;
}

qint64 CharacterAnimation::loopUs() const
{
    if (!loops())
        return 0;
    qint64 total = 0;
    for (int i = loopFrom; i < frames.size(); ++i)
        total += qint64(frames.at(i).durationMs) * 1000;
    return total;
}

// Negative times count as 0. A non-looping animation holds its last frame once its frames have
// played. A looping one reduces the time modulo one round and searches from loopFrom. For example,
// 100, 200 and 300 ms with loopFrom 1 at 700 ms: 600000 % 500000 = 100000, so the answer is frame
// 1.
int CharacterAnimation::frameAt(qint64 elapsedUs) const
{
    if (frames.isEmpty())
        return -1;
    qint64 t = qMax<qint64>(0, elapsedUs);
    const qint64 intro = introUs();
    int first = 0;
    if (t >= intro) {
        if (!loops())
            return int(frames.size()) - 1;
        const qint64 round = loopUs();
        // A loop whose frames all last 0 ms has a round of 0. It then stays at the loop's first
        // frame instead of taking a modulo by zero.
        t = round > 0 ? (t - intro) % round : 0;
        first = loopFrom;
    }
    for (int i = first; i < frames.size(); ++i) {
        const qint64 d = qint64(frames.at(i).durationMs) * 1000;
        if (t < d)
            return i;
        t -= d;
    }
    return int(frames.size()) - 1;
}

const CharacterAnimation *CharacterDefinition::animation(const QString &animationName) const
{
    // The name is lower-cased to match the keys. The result points into the hash and is null when
    // there is no such animation.
    const auto it = animations.constFind(animationName.toLower());
    return it == animations.constEnd() ? nullptr : &it.value();
}

QStringList CharacterDefinition::requiredAnimations()
{
    return {QStringLiteral("Show"), QStringLiteral("Hide"), QStringLiteral("Read"),
            QStringLiteral("ReadReturn")};
}
