// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"
#include "speech/agent/agent/AgentServices.h"
#include "speech/agent/voice/VoiceSettings.h"
#include "speech/export/AudiobookPlan.h"
#include "speech/export/OpusFileWriter.h"

#include <functional>
#include <memory>

class SpeechEngine;

// Speaks stretches of a book as reading aloud speaks them, into files instead of a sound device:
// the same pieces cut from the text, a heading spoken as its number, the speed tag in front, the
// chosen voice (or the character's own) through the engines AgentServices makes, and between pieces
// nothing but the silence the engines make themselves. The audio is streamed (synthesised, handed
// on, encoded) while the next piece is being synthesised, so memory stays the same however long
// the stretch. No window is needed; the engine works on its own thread and the caller's thread
// encodes.
class AudiobookSpeaker
{
public:
    // What the speech sounds like.
    struct Voice {
        VoiceId choice;        // Agent > Voice; the character's own by default
        SpeechVoice character; // what the character file asks of eSpeak NG
        qint32 speed = 140;    // words per minute, as the speed tag gives it
        QString language;      // the book's (BookLanguage), for the character's own voice
    };

    // Receives count samples of speech; throws to stop.
    using Sink = std::function<void(const qint16 *samples, qsizetype count)>;
    // Asked as the speech goes on, with the samples made so far; false cancels.
    using GoOn = std::function<bool(qint64 samples)>;

    explicit AudiobookSpeaker(const Voice &voice, const AgentServices &services = AgentServices::standard());
    ~AudiobookSpeaker();
    AudiobookSpeaker(const AudiobookSpeaker &) = delete;
    AudiobookSpeaker &operator=(const AudiobookSpeaker &) = delete;

    // The audio's samples per second. Throws LexoraError when no engine can speak.
    int sampleRate();

    // Speaks the pieces of text from start until the piece that reaches end (-1: the end of the
    // text) into sink. Returns false when goOn said to stop; throws LexoraError when the engine
    // fails.
    bool speak(BookChars text, qint32 start, qint32 end, const Sink &sink, const GoOn &goOn);

    // Speaks track into the file path with tags: written under a temporary name and named only
    // once whole. Returns false, with no file written, when goOn said to stop; throws LexoraError
    // (no file written either) on failure. *seconds receives the file's duration.
    bool speakTrack(BookChars text, const AudiobookPlan::Track &track, const QString &path,
                    const OpusFileWriter::Tags &tags, const GoOn &goOn, double *seconds = nullptr);

    // How far the engine may synthesise ahead of the encoder, in seconds of audio per piece.
    static constexpr int AheadSeconds = 10;
    // Pieces handed to the engine before the first is done, so that it never waits for the encoder.
    static constexpr int PiecesInFlight = 3;

private:
    Voice m_voice;
    std::shared_ptr<SpeechEngine> m_engine;
};
