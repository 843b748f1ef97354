// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/SpeechEngine.h"

SpeechStream::SpeechStream(std::function<void()> wake, qint64 maxAhead)
    : m_wake(std::move(wake)), m_maxAhead(maxAhead)
{
}

bool SpeechStream::push(SpeechChunk chunk)
{
    std::unique_lock lock(m_mutex);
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
    m_wakePending = false;
    return Taken{std::exchange(m_chunks, {}), m_state, m_error};
}

void SpeechStream::setPlayed(qint64 samples)
{
    std::unique_lock lock(m_mutex);
    if (samples > m_played) {
        m_played = samples;
        m_room.notify_all();
    }
}

void SpeechStream::cancel()
{
    std::unique_lock lock(m_mutex);
    m_cancelled = true;
    m_wake = nullptr;
    m_chunks.clear();
    m_room.notify_all();
}

void SpeechStream::wakeLocked()
{
    // One wake-up is enough until the consumer has taken what is there.
    if (m_wake && !m_wakePending) {
        m_wakePending = true;
        m_wake();
    }
}
