// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/VoiceSettings.h"

#include <QString>
#include <QVector>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A word of synthesised speech: where it starts in the audio and where it stands in the text.
struct SpeechWord {
    qint64 sample = 0; // first sample of the word, counted from the start of the speech
    int position = 0;  // index of the word's first character in the spoken text (UTF-16 units)
    int length = 0;    // in UTF-16 units
};

// A stretch of synthesised audio (mono, signed 16 bit, at the engine's sample rate) with the words
// that start in it.
struct SpeechChunk {
    QVector<qint16> samples;
    QVector<SpeechWord> words;
};

// The hand-over of one speech from the thread that synthesises it to the GUI thread that plays it.
// The producer pushes chunks and then finishes or fails; the consumer takes chunks and reports how
// much it has played. The producer is held back while it is more than maxAhead samples ahead of
// playing, so that a text of any length never piles up its audio in memory. Every push, finish and
// failure wakes the consumer through the wake function, which must only post (never run) work on
// the consumer's thread; cancel() stops the producer and drops the wake function.
class SpeechStream
{
public:
    enum class State { Running, Finished, Failed };

    SpeechStream(std::function<void()> wake, qint64 maxAhead);

    // Producer side, any thread. push() blocks while the producer is too far ahead and returns
    // false once the stream is cancelled (the producer should then stop).
    bool push(SpeechChunk chunk);
    void finish();
    void fail(const QString &message);
    bool isCancelled() const;

    // Consumer side. take() hands over the chunks pushed so far together with the state they were
    // taken in, so that a finished stream is never mistaken for having no more audio to come.
    struct Taken {
        QVector<SpeechChunk> chunks;
        State state = State::Running;
        QString error;
    };
    Taken take();
    void setPlayed(qint64 samples);
    void cancel();

private:
    void wakeLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::function<void()> m_wake;
    const qint64 m_maxAhead;
    QVector<SpeechChunk> m_chunks;
    qint64 m_pushed = 0;
    qint64 m_played = 0;
    bool m_cancelled = false;
    bool m_wakePending = false;
    State m_state = State::Running;
    QString m_error;
};

// A speech synthesiser. Speeches are synthesised one after the other in the order they were asked
// for, off the GUI thread; each one's audio and words arrive through its stream.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;

    // Waits until the engine can speak. Throws LexoraError saying why it cannot (no speech data, ...).
    virtual void ensureReady() = 0;
    // Samples per second of the audio; valid once ensureReady() has returned.
    virtual int sampleRate() const = 0;
    // Queues text for synthesis with voice. Returns at once; the results arrive through stream.
    virtual void synthesize(const QString &text, const SpeechVoice &voice,
                            const std::shared_ptr<SpeechStream> &stream) = 0;
    // Whether the engine can speak with the voice named name. Waits until the engine has started;
    // false when it could not start. Engines that take any name (and fall back on their own) say yes.
    virtual bool hasVoice(const QString &name) const;
};

// The one thread that does all of an engine's work: it starts the engine and then synthesises the
// queued speeches one after the other, in the order they were asked for. A speech cancelled while
// it waits is skipped; when the engine could not start, every speech fails with the reason.
class SpeechJobThread
{
public:
    struct Job {
        QString text;
        SpeechVoice voice;
        std::shared_ptr<SpeechStream> stream;
    };

    // Each function runs on the thread: start first, returning why the engine cannot speak (empty
    // when it can); speak for every job; stop last, only after a start that succeeded. They must
    // not touch anything that is gone before this object.
    SpeechJobThread(std::function<QString()> start, std::function<void(const Job &)> speak,
                    std::function<void()> stop);
    // Cancels the speech in progress and those waiting, and waits for the thread to end.
    ~SpeechJobThread();
    SpeechJobThread(const SpeechJobThread &) = delete;
    SpeechJobThread &operator=(const SpeechJobThread &) = delete;

    // Waits until the engine has started; returns why it cannot speak, empty when it can.
    QString waitUntilStarted() const;
    void add(Job job);

private:
    void run();

    std::function<QString()> m_start;
    std::function<void(const Job &)> m_speak;
    std::function<void()> m_stop;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::shared_ptr<SpeechStream> m_current;
    bool m_quit = false;
    bool m_started = false;
    QString m_startError;
    std::thread m_thread; // last, so that it starts once everything above is in place
};
