// SPDX-License-Identifier: GPL-3.0-or-later
// The character's frame sounds: decoded in the background, kept within a budget, and handed to
// their own output as the frames that carry them come on show.
#include "speech/agent/character/SpeakingCharacter.h"

#include "speech/agent/base/AgentClock.h"
#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/SpeechPlayer.h"
#include "speech/agent/voice/WaveSound.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace {
// Decoded frame sounds kept for playing again, in samples.
constexpr qint64 soundCacheSamples = qint64(4) * 1024 * 1024;
// A frame sound whose decoding ends later than this after its frame came on show is not played.
constexpr qint64 lateDecodingUs = 1'000'000;
} // namespace

// The decoded frame sounds, filled by a thread of the pool and read on the character's.
struct SpeakingCharacter::SoundDecoding {
    std::mutex mutex;
    std::map<int, QVector<qint16>> ready; // guarded by mutex
    qint64 readySamples = 0;              // guarded by mutex
    std::atomic<int> running{0};          // decoders at work
    std::atomic<bool> cancelled{false};
    SpeakingCharacter *owner = nullptr; // the character's thread only; cleared when it goes
};

SpeakingCharacter::~SpeakingCharacter()
{
    if (m_decoding) {
        m_decoding->cancelled.store(true);
        m_decoding->owner = nullptr;
    }
}

void SpeakingCharacter::setSoundOutput(std::unique_ptr<AudioOutput> output, WaveSound::Decoder decode)
{
    m_soundOutput = std::move(output);
    if (decode)
        m_decodeSound = std::move(decode);
    if (!m_soundOutput || !m_decodeSound || !m_definition.artwork || m_decoding)
        return;
    m_decoding = std::make_shared<SoundDecoding>();
    m_decoding->owner = this;
    // Sounds of up to 30 s take a while to decode: all of them are decoded at once, in the
    // background, so that the first frame to play one does not hold the animation up.
    QList<int> all;
    for (int i = 0; i < m_definition.artwork->soundCount(); ++i)
        all << i;
    decodeSounds(all);
}

bool SpeakingCharacter::isDecodingSounds() const
{
    return m_decoding && m_decoding->running.load() > 0;
}

void SpeakingCharacter::decodeSounds(const QList<int> &indices)
{
    QList<std::pair<int, QByteArray>> waves;
    for (int index : indices) {
        if (m_soundsAsked.contains(index))
            continue;
        m_soundsAsked.insert(index);
        waves.append({index, m_definition.artwork->sound(index)});
    }
    if (waves.isEmpty())
        return;
    const std::weak_ptr<SoundDecoding> weak = m_decoding;
    const int rate = m_engine->sampleRate();
    m_decoding->running.fetch_add(1);
    QThreadPool::globalInstance()->start([weak, waves, rate, decode = m_decodeSound] {
        for (const auto &entry : waves) {
            const int index = entry.first;
            const QByteArray &wave = entry.second;
            const std::shared_ptr<SoundDecoding> decoding = weak.lock();
            if (!decoding || decoding->cancelled.load())
                break;
            WaveSound::Decoded decoded = decode(wave, rate);
            if (!decoded.problem.isEmpty())
                qCInfo(lcAgent) << "frame sound" << index << "left out:" << decoded.problem;
            QVector<qint16> samples = std::move(decoded.samples);
            {
                const std::lock_guard<std::mutex> lock(decoding->mutex);
                if (const auto again = decoding->ready.find(index); again != decoding->ready.end()) {
                    decoding->readySamples -= again->second.size();
                    decoding->ready.erase(again);
                }
                // Within the budget, others make room; a sound larger than it is still kept.
                auto it = decoding->ready.begin();
                while (decoding->readySamples + samples.size() > soundCacheSamples &&
                       it != decoding->ready.end()) {
                    decoding->readySamples -= it->second.size();
                    it = decoding->ready.erase(it);
                }
                decoding->readySamples += samples.size();
                decoding->ready[index] = std::move(samples);
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, index] {
                    const std::shared_ptr<SoundDecoding> d = weak.lock();
                    if (d && d->owner)
                        d->owner->soundDecoded(index);
                },
                Qt::QueuedConnection);
        }
        if (const std::shared_ptr<SoundDecoding> decoding = weak.lock())
            decoding->running.fetch_sub(1);
    });
}

void SpeakingCharacter::soundDecoded(int index)
{
    m_soundsAsked.remove(index);
    if (index != m_soundWanted)
        return;
    m_soundWanted = -1;
    if (m_clock->nowUs() - m_soundWantedUs > lateDecodingUs || !m_visible)
        return;
    playSound(index);
    pumpSound();
    scheduleTick(m_clock->nowUs());
}

void SpeakingCharacter::playSound(int index)
{
    if (!m_soundOutput || !m_decoding)
        return;
    QVector<qint16> samples;
    bool ready = false;
    {
        const std::lock_guard<std::mutex> lock(m_decoding->mutex);
        const auto it = m_decoding->ready.find(index);
        if (it != m_decoding->ready.end()) {
            samples = it->second;
            ready = true;
        }
    }
    if (!ready) {
        // Decoded later, in the background; a sound pushed out of the kept ones is decoded again.
        m_soundWanted = index;
        m_soundWantedUs = m_clock->nowUs();
        decodeSounds({index});
        return;
    }
    m_soundWanted = -1;
    startSound(index, samples);
}

void SpeakingCharacter::startSound(int index, const QVector<qint16> &samples)
{
    if (samples.isEmpty())
        return;
    // A new sound cuts off what is left of the one before; the output fades out what is being heard
    // of it, so that the new one starts from silence instead of mid-waveform.
    m_soundOutput->stop();
    m_soundPending = samples;
    m_soundOffset = 0;
    emit soundStarted(index);
}

void SpeakingCharacter::pumpSound()
{
    while (m_soundOutput && m_soundOffset < m_soundPending.size()) {
        const qint64 left = m_soundPending.size() - m_soundOffset;
        const qint64 taken = m_soundOutput->write(m_soundPending.constData() + m_soundOffset, left);
        if (taken <= 0)
            return;
        m_soundOffset += taken;
    }
    if (!m_soundPending.isEmpty() && m_soundOffset >= m_soundPending.size()) {
        m_soundPending.clear();
        m_soundOffset = 0;
    }
}
