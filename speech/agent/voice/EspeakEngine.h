// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"
#include "speech/agent/voice/VoiceCatalogue.h"

// The speech engine on libespeak-ng. The library keeps one global instance, so every user shares
// one engine (shared()) and one worker thread does all of its work: it starts the library, lists
// its voices, warms it up with a short text, and then synthesises the queued speeches one after the
// other. Word positions from the library (code points counted from one) are turned into UTF-16
// indexes of the text as given.
class EspeakEngine : public SpeechEngine
{
public:
    // The engine shared by everyone in the process; started on first use and kept until the process
    // ends.
    static std::shared_ptr<EspeakEngine> shared();
    ~EspeakEngine() override;

    void ensureReady() override;
    int sampleRate() const override;
    void synthesize(const QString &text, const SpeechVoice &voice,
                    const std::shared_ptr<SpeechStream> &stream) override;
    // A voice is named as in voices(), a variant of it after a plus sign ("en+f3").
    bool hasVoice(const QString &name) const override;

    // The voices and their variants installed, as the library lists them; empty when it could not
    // start. Waits until the engine has started. Voices that need MBROLA are left out: they speak at
    // another sample rate.
    QVector<InstalledVoice> voices() const;
    QVector<InstalledVoice> variants() const;

    // Engine's limits of the speaking rate, in words per minute; rates outside are clamped.
    static constexpr int minimumRate = 80;
    static constexpr int maximumRate = 450;

    // The engine's pitch setting (0 to 100) nearest a voice pitch in Hz. The setting scales the
    // voice's base pitch by 2^((setting - 50) / 50), and the default voice speaks at about 100 Hz.
    static int pitchForHz(int hz, double baseHz = defaultVoiceHz);
    // The default voice's pitch, and that of its female variant (whose range is 140 to 240 Hz).
    static constexpr double defaultVoiceHz = 100.0;
    static constexpr double femaleVoiceHz = 183.0;
    // The engine's name of the voice a speech is made with: the one named, or the default voice; a
    // female character without a voice of its own gets the default voice's female variant.
    static QString voiceNameFor(const SpeechVoice &voice);
    // The pitch setting for the voice, its pitch in Hz counted from the base of the voice it gets.
    static int pitchFor(const SpeechVoice &voice);

private:
    EspeakEngine();
    QString start();
    void speak(const SpeechJobThread::Job &job);
    void selectVoice(const SpeechVoice &voice);

    mutable std::mutex m_mutex;
    int m_sampleRate = 0;
    QVector<InstalledVoice> m_voices;
    QVector<InstalledVoice> m_variants;
    QString m_voice; // worker thread only
    SpeechJobThread m_thread;
};
