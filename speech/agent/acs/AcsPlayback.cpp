// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/acs/AcsPlayback.h"

#include <QRandomGenerator>

namespace {
constexpr int certainRoll = 99;

// Returns the branch a roll picks, or -1 for none. Probabilities add up in order, with negative
// ones counted as 0. With branches 30 and 50, a roll of 20 takes the first, 60 takes the second
// (running sum 80) and 90 takes none.
int branchTarget(const AcsFrame &frame, int roll)
{
    int sum = 0;
    for (const AcsBranch &branch : frame.branches) {
        sum += qMax(0, branch.probability);
        if (roll < sum)
            return branch.frame;
        // Once the running sum reaches 100 every roll has been matched, so later branches can
        // never be picked.
        if (sum >= 100)
            break;
    }
    return -1;
}
} // namespace

AcsPlayback::Sequence AcsPlayback::play(const AcsAnimation &animation, const Options &options)
{
    Sequence result;
    // The generator is seeded from options, so the same seed gives the same rolls and the same
    // frames.
    QRandomGenerator random(options.seed);
    const int count = int(animation.frames.size());
    int current = 0;
    // Play ends when a branch points outside the frames or the last frame is passed; an animation
    // with no frames gives an empty sequence.
    while (current >= 0 && current < count) {
        if (result.frames.size() >= options.maxSteps) {
            result.limited = true;
            break;
        }
        result.frames.append(current);
        // The roll of 99 takes a branch only when the running sum passes 99, that is, when it
        // reaches 100.
        const int roll = options.randomBranches ? int(random.bounded(100)) : certainRoll;
        const int target = branchTarget(animation.frames[current], roll);
        // The value -1 means no branch was taken, so play moves to the next frame.
        current = target >= 0 ? target : current + 1;
    }
    return result;
}

AcsPlayback::Sequence AcsPlayback::exit(const AcsAnimation &animation, int fromFrame, const Options &options)
{
    Sequence result;
    const int count = int(animation.frames.size());
    // A starting frame outside the animation gives an empty sequence that is not limited.
    if (fromFrame < 0 || fromFrame >= count)
        return result;
    int current = fromFrame;
    for (;;) {
        const int exitTo = animation.frames[current].exitFrame;
        // An exit frame outside the range counts as none, so play moves to the next frame. Exit
        // frames that point back into a loop are stopped only by maxSteps.
        current = exitTo >= 0 && exitTo < count ? exitTo : current + 1;
        if (current >= count)
            break;
        if (result.frames.size() >= options.maxSteps) {
            result.limited = true;
            break;
        }
        result.frames.append(current);
    }
    return result;
}
