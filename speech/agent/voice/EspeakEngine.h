// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"

#include <deque>
#include <thread>

// The speech engine on libespeak-ng. The library keeps one global instance, so every user shares
// one engine (shared()) and one worker thread does all of its work: it starts the library, warms
// it up with a short text, and then synthesises the queued speeches one after the other. Word
// positions from the library (code points counted from one) are turned into UTF-16 indexes of the
// text as given.
class EspeakEngine : public SpeechEngine
{
public:
    // The engine shared by everyone in the process; started on first use and stopped when the last
    // user lets go of it.
    static std::shared_ptr<EspeakEngine> shared();
    ~EspeakEngine() override;

    void ensureReady() override;
    int sampleRate() const override;
    void synthesize(const QString &text, const SpeechVoice &voice,
                    const std::shared_ptr<SpeechStream> &stream) override;

    // Engine's limits of the speaking rate, in words per minute; rates outside are clamped.
    static constexpr int minimumRate = 80;
    static constexpr int maximumRate = 450;

    // The engine's pitch setting (0 to 100) nearest a voice pitch in Hz. The setting scales the
    // voice's base pitch by 2^((setting - 50) / 50), and the default voice speaks at about 100 Hz.
    static int pitchForHz(int hz);

private:
    struct Job {
        QString text;
        SpeechVoice voice;
        std::shared_ptr<SpeechStream> stream;
    };

    EspeakEngine();
    void run();
    bool start();
    void speak(const Job &job);
    void selectVoice(const SpeechVoice &voice);

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_quit = false;
    bool m_started = false;
    QString m_startError;
    int m_sampleRate = 0;
    QString m_voice; // worker thread only
};
