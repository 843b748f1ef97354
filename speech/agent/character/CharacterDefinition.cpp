// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/character/CharacterDefinition.h"

#include "speech/agent/character/FramePlayback.h"

namespace {
// The frames of a play that takes only certain branches, and where in them the loop starts (-1
// when the play ends). Such a play is the same every time, so a frame seen twice is a loop.
struct CertainPath {
    QList<int> frames;
    int loopStart = -1;
};

CertainPath certainPath(const CharacterAnimation &animation)
{
    AcsPlayback::Options options;
    options.maxSteps = int(animation.frames.size()) + 1;
    CertainPath path;
    const AcsPlayback::Sequence played = AcsPlayback::play(animation, options);
    QVector<int> firstSeen(animation.frames.size(), -1);
    for (int i = 0; i < played.frames.size(); ++i) {
        const int frame = played.frames.at(i);
        if (firstSeen.at(frame) >= 0) {
            path.loopStart = firstSeen.at(frame);
            return path;
        }
        firstSeen[frame] = i;
        path.frames.append(frame);
    }
    return path;
}
} // namespace

bool CharacterAnimation::loops() const
{
    return certainPath(*this).loopStart >= 0;
}

qint64 CharacterAnimation::introUs() const
{
    const CertainPath path = certainPath(*this);
    const int end = path.loopStart >= 0 ? path.loopStart : int(path.frames.size());
    qint64 total = 0;
    for (int i = 0; i < end; ++i)
        total += qint64(frames.at(path.frames.at(i)).durationMs) * 1000;
    return total;
}

QByteArray CharacterArtwork::sound(int) const
{
    return {};
}

int CharacterArtwork::soundCount() const
{
    return 0;
}

const CharacterAnimation *CharacterDefinition::animation(const QString &animationName) const
{
    const QString key = animationName.toLower();
    auto it = animations.constFind(key);
    if (it == animations.constEnd()) {
        const auto alias = aliases.constFind(key);
        if (alias != aliases.constEnd())
            it = animations.constFind(alias->toLower());
    }
    return it == animations.constEnd() ? nullptr : &it.value();
}

QStringList CharacterDefinition::requiredAnimations()
{
    return {QStringLiteral("Show"), QStringLiteral("Hide"), QStringLiteral("Read"),
            QStringLiteral("ReadReturn")};
}
