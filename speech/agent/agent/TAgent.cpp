// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/agent/TAgent.h"

#include "speech/agent/agent/CharacterCollection.h"

namespace {
// The factory is shared by every agent. Each agent copies it when it is made, so a change only
// affects agents made afterwards.
TAgent::CharactersFactory &testFactory()
{
    static TAgent::CharactersFactory factory;
    return factory;
}
} // namespace

TAgent::TAgent(QObject *parent) : TAgent(AgentServices::standard(), parent) {}

TAgent::TAgent(AgentServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_factory(testFactory())
{
}

TAgent::~TAgent() = default;

void TAgent::setConnected(bool on)
{
    // Setting the state it already has does nothing, so repeated disconnects emit Shutdown only
    // once.
    if (on == m_connected)
        return;
    m_connected = on;
    if (on) {
        // The test factory gets this agent, which can then serve as the collection's AgentEvents.
        if (m_factory)
            m_characters = m_factory(*this);
        else
            m_characters = std::make_unique<CharacterCollection>(*this, m_services);
        return;
    }
    // Destroying the collection unloads every character before Shutdown is queued. Because this
    // agent is the context, the signal is dropped if the agent is destroyed first.
    m_characters.reset();
    QMetaObject::invokeMethod(
        this, [this] { emit Shutdown(); }, Qt::QueuedConnection);
}

AgentCharacters &TAgent::Characters()
{
    if (!m_connected)
        setConnected(true);
    return *m_characters;
}

void TAgent::setCharactersFactoryForTesting(CharactersFactory factory)
{
    testFactory() = std::move(factory);
}

void TAgent::setVoice(const VoiceId &voice)
{
    // The voice is remembered even when the services have no chooseVoice, so voice() still reports
    // it.
    m_voice = voice;
    if (m_services.chooseVoice)
        m_services.chooseVoice(voice);
}

void TAgent::setBookLanguage(const QString &language)
{
    // The language is kept for bookLanguage() whether or not the services take it.
    m_bookLanguage = language;
    if (m_services.bookLanguage)
        m_services.bookLanguage(language);
}

VoiceCatalogue TAgent::voices() const
{
    // Without a voices function the catalogue is empty and no engine is started.
    return m_services.voices ? m_services.voices() : VoiceCatalogue();
}
