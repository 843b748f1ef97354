// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"
#include "speech/agent/voice/VoiceCatalogue.h"

#include <QMap>

// The speech engine on Flite, for the English voices built into the program (slt, rms, awb and
// kal16). The library's voices are global, so every user shares one engine (shared()) and one
// worker thread does all of its work. A speech is synthesised an utterance at a time and streamed as
// it is made, resampled to outputRate, the rate of the eSpeak NG engine, so that a character's
// audio output serves either engine. The library does not say where its words stand in the text;
// they are found by looking for its tokens there, one after the other.
class FliteEngine : public SpeechEngine
{
public:
    // The engine shared by everyone in the process; started on first use and stopped when the last
    // user lets go of it.
    static std::shared_ptr<FliteEngine> shared();
    ~FliteEngine() override;

    // Throws LexoraError when no voice could be set up.
    void ensureReady() override;
    int sampleRate() const override { return outputRate; }
    // The voice's name is one of voices(); an unknown one makes the speech fail.
    void synthesize(const QString &text, const SpeechVoice &voice,
                    const std::shared_ptr<SpeechStream> &stream) override;
    bool hasVoice(const QString &name) const override;

    // The voices built in, whether or not they could be set up.
    static QVector<InstalledVoice> voices();

    static constexpr int outputRate = 22050;
    // Limits of the speaking rate, in words per minute, as the eSpeak NG engine has them.
    static constexpr int minimumRate = 80;
    static constexpr int maximumRate = 450;
    // No utterance is longer than this (UTF-16 units): the library plans a whole utterance before
    // its first sound, and a cancelled speech stops only between its sounds.
    static constexpr int longestUtterance = 400;

    // How much longer than its own a voice that speaks ownRate words per minute on its own makes
    // each sound to speak wordsPerMinute (clamped to the limits).
    static double durationStretch(int ownRate, int wordsPerMinute);
    // How far a character's pitch moves a voice from its own: the pitch in Hz against the 100 Hz
    // that eSpeak NG counts from, else the setting scaled as eSpeak NG scales it (50 is the voice's
    // own, each 50 an octave). So a character moves every voice the same way, and a woman's voice
    // stays one under a character made for a man's.
    static double pitchRatio(const SpeechVoice &voice);
    // Where text is cut into utterances: the end of each but the last, after the last punctuation
    // and space within longestUtterance, else after the last space, else at the limit. Empty for a
    // text that is one utterance.
    static QVector<int> utteranceBreaks(const QString &text);

private:
    struct Voice;

    FliteEngine();
    QString start();
    void stop();
    void speak(const SpeechJobThread::Job &job);

    mutable std::mutex m_mutex;
    QStringList m_ready;                                  // names of the voices set up
    QMap<QString, std::shared_ptr<Voice>> m_voicesByName; // worker thread only
    SpeechJobThread m_thread;
};
