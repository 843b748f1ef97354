// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"

#include <deque>

class AudioOutput;

// Plays one speech: has the engine synthesise it, hands the audio to the output as it arrives and
// follows it by the clock. The speech starts when its first samples are handed over (or when the
// speech before it ends, if that is later) and ends at start + samples / rate, so its end never
// waits on the output's own idea of when it has drained. update() does the work; the wake function
// given at construction is posted whenever the engine has delivered something.
class SpeechPlayer
{
public:
    // A speech with little or no audio still lasts this long, so that a chain of empty pieces
    // does not spin.
    static constexpr qint64 minimumDurationUs = 100'000;
    // How far the engine may synthesise ahead of what has been played.
    static constexpr int aheadSeconds = 8;

    SpeechPlayer(SpeechEngine &engine, AudioOutput &output, std::function<void()> wake);
    ~SpeechPlayer();
    SpeechPlayer(const SpeechPlayer &) = delete;
    SpeechPlayer &operator=(const SpeechPlayer &) = delete;

    // Starts the synthesis of text. The speech will not start before notBeforeUs.
    void start(const QString &text, const SpeechVoice &voice, qint64 notBeforeUs);
    // Takes what the engine has made, feeds the output and moves the current word on. Returns true
    // once the speech has ended by the clock.
    bool update(qint64 nowUs);

    bool isDone() const { return m_done; }
    // True once all of the audio has arrived, so that endUs() is final.
    bool isSynthesised() const { return m_started && m_finished; }
    bool hasStarted() const { return m_started; }
    qint64 startUs() const { return m_startUs; }
    // When the first samples went to the output (for measurements).
    qint64 handedOverUs() const { return m_handedOverUs; }
    qint64 endUs() const;
    qint64 totalSamples() const { return m_total; }
    // The word being spoken, or nullptr before the first word and after a speech without words.
    const SpeechWord *currentWord() const;
    // Loudness of the audio being played, 0 (silence) to 1.
    float mouthLevel() const;
    // The engine's failure message; empty when it did not fail.
    QString failure() const { return m_failure; }

private:
    void receive(SpeechChunk &chunk);

    SpeechEngine &m_engine;
    AudioOutput &m_output;
    std::shared_ptr<SpeechStream> m_stream;
    int m_rate = 0;
    std::deque<QVector<qint16>> m_pending;
    qsizetype m_pendingOffset = 0;
    QVector<SpeechWord> m_words;
    int m_word = -1;
    QVector<float> m_levels; // peak of each block of blockSamples()
    float m_blockPeak = 0;
    qint64 m_blockFill = 0;
    qint64 m_total = 0;
    qint64 m_played = 0;
    qint64 m_notBeforeUs = 0;
    qint64 m_startUs = 0;
    qint64 m_handedOverUs = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_done = false;
    QString m_failure;
};
