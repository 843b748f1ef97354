// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/character/AnimationRun.h"

#include "speech/agent/character/FramePlayback.h"

AnimationRun::AnimationRun(const CharacterAnimation *animation, qint64 startUs, quint32 seed)
    : m_animation(animation), m_seed(seed), m_nextUs(startUs), m_ended(false), m_endUs(startUs)
{
    // The first slice is built now, but no frame enters before advance() reaches startUs.
    startSlice(0);
}

void AnimationRun::startSlice(int fromFrame)
{
    AcsPlayback::Options options;
    options.randomBranches = true;
    // Seeds differ from slice to slice of one run, so a loop need not repeat its branches.
    options.seed = m_seed + quint32(m_slices) * 0x9E3779B9u;
    options.maxSteps = sliceSteps;
    options.fromFrame = fromFrame;
    const AcsPlayback::Sequence sequence =
        m_animation ? AcsPlayback::play(*m_animation, options) : AcsPlayback::Sequence();
    ++m_slices;
    m_sequence = sequence.frames;
    // An unlimited sequence is the play's last: m_next of -1 ends the run once it is used up.
    m_next = sequence.limited ? sequence.next : -1;
    m_pos = 0;
    m_sliceUs = 0;
}

qint64 AnimationRun::durationUs(int frame) const
{
    // Negative durations count as zero.
    return qint64(qMax(0, m_animation->frames.at(frame).durationMs)) * 1000;
}

void AnimationRun::exitAt(qint64 nowUs)
{
    if (m_ended || m_exiting)
        return;
    m_exiting = true;
    const AcsPlayback::Sequence sequence =
        m_entered >= 0 ? AcsPlayback::exit(*m_animation, m_entered) : AcsPlayback::Sequence();
    m_sequence = sequence.frames;
    // Even a limited exit sequence starts no further slice; the run ends after it.
    m_next = -1;
    m_pos = 0;
    m_sliceUs = 0;
    // The frame on show is cut short.
    m_nextUs = nowUs;
}

QList<AnimationRun::Entered> AnimationRun::advance(qint64 nowUs)
{
    QList<Entered> entered;
    int steps = 0;
    bool caughtUp = false;
    while (!m_ended && m_nextUs <= nowUs) {
        if (m_pos >= m_sequence.size()) {
            // A slice that took no time would take none again: the animation stays where it is.
            if (m_next < 0 || m_sliceUs == 0) {
                m_ended = true;
                m_endUs = m_nextUs;
                break;
            }
            startSlice(m_next);
            continue;
        }
        // After maxStepsPerAdvance frames the run skips ahead to nowUs once; running out of steps
        // again returns, leaving the rest to a later call.
        if (steps++ >= maxStepsPerAdvance) {
            // Too far behind: go on from the present rather than step through what was missed.
            if (caughtUp)
                break;
            caughtUp = true;
            steps = 0;
            m_nextUs = nowUs;
        }
        const int frame = m_sequence.at(m_pos++);
        const CharacterFrame &f = m_animation->frames.at(frame);
        m_entered = frame;
        // A zero-length frame without a picture is still entered and reported, but the previous
        // frame stays on show.
        if (f.durationMs > 0 || f.hasPicture)
            m_shown = frame;
        // atUs is when the frame was due, which may lie before nowUs.
        entered.append({frame, m_nextUs});
        const qint64 d = durationUs(frame);
        m_nextUs += d;
        m_sliceUs += d;
    }
    return entered;
}
