// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/SpeechEngine.h"

SpeechStream::SpeechStream(std::function<void()> wake, qint64 maxAhead)
    : m_wake(std::move(wake)), m_maxAhead(maxAhead)
{
}

bool SpeechStream::push(SpeechChunk chunk)
{
    std::unique_lock lock(m_mutex);
    // The producer waits while more than maxAhead samples are pushed but unplayed. For example,
    // with maxAhead 22050, 30000 pushed and 5000 played gives 25000 > 22050, so it waits. The
    // chunk pushed after the wait may carry the total past maxAhead.
    while (!m_cancelled && m_pushed - m_played > m_maxAhead)
        m_room.wait(lock);
    if (m_cancelled)
        return false;
    m_pushed += chunk.samples.size();
    m_chunks.append(std::move(chunk));
    wakeLocked();
    return true;
}

void SpeechStream::finish()
{
    std::unique_lock lock(m_mutex);
    // Only the first finish or failure sets the state; the consumer is woken either way.
    if (m_state == State::Running)
        m_state = State::Finished;
    wakeLocked();
}

void SpeechStream::fail(const QString &message)
{
    std::unique_lock lock(m_mutex);
    if (m_state == State::Running) {
        m_state = State::Failed;
        m_error = message;
    }
    wakeLocked();
}

bool SpeechStream::isCancelled() const
{
    std::unique_lock lock(m_mutex);
    return m_cancelled;
}

SpeechStream::Taken SpeechStream::take()
{
    std::unique_lock lock(m_mutex);
    // Clearing the flag lets the next push wake the consumer again.
    m_wakePending = false;
    // The state is read under the same lock as the chunks, so a Finished state always comes with
    // every chunk pushed before it.
    return Taken{std::exchange(m_chunks, {}), m_state, m_error};
}

void SpeechStream::setPlayed(qint64 samples)
{
    std::unique_lock lock(m_mutex);
    // The played count only moves forward; a lower count leaves waiting producers asleep.
    if (samples > m_played) {
        m_played = samples;
        m_room.notify_all();
    }
}

void SpeechStream::cancel()
{
    std::unique_lock lock(m_mutex);
    m_cancelled = true;
    // Dropping the wake function and the chunks ends all further wake-ups. A producer blocked in
    // push() wakes and returns false.
    m_wake = nullptr;
    m_chunks.clear();
    m_room.notify_all();
}

void SpeechStream::wakeLocked()
{
    // One wake-up is enough until the consumer has taken what is there.
    if (m_wake && !m_wakePending) {
        m_wakePending = true;
        // This runs while the stream's mutex is held, which is why the wake function must only
        // post work.
        m_wake();
    }
}

bool SpeechEngine::hasVoice(const QString &name) const
{
    Q_UNUSED(name)
    return true;
}

SpeechJobThread::SpeechJobThread(std::function<QString()> start, std::function<void(const Job &)> speak,
                                 std::function<void()> stop)
    : m_start(std::move(start)), m_speak(std::move(speak)), m_stop(std::move(stop)),
      m_thread([this] { run(); })
{
}

SpeechJobThread::~SpeechJobThread()
{
    {
        std::unique_lock lock(m_mutex);
        m_quit = true;
        // Waiting speeches are cancelled and dropped, so run() never starts them.
        for (const Job &job : m_jobs)
            job.stream->cancel();
        m_jobs.clear();
        // A speech held back by a stream nobody plays any more would never let the thread end.
        if (m_current)
            m_current->cancel();
        m_wake.notify_all();
    }
    // The lock is released before joining, so that run() can take it to see m_quit.
    m_thread.join();
}

QString SpeechJobThread::waitUntilStarted() const
{
    std::unique_lock lock(m_mutex);
    while (!m_started)
        m_wake.wait(lock);
    return m_startError;
}

void SpeechJobThread::add(Job job)
{
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_wake.notify_all();
}

void SpeechJobThread::run()
{
    const QString error = m_start();
    {
        std::unique_lock lock(m_mutex);
        m_startError = error;
        m_started = true;
        m_wake.notify_all();
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // Clearing m_current under the lock means the destructor cancels only the speech
            // actually in progress.
            m_current.reset();
            while (!m_quit && m_jobs.empty())
                m_wake.wait(lock);
            if (m_quit)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_current = job.stream;
        }
        // A speech cancelled while queued is skipped, with neither finish nor fail.
        if (job.stream->isCancelled())
            continue;
        // When start failed, every job fails with its reason instead of being spoken.
        if (!error.isEmpty()) {
            job.stream->fail(error);
            continue;
        }
        m_speak(job);
    }
    // Stop runs only on quitting, and only after a start that succeeded.
    if (error.isEmpty() && m_stop)
        m_stop();
}
