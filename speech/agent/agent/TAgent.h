// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/agent/AgentEvents.h"
#include "speech/agent/agent/AgentServices.h"
#include "speech/agent/base/Agent.h"

#include <QObject>
#include <functional>
#include <memory>

// The agent control the main window owns: connects on demand and gives access to the character
// collection. Its signals carry the events of every loaded character, always from the event loop.
// Connecting starts the speech engine, so that it is warm by the time the first piece is spoken.
class TAgent : public QObject, public AgentEvents
{
    Q_OBJECT

public:
    // The standard services: libespeak-ng, the default audio device, the machine's clock.
    explicit TAgent(QObject *parent = nullptr);
    TAgent(AgentServices services, QObject *parent);
    ~TAgent() override;

    bool Connected() const { return m_connected; }
    // Connecting makes the collection; disconnecting unloads every character and then reports
    // Shutdown through the event loop.
    void setConnected(bool on);
    // Using the collection before Connected is set connects on demand.
    AgentCharacters &Characters();

    // The voice every character speaks with from its next speech on; the character's own at first.
    void setVoice(const VoiceId &voice);
    const VoiceId &voice() const { return m_voice; }
    // The voices there are to choose from; none when the services offer no choice.
    VoiceCatalogue voices() const;
    // The language of the book being read (an eSpeak NG language name, "en" for English): with the
    // character's own voice chosen, a book in another language is read by the voice of its language.
    void setBookLanguage(const QString &language);
    const QString &bookLanguage() const { return m_bookLanguage; }

    // Tests replace the character collection that connecting makes (for every agent made after the
    // call); pass an empty function to restore the real one.
    using CharactersFactory = std::function<std::unique_ptr<AgentCharacters>(TAgent &agent)>;
    static void setCharactersFactoryForTesting(CharactersFactory factory);

signals:
    // button 2 is the right button; x, y are screen coordinates.
    void Click(const QString &characterId, short button, short shift, short x, short y);
    void Hide(const QString &characterId, short cause);
    void RequestComplete(const AgentRequestPtr &request);
    void Shutdown();

private:
    // The character collection's events, passed on as the signals above.
    QObject *eventContext() override { return this; }
    void requestCompleted(const AgentRequestPtr &request) override { emit RequestComplete(request); }
    void characterHidden(const QString &id, short cause) override { emit Hide(id, cause); }
    void characterClicked(const QString &id, short button, short shift, short x, short y) override
    {
        emit Click(id, button, shift, x, y);
    }

    AgentServices m_services;
    CharactersFactory m_factory;
    bool m_connected = false;
    std::unique_ptr<AgentCharacters> m_characters;
    VoiceId m_voice;
    QString m_bookLanguage;
};
