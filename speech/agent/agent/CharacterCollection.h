// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/agent/AgentEvents.h"
#include "speech/agent/agent/AgentServices.h"
#include "speech/agent/base/Agent.h"

#include <map>

class CharacterWindow;
class SpeakingCharacter;

// The characters loaded into an agent, by identifier. Loading reads and checks the character file
// and gives the character its window, its audio output and a share of the speech engine; the
// character's events are reported to events, which the agent passes on as its signals.
class CharacterCollection : public AgentCharacters
{
public:
    // events must outlive the collection.
    CharacterCollection(AgentEvents &events, AgentServices services);
    ~CharacterCollection() override;

    // Loads the character file key under id. Throws LexoraError when id is already loaded, the file
    // cannot be read or the speech engine cannot work. The returned request completes at once,
    // through the event loop.
    AgentRequestPtr Load(const QString &id, const QString &key) override;
    // Throws LexoraError when id is not loaded.
    AgentCharacter *Character(const QString &id) override;
    // Unloading an identifier that is not loaded does nothing, so that a character whose load
    // failed can still be replaced.
    void Unload(const QString &id) override;

    void unloadAll();
    SpeakingCharacter *find(const QString &id) const;
    CharacterWindow *windowOf(const QString &id) const;

private:
    struct Loaded {
        std::unique_ptr<SpeakingCharacter> character;
        std::unique_ptr<CharacterWindow> window;
    };

    void remove(std::map<QString, Loaded>::iterator it);

    AgentEvents &m_events;
    AgentServices m_services;
    std::shared_ptr<SpeechEngine> m_engine;
    std::map<QString, Loaded> m_loaded;
};
