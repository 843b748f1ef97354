// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/TAgent.h"

#include "common/LexoraError.h"

#include <QCoreApplication>

namespace {
// Placeholder collection until the character component lands: every load fails clearly.
class UnavailableCharacters : public AgentCharacters
{
public:
    // Each call throws LexoraError naming id, so a load through this collection never returns a
    // request.
    AgentRequestPtr Load(const QString &id, const QString &) override
    {
        throw LexoraError(QCoreApplication::translate("TAgent", "Cannot load the speaking character %1").arg(id));
    }
    AgentCharacter *Character(const QString &id) override
    {
        throw LexoraError(QCoreApplication::translate("TAgent", "The speaking character %1 is not loaded").arg(id));
    }
    void Unload(const QString &id) override
    {
        throw LexoraError(QCoreApplication::translate("TAgent", "The speaking character %1 is not loaded").arg(id));
    }
};
} // namespace

TAgent::TAgent(QObject *parent) : QObject(parent) {}
TAgent::~TAgent() = default;

void TAgent::setConnected(bool on)
{
    m_connected = on;
    // The collection is made on the first connect and kept after a disconnect, so a later connect
    // reuses it.
    if (on && !m_characters)
        m_characters = std::make_unique<UnavailableCharacters>();
}

AgentCharacters &TAgent::Characters()
{
    // Connecting first makes sure m_characters is set before it is dereferenced.
    if (!m_connected)
        setConnected(true);
    return *m_characters;
}
