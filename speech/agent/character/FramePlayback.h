// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRandomGenerator>

// Chooses the frames an animation shows. After each frame a random roll from 0 to 99 picks one of
// the frame's branches (their probabilities add up in file order; a roll below the running sum
// takes that branch), else the next frame follows; the animation ends after its last frame.
// Branches may form loops that never end (looping animations are made that way), so every
// sequence stops after a step limit and says so, with the frame that would have come next, from
// which a player can go on.
//
// The functions take any animation whose frames have branches (each with a frame and a
// probability) and an exit frame, so that the character files of version 2 and the characters
// the speaking-character component plays follow the same rules.
namespace AcsPlayback {

struct Options {
    // Without random branches the roll is always 99: only a branch that is certain (the running
    // sum reaches 100) is taken, so the same animation always gives the same frames.
    bool randomBranches = false;
    quint32 seed = 0;
    // Most frames a sequence may show.
    int maxSteps = 1000;
    // Where play() starts: 0 for a whole play, or where a limited sequence said it would go on.
    int fromFrame = 0;
};

struct Sequence {
    QList<int> frames;
    // True when the step limit cut the sequence short.
    bool limited = false;
    // When limited, the frame that would have followed the last one; -1 otherwise.
    int next = -1;
};

namespace Detail {
constexpr int certainRoll = 99;

template <typename Frame> int branchTarget(const Frame &frame, int roll)
{
    int sum = 0;
    for (const auto &branch : frame.branches) {
        sum += qMax(0, int(branch.probability));
        if (roll < sum)
            return int(branch.frame);
        if (sum >= 100)
            break;
    }
    return -1;
}
} // namespace Detail

// The frames of a play of animation from options.fromFrame (its first frame for a whole play).
template <typename Animation> Sequence play(const Animation &animation, const Options &options = {})
{
    Sequence result;
    QRandomGenerator random(options.seed);
    const int count = int(animation.frames.size());
    int current = options.fromFrame;
    while (current >= 0 && current < count) {
        if (result.frames.size() >= options.maxSteps) {
            result.limited = true;
            result.next = current;
            break;
        }
        result.frames.append(current);
        const int roll = options.randomBranches ? int(random.bounded(100)) : Detail::certainRoll;
        const int target = Detail::branchTarget(animation.frames[current], roll);
        current = target >= 0 ? target : current + 1;
    }
    return result;
}

// The frames shown when the animation is asked to end while fromFrame is on screen: each frame's
// exit branch is followed where it has one, else the next frame; random branches are ignored.
// fromFrame itself is not repeated.
template <typename Animation>
Sequence exit(const Animation &animation, int fromFrame, const Options &options = {})
{
    Sequence result;
    const int count = int(animation.frames.size());
    if (fromFrame < 0 || fromFrame >= count)
        return result;
    int current = fromFrame;
    for (;;) {
        const int exitTo = int(animation.frames[current].exitFrame);
        current = exitTo >= 0 && exitTo < count ? exitTo : current + 1;
        if (current >= count)
            break;
        if (result.frames.size() >= options.maxSteps) {
            result.limited = true;
            result.next = current;
            break;
        }
        result.frames.append(current);
    }
    return result;
}

} // namespace AcsPlayback
