// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <memory>

// Where a character's speech goes: mono signed 16-bit samples, played one after the other in the
// order they were written. An output never decides when a speech has ended; it says how much of
// what it took is still to be heard, and a speech through an output that cannot tell is counted by
// the character's clock.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // Hands over up to count samples; returns how many were taken. The rest is offered again later.
    virtual qint64 write(const qint16 *samples, qint64 count) = 0;
    // False for an output that makes no sound.
    virtual bool isAudible() const = 0;
    // How many of the samples taken are still to be heard, waiting in the output or held by the
    // device; -1 for an output that cannot tell (one that makes no sound), whose audio is taken to
    // play by the clock. Once stop() has dropped them, they are not counted.
    virtual qint64 unheard() const { return -1; }
    // Drops the samples not yet heard, so that the output falls silent at once: within 100 ms, and
    // through a short fade rather than in one step.
    virtual void stop() {}
};

// Takes every sample and makes no sound: for machines without an audio device, and for tests.
class NullAudioOutput : public AudioOutput
{
public:
    qint64 write(const qint16 *, qint64 count) override { return count; }
    bool isAudible() const override { return false; }
};

// The default audio device through Qt Multimedia at sampleRate, or the null output when there is
// no device or it cannot be opened. Call on the GUI thread. Audio that starts from silence fades
// in; destroying the output while it plays fades out, waiting briefly for the device to play that.
// The device holds more while the output's thread is seen to wake late, so that a busy machine
// does not break the sound up; when nothing plays, the device is closed and nothing wakes.
std::unique_ptr<AudioOutput> createAudioOutput(int sampleRate);
