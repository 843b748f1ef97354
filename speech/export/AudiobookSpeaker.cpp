// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/export/AudiobookSpeaker.h"

#include "common/LexoraError.h"
#include "speech/SpeechPiece.h"
#include "speech/agent/voice/SpeechEngine.h"
#include "speech/agent/voice/SpeechText.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// The text's line break and blank line, as the main window sets them for reading aloud.
const QString LineBreak = QStringLiteral("\r");
const QString ParagraphBreak = QStringLiteral("\r\r");

// Wakes the encoding thread when any stream in flight has something for it. The streams' wake
// functions only set the flag; the waiting is done here.
struct Doorbell {
    std::mutex mutex;
    std::condition_variable rung;
    bool pending = false;

    void ring()
    {
        std::unique_lock lock(mutex);
        pending = true;
        rung.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        rung.wait_for(lock, std::chrono::milliseconds(200), [this] { return pending; });
        pending = false;
    }
};

} // namespace

AudiobookSpeaker::AudiobookSpeaker(const Voice &voice, const AgentServices &services) : m_voice(voice)
{
    if (services.chooseVoice)
        services.chooseVoice(voice.choice);
    if (services.bookLanguage)
        services.bookLanguage(voice.language);
    if (services.engine)
        m_engine = services.engine();
}

AudiobookSpeaker::~AudiobookSpeaker() = default;

int AudiobookSpeaker::sampleRate()
{
    if (!m_engine)
        throw LexoraError(QStringLiteral("No speech engine is available"));
    m_engine->ensureReady();
    return m_engine->sampleRate();
}

bool AudiobookSpeaker::speak(BookChars text, qint32 start, qint32 end, const Sink &sink, const GoOn &goOn)
{
    // The cap on samples each stream may hold synthesised but not yet taken. At a rate of 22050
    // samples a second and AheadSeconds 10, that is 220500 samples per stream, so with
    // PiecesInFlight streams about 30 seconds of audio at most wait in memory.
    const qint64 maxAhead = qint64(sampleRate()) * AheadSeconds;
    // The doorbell is held through shared pointers, so the wake function each stream keeps stays
    // valid for as long as that stream does.
    const auto doorbell = std::make_shared<Doorbell>();
    std::deque<std::shared_ptr<SpeechStream>> inFlight;
    // A negative start begins at the text's first character, and a start past the text begins at
    // its end.
    qint32 caret = qBound<qint32>(0, start, qint32(text.size()));
    bool allCut = false;
    // Cuts the next piece as ReadNextPiece does and hands it to the engine.
    const auto handOver = [&] {
        const SpeechPiece::Cut piece = SpeechPiece::cut(text, caret, LineBreak, ParagraphBreak);
        const SpeechText parsed = SpeechText::parse(SpeechPiece::speechText(m_voice.speed, piece.piece));
        SpeechVoice voice = m_voice.character;
        // A speed from the tag overrides the character's own words per minute; zero leaves the
        // character's as it is.
        if (parsed.wordsPerMinute > 0)
            voice.wordsPerMinute = parsed.wordsPerMinute;
        auto stream = std::make_shared<SpeechStream>([doorbell] { doorbell->ring(); }, maxAhead);
        m_engine->synthesize(parsed.spoken, voice, stream);
        inFlight.push_back(stream);
        // The last piece of the text ends at -1; reading aloud would go on from the start.
        if (piece.end < 0 || (end >= 0 && piece.next() >= end))
            allCut = true;
        else
            caret = piece.next();
    };
    // Cancels every stream still in the deque, the front one included, so the engine stops making
    // audio nobody will take.
    const auto cancelAll = [&] {
        for (const std::shared_ptr<SpeechStream> &stream : inFlight)
            stream->cancel();
    };

    // total counts every sample sent to the sink and is what goOn sees. taken counts only the
    // front stream's samples and restarts at 0 when that stream is popped.
    qint64 total = 0;
    qint64 taken = 0; // of the stream at the front
    try {
        // Fills the pipeline before encoding anything: up to PiecesInFlight (3) pieces are
        // synthesising, fewer when the stretch has fewer pieces.
        while (!allCut && int(inFlight.size()) < PiecesInFlight)
            handOver();
        // Only the front stream is read, so the audio keeps the text's order while later pieces
        // are still being synthesised.
        while (!inFlight.empty()) {
            const std::shared_ptr<SpeechStream> &front = inFlight.front();
            SpeechStream::Taken got = front->take();
            for (const SpeechChunk &chunk : got.chunks) {
                if (!chunk.samples.isEmpty())
                    sink(chunk.samples.constData(), chunk.samples.size());
                taken += chunk.samples.size();
                total += chunk.samples.size();
            }
            front->setPlayed(taken);
            // goOn is asked only after this take's samples are already in the sink. A null goOn
            // never stops the speech.
            if (goOn && !goOn(total)) {
                cancelAll();
                return false;
            }
            // A failed stream's last chunks still reach the sink before the throw. The catch below
            // then cancels the rest.
            if (got.state == SpeechStream::State::Failed)
                throw LexoraError(got.error);
            // A finished piece is replaced by the next one at once, keeping the pipeline full
            // until the text runs out. The continue skips the wait, since the new front may
            // already hold audio.
            if (got.state == SpeechStream::State::Finished) {
                inFlight.pop_front();
                taken = 0;
                if (!allCut)
                    handOver();
                continue;
            }
            // Waits only when a take brought nothing, so a stream that keeps producing is drained
            // without pauses.
            if (got.chunks.isEmpty())
                doorbell->wait();
        }
    } catch (...) {
        // Errors thrown by the sink and engine failures alike cancel everything in flight before
        // going on to the caller.
        cancelAll();
        throw;
    }
    return true;
}

bool AudiobookSpeaker::speakTrack(BookChars text, const AudiobookPlan::Track &track, const QString &path,
                                  const OpusFileWriter::Tags &tags, const GoOn &goOn, double *seconds)
{
    // The writer is made before any synthesis, so a folder that cannot be written throws before
    // the engine does any work.
    OpusFileWriter writer(path, sampleRate(), tags);
    const bool whole = speak(
        text, track.start, track.end,
        [&writer](const qint16 *samples, qsizetype count) { writer.write(samples, count); }, goOn);
    if (!whole) {
        writer.abandon();
        return false;
    }
    writer.finish();
    if (seconds)
        *seconds = writer.seconds();
    return true;
}
