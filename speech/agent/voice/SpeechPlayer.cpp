// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/SpeechPlayer.h"

#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/AudioOutput.h"

#include <cstdlib>

namespace {
// The mouth follows the loudness in steps of this many milliseconds.
constexpr int levelBlockMs = 20;
} // namespace

SpeechPlayer::SpeechPlayer(SpeechEngine &engine, AudioOutput &output, std::function<void()> wake)
    : m_engine(engine), m_output(output)
{
    // The rate is kept at 1 or more because endUs() and update() divide by it. The stream may run
    // ahead of what has been played by aheadSeconds of audio: at 22050 Hz that is 176400 samples.
    m_rate = qMax(1, engine.sampleRate());
    m_stream = std::make_shared<SpeechStream>(std::move(wake), qint64(aheadSeconds) * m_rate);
}

SpeechPlayer::~SpeechPlayer()
{
    // The engine was given its own share of the stream in start(), so the stream is cancelled here
    // to stop it delivering to a player that is gone.
    m_stream->cancel();
}

void SpeechPlayer::start(const QString &text, const SpeechVoice &voice, qint64 notBeforeUs)
{
    // This is kept until update() sees the first audio; the start is then the later of that moment
    // and this one.
    m_notBeforeUs = notBeforeUs;
    m_engine.synthesize(text, voice, m_stream);
}

qint64 SpeechPlayer::endUs() const
{
    // Once the speech is done, the moment it ended is final.
    if (m_endUs >= 0)
        return m_endUs;
    // No report from the output yet, or an output that never reports: the clock decides. For
    // example, 44100 samples at 22050 Hz end 2,000,000 us after the start.
    if (m_unheard < 0)
        return m_startUs + qMax(m_total * 1'000'000 / m_rate, minimumDurationUs);
    // What the output holds plus what it has not yet taken, less the lead. For example, 11025 held
    // and nothing pending at 22050 Hz gives 500,000 - 150,000 = 350,000 us after the last update.
    const qint64 left =
        qMax<qint64>(0, (m_unheard + m_total - m_taken) * 1'000'000 / m_rate - handOverLeadUs);
    return qMax(m_startUs + minimumDurationUs, m_lastUpdateUs + left);
}

bool SpeechPlayer::update(qint64 nowUs)
{
    if (m_done)
        return true;
    // Chunks are taken first, so the start test and the feeding below already see the newest
    // audio.
    SpeechStream::Taken taken = m_stream->take();
    for (SpeechChunk &chunk : taken.chunks)
        receive(chunk);
    // A stream that is no longer running is noted once, so a failure is logged only once.
    if (taken.state != SpeechStream::State::Running && !m_finished) {
        m_finished = true;
        if (taken.state == SpeechStream::State::Failed) {
            m_failure = taken.error;
            qCWarning(lcAgent) << "speech failed:" << m_failure;
        }
    }
    // A speech that finished with no audio at all, whether empty or failed, still starts and then
    // lasts minimumDurationUs.
    if (!m_started && (m_total > 0 || m_finished)) {
        m_started = true;
        m_handedOverUs = nowUs;
        m_startUs = qMax(nowUs, m_notBeforeUs);
    }
    // The output may take only part of a buffer. The offset remembers where to go on at the next
    // update, and m_taken counts only what was accepted.
    while (!m_pending.empty()) {
        const QVector<qint16> &front = m_pending.front();
        const qint64 left = front.size() - m_pendingOffset;
        const qint64 accepted = m_output.write(front.constData() + m_pendingOffset, left);
        m_pendingOffset += accepted;
        m_taken += accepted;
        if (accepted < left)
            break;
        m_pending.pop_front();
        m_pendingOffset = 0;
    }
    if (!m_started)
        return false;
    const qint64 unheard = m_output.unheard();
    if (unheard >= 0) {
        // What the output still holds may include the end of the speech before this one.
        const qint64 heard = qBound<qint64>(m_played, m_taken - unheard, m_total);
        // The time is also set at the first report, so the stuck test counts from there.
        if (heard > m_played || unheard != m_unheard || m_progressUs == 0)
            m_progressUs = nowUs;
        m_played = heard;
    } else {
        // Without reports the clock is used: 500,000 us after the start at 22050 Hz gives 11025
        // samples.
        m_played = qBound<qint64>(0, (nowUs - m_startUs) * m_rate / 1'000'000, m_total);
    }
    m_unheard = unheard;
    m_lastUpdateUs = nowUs;
    // This lets the engine synthesise aheadSeconds beyond what has been played.
    m_stream->setPlayed(m_played);
    // Word samples never decrease (see receive), so walking forward from the current word is
    // enough.
    while (m_word + 1 < m_words.size() && m_words.at(m_word + 1).sample <= m_played)
        ++m_word;
    if (!m_finished)
        return false;
    const bool shortEnough = nowUs >= m_startUs + minimumDurationUs;
    bool heard = false;
    if (unheard < 0)
        heard = nowUs >= endUs();
    else
        heard = shortEnough && m_pending.empty() &&
                (unheard * 1'000'000 <= handOverLeadUs * m_rate || nowUs - m_progressUs >= stuckUs);
    if (heard) {
        m_done = true;
        m_endUs = nowUs;
        // By the clock the end is the computed time, not this update's time, which may come later.
        if (unheard < 0)
            m_endUs = m_startUs + qMax(m_total * 1'000'000 / m_rate, minimumDurationUs);
        m_stream->cancel();
    }
    return m_done;
}

void SpeechPlayer::receive(SpeechChunk &chunk)
{
    // Each word is a copy, so clamping it leaves the chunk untouched.
    for (SpeechWord word : std::as_const(chunk.words)) {
        // Words keep their order even if the engine's time stamps wobble.
        if (!m_words.isEmpty())
            word.sample = qMax(word.sample, m_words.constLast().sample);
        m_words.append(word);
    }
    // A block is 441 samples at 22050 Hz and at least 1 at any rate. A block left unfinished at
    // the end of a chunk carries its peak and fill over to the next chunk.
    const qint64 block = qMax<qint64>(1, qint64(m_rate) * levelBlockMs / 1000);
    for (qint16 s : std::as_const(chunk.samples)) {
        // A sample of -32768 gives exactly 1.0.
        m_blockPeak = qMax(m_blockPeak, float(std::abs(int(s))) / 32768.0f);
        if (++m_blockFill == block) {
            m_levels.append(m_blockPeak);
            m_blockPeak = 0;
            m_blockFill = 0;
        }
    }
    m_total += chunk.samples.size();
    // The samples are moved out of the caller's chunk, and empty ones are not queued.
    if (!chunk.samples.isEmpty())
        m_pending.push_back(std::move(chunk.samples));
}

const SpeechWord *SpeechPlayer::currentWord() const
{
    // This stays -1 until the played position reaches a word.
    return m_word >= 0 ? &m_words.at(m_word) : nullptr;
}

float SpeechPlayer::mouthLevel() const
{
    // There is silence before the start and once everything has been played.
    if (!m_started || m_played >= m_total)
        return 0;
    const qint64 block = qMax<qint64>(1, qint64(m_rate) * levelBlockMs / 1000);
    const qint64 index = m_played / block;
    // Past the last complete block, such as the final partial block, the level is 0.
    return index < m_levels.size() ? m_levels.at(int(index)) : 0;
}
