// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/character/CharacterDefinition.h"

#include <QList>

// One play of an animation by the clock: which of its frames is on show, when the next one is
// due, and when a play that ends has ended. The frames follow the animation's branches by chance
// (AcsPlayback), taken in slices of at most sliceSteps frames, so that an animation that loops for
// ever goes on slice after slice in bounded memory. Frames that last no time are passed over at
// once; a frame without a picture that lasts no time is never on show. An animation that cannot
// move the clock on (a loop of frames that last no time) ends after one slice rather than spin,
// and a clock that jumps far ahead (a machine waking from sleep) is followed from where the
// animation stands rather than frame by frame.
class AnimationRun
{
public:
    static constexpr int sliceSteps = 1000;
    // Most frames one advance() passes before it gives up catching up with the clock.
    static constexpr int maxStepsPerAdvance = 4 * sliceSteps;

    struct Entered {
        int frame = 0;
        qint64 atUs = 0;
    };

    AnimationRun() = default;
    // Starts animation (which must outlive the run) at startUs; the first frame comes on show at
    // the first advance() at or after startUs.
    AnimationRun(const CharacterAnimation *animation, qint64 startUs, quint32 seed);

    // Ends the play early: from nowUs on, the frames after the one on show follow its exit branch
    // where it has one, else the next frame, to the end (AcsPlayback::exit). Before any frame has
    // shown, the play ends at nowUs.
    void exitAt(qint64 nowUs);
    // Moves on to nowUs and returns the frames that came on show on the way, with when.
    QList<Entered> advance(qint64 nowUs);

    const CharacterAnimation *animation() const { return m_animation; }
    // The frame on show, an index into animation()->frames; -1 before the first one.
    int frame() const { return m_shown; }
    bool hasEnded() const { return m_ended; }
    qint64 endedAtUs() const { return m_endUs; }
    bool isExiting() const { return m_exiting; }
    // When the frame on show changes next or the play ends; -1 once it has ended.
    qint64 nextChangeUs() const { return m_ended ? -1 : m_nextUs; }

private:
    void startSlice(int fromFrame);
    qint64 durationUs(int frame) const;

    const CharacterAnimation *m_animation = nullptr;
    quint32 m_seed = 0;
    int m_slices = 0;
    QList<int> m_sequence;
    int m_next = -1;      // where the next slice starts; -1 when the sequence is the last
    qsizetype m_pos = 0;  // the next frame of m_sequence to enter
    qint64 m_nextUs = 0;  // when it enters
    qint64 m_sliceUs = 0; // time the slice has taken so far
    int m_entered = -1;   // the frame entered last
    int m_shown = -1;
    bool m_ended = true;
    bool m_exiting = false;
    qint64 m_endUs = 0;
};
