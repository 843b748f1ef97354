// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"
#include "speech/agent/voice/VoiceCatalogue.h"

// The speech engine the characters speak through. Every speech goes to the engine of the voice the
// user chose, with the character's speed and pitch; with the character's own voice (the default)
// it goes to the eSpeak NG engine just as the character asks, except that a book in another
// language than English is read by eSpeak NG's voice of that language when it has one (the
// character's voice would spell out the letters or read the words as English). A chosen voice that cannot
// speak (no longer installed, its engine not starting, its audio at another rate) gives way to the
// character's own, with a warning in the log once for each such choice. Used on the GUI thread.
class ChosenVoiceEngine : public SpeechEngine
{
public:
    // espeak speaks the characters' own voices and the eSpeak NG voices; flite makes the Flite
    // engine when one of its voices is first chosen. choice, and language (the book's language as
    // an eSpeak NG voice name; none or "en" for English), are read at every speech.
    ChosenVoiceEngine(std::shared_ptr<SpeechEngine> espeak,
                      std::function<std::shared_ptr<SpeechEngine>()> flite,
                      std::shared_ptr<const VoiceId> choice,
                      std::shared_ptr<const QString> language = nullptr);

    // The eSpeak NG engine's: it speaks whenever a chosen voice cannot.
    void ensureReady() override;
    int sampleRate() const override;
    void synthesize(const QString &text, const SpeechVoice &voice,
                    const std::shared_ptr<SpeechStream> &stream) override;

private:
    SpeechEngine *flite();
    void giveWay(const VoiceId &chosen, const char *why);

    std::shared_ptr<SpeechEngine> m_espeak;
    std::function<std::shared_ptr<SpeechEngine>()> m_makeFlite;
    std::shared_ptr<SpeechEngine> m_flite;
    std::shared_ptr<const VoiceId> m_choice;
    std::shared_ptr<const QString> m_language;
    VoiceId m_warned; // the last choice that gave way
};
