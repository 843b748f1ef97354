// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <memory>

// Where a character's speech goes: mono signed 16-bit samples, played one after the other in the
// order they were written. An output never decides when a speech has ended; the character counts
// that by its own clock from the samples it handed over.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // Hands over up to count samples; returns how many were taken. The rest is offered again later.
    virtual qint64 write(const qint16 *samples, qint64 count) = 0;
    // False for an output that makes no sound.
    virtual bool isAudible() const = 0;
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
std::unique_ptr<AudioOutput> createAudioOutput(int sampleRate);
