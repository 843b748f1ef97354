// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"

#include <deque>

class AudioOutput;

// Plays one speech: has the engine synthesise it, hands the audio to the output as it arrives and
// follows what the output says has been heard. The speech starts when its first samples are handed
// over (or when the speech before it ends, if that is later) and ends once the output has taken all
// of it and has no more than handOverLeadUs of it left to play, however late the output plays it;
// nothing of it is dropped, and the rest is heard while the next speech is being made. Through an output that
// cannot tell what it has played, the clock stands in: the speech ends at start + samples / rate. update()
// does the work; the wake function given at construction is posted whenever the engine has delivered
// something.
class SpeechPlayer
{
public:
    // A speech with little or no audio still lasts this long, so that a chain of empty pieces
    // does not spin.
    static constexpr qint64 minimumDurationUs = 100'000;
    // How far the engine may synthesise ahead of what has been played.
    static constexpr int aheadSeconds = 8;
    // What may still be left to hear of a speech when it ends: the next piece, asked for only when
    // this one ends, has that long to be synthesised and handed over, so that the output does not
    // run dry in between (a sound server that has run dry waits to fill its buffer again).
    static constexpr qint64 handOverLeadUs = 150'000;
    // An output that holds a speech's last samples and plays none of them for this long is taken
    // to be stuck, and the speech ends, so that reading goes on.
    static constexpr qint64 stuckUs = 2'000'000;

    SpeechPlayer(SpeechEngine &engine, AudioOutput &output, std::function<void()> wake);
    ~SpeechPlayer();
    SpeechPlayer(const SpeechPlayer &) = delete;
    SpeechPlayer &operator=(const SpeechPlayer &) = delete;

    // Starts the synthesis of text. The speech will not start before notBeforeUs.
    void start(const QString &text, const SpeechVoice &voice, qint64 notBeforeUs);
    // Takes what the engine has made, feeds the output and moves the current word on. Returns true
    // once the speech has been heard to its end.
    bool update(qint64 nowUs);

    bool isDone() const { return m_done; }
    // True once all of the audio has arrived, so that endUs() is final.
    bool isSynthesised() const { return m_started && m_finished; }
    bool hasStarted() const { return m_started; }
    qint64 startUs() const { return m_startUs; }
    // When the first samples went to the output (for measurements).
    qint64 handedOverUs() const { return m_handedOverUs; }
    // When the speech ends: once it has, when it did; before, when it will by the clock, or, through
    // an output that tells what it has played, when what it holds will have been heard.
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
    qint64 m_taken = 0;    // samples the output has taken
    qint64 m_unheard = -1; // what the output said at the last update
    qint64 m_lastUpdateUs = 0;
    qint64 m_progressUs = 0; // when the output was last seen to play
    qint64 m_endUs = -1;
    qint64 m_notBeforeUs = 0;
    qint64 m_startUs = 0;
    qint64 m_handedOverUs = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_done = false;
    QString m_failure;
};
