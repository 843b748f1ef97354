// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/acs/AcsTypes.h"

#include <QList>

// Chooses the frames an animation shows. After each frame a random roll from 0 to 99 picks one of
// the frame's branches (their probabilities add up in file order; a roll below the running sum
// takes that branch), else the next frame follows; the animation ends after its last frame.
// Branches may form loops that never end (looping animations are made that way), so every
// sequence stops after a step limit and says so.
namespace AcsPlayback {

struct Options
{
    // Without random branches the roll is always 99: only a branch that is certain (the running
    // sum reaches 100) is taken, so the same animation always gives the same frames.
    bool randomBranches = false;
    quint32 seed = 0;
    // Most frames a sequence may show.
    int maxSteps = 1000;
};

struct Sequence
{
    QList<int> frames;
    // True when the step limit cut the sequence short.
    bool limited = false;
};

// The frames of a whole play of animation from its first frame.
Sequence play(const AcsAnimation &animation, const Options &options = {});

// The frames shown when the animation is asked to end while fromFrame is on screen: each frame's
// exit branch is followed where it has one, else the next frame; random branches are ignored.
// fromFrame itself is not repeated.
Sequence exit(const AcsAnimation &animation, int fromFrame, const Options &options = {});

} // namespace AcsPlayback
