// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/ChosenVoiceEngine.h"

#include "speech/agent/base/AgentLog.h"

ChosenVoiceEngine::ChosenVoiceEngine(std::shared_ptr<SpeechEngine> espeak,
                                     std::function<std::shared_ptr<SpeechEngine>()> flite,
                                     std::shared_ptr<const VoiceId> choice,
                                     std::shared_ptr<const QString> language)
    : m_espeak(std::move(espeak)), m_makeFlite(std::move(flite)), m_choice(std::move(choice)),
      m_language(std::move(language))
{
}

void ChosenVoiceEngine::ensureReady()
{
    m_espeak->ensureReady();
}

int ChosenVoiceEngine::sampleRate() const
{
    return m_espeak->sampleRate();
}

void ChosenVoiceEngine::synthesize(const QString &text, const SpeechVoice &voice,
                                   const std::shared_ptr<SpeechStream> &stream)
{
    // With no choice shared, a default VoiceId is used. spoken keeps the caller's speed and pitch;
    // only its name is replaced when another voice speaks.
    const VoiceId chosen = m_choice ? *m_choice : VoiceId();
    SpeechVoice spoken = voice;
    switch (chosen.engine) {
    case VoiceId::Engine::Own:
        // The character's own voice reads a non-English book in eSpeak NG's voice of that
        // language: a language "de" that eSpeak NG has makes spoken.name "de". An empty, "en" or
        // missing language falls through to the final call.
        if (m_language && !m_language->isEmpty() && *m_language != QLatin1String("en") &&
            m_espeak->hasVoice(*m_language)) {
            spoken.name = *m_language;
            m_espeak->synthesize(text, spoken, stream);
            return;
        }
        break;
    case VoiceId::Engine::Espeak:
        if (m_espeak->hasVoice(chosen.espeakName())) {
            spoken.name = chosen.espeakName();
            m_espeak->synthesize(text, spoken, stream);
            return;
        }
        // giveWay only logs; break leads to the final call with the character's voice.
        giveWay(chosen, "is not installed");
        break;
    case VoiceId::Engine::Flite: {
        // The Flite engine is made here on first use, so it costs nothing until one of its voices
        // is chosen; it is null when no factory was given or the factory gave none.
        SpeechEngine *engine = flite();
        if (!engine || !engine->hasVoice(chosen.voice)) {
            giveWay(chosen, "is not available");
        } else if (engine->sampleRate() != sampleRate()) {
            // The character's audio output was made for the eSpeak NG engine's rate.
            giveWay(chosen, "speaks at another sample rate");
        } else {
            spoken.name = chosen.voice;
            engine->synthesize(text, spoken, stream);
            return;
        }
        break;
    }
    }
    // The fallback uses the caller's voice unchanged, not spoken.
    m_espeak->synthesize(text, voice, stream);
}

SpeechEngine *ChosenVoiceEngine::flite()
{
    // A factory that gave null is asked again at the next Flite speech, since m_flite stays empty.
    if (!m_flite && m_makeFlite)
        m_flite = m_makeFlite();
    return m_flite.get();
}

void ChosenVoiceEngine::giveWay(const VoiceId &chosen, const char *why)
{
    // Only the last choice that gave way is remembered: repeated speeches with one choice warn
    // once, but alternating between two failing choices warns at every switch.
    if (chosen == m_warned)
        return;
    m_warned = chosen;
    qCWarning(lcAgent).noquote() << "The voice" << chosen.toString() << why
                                 << "- the character's own voice speaks instead";
}
