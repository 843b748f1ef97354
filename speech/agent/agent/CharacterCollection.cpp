// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/agent/CharacterCollection.h"

#include "common/LexoraError.h"
#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/screen/CharacterWindow.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/SpeechEngine.h"

#include <QCoreApplication>

namespace {
// All the user messages here use the "CharacterCollection" translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("CharacterCollection", text);
}

// The request a load returns; it has nothing to wait for.
class LoadRequest : public AgentRequest
{
};
} // namespace

CharacterCollection::CharacterCollection(AgentEvents &events, AgentServices services)
    : m_events(events), m_services(std::move(services))
{
}

CharacterCollection::~CharacterCollection()
{
    unloadAll();
}

AgentRequestPtr CharacterCollection::Load(const QString &id, const QString &key)
{
    // A duplicate id is rejected before any file is read, so the loaded character stays as it is.
    if (m_loaded.count(id))
        throw LexoraError(tr("The speaking character %1 is already loaded").arg(id));
    if (key.isEmpty())
        throw LexoraError(tr("No character file was given for the speaking character %1").arg(id));
    // If reading the file fails, the load stops here, before an engine is made.
    CharacterDefinition definition = CharacterFile::load(key);
    // Made with the first character, not when the agent connects: a reader that never shows one
    // never loads or starts a speech engine.
    if (!m_engine)
        m_engine = m_services.engine();
    // The shared engine is kept even when this throws, so each later load asks it again.
    m_engine->ensureReady();

    Loaded loaded;
    // Each character gets the shared engine, its own audio output and the shared clock.
    loaded.character = std::make_unique<SpeakingCharacter>(
        id, std::move(definition), m_engine, m_services.audio(m_engine->sampleRate()), m_services.clock);
    // A second output for frame sounds is made only when the artwork has at least one sound. With
    // a count of 0 the character has none.
    if (loaded.character->definition().artwork && loaded.character->definition().artwork->soundCount() > 0)
        loaded.character->setSoundOutput(m_services.audio(m_engine->sampleRate()), m_services.decodeSound);
    loaded.window = std::make_unique<CharacterWindow>(loaded.character.get());
    SpeakingCharacter *character = loaded.character.get();
    // The lambdas copy events and id. With context as the receiver they run on its thread and stop
    // when it is destroyed.
    AgentEvents *events = &m_events;
    QObject *context = events->eventContext();
    QObject::connect(character, &SpeakingCharacter::requestCompleted, context,
                     [events](const AgentRequestPtr &request) { events->requestCompleted(request); });
    QObject::connect(character, &SpeakingCharacter::hidden, context,
                     [events, id](short cause) { events->characterHidden(id, cause); });
    QObject::connect(character, &SpeakingCharacter::clicked, context,
                     [events, id](short button, short shift, short x, short y) {
                         events->characterClicked(id, button, shift, x, y);
                     });
    // The character is stored only after every step has succeeded, so a load that throws leaves
    // the collection unchanged.
    m_loaded.emplace(id, std::move(loaded));

    const AgentRequestPtr request = std::make_shared<LoadRequest>();
    // The completion is queued, so it arrives after Load has returned and the caller holds the
    // request it is compared with.
    QMetaObject::invokeMethod(
        context, [events, request] { events->requestCompleted(request); }, Qt::QueuedConnection);
    return request;
}

AgentCharacter *CharacterCollection::Character(const QString &id)
{
    SpeakingCharacter *character = find(id);
    if (!character)
        throw LexoraError(tr("The speaking character %1 is not loaded").arg(id));
    return character;
}

void CharacterCollection::Unload(const QString &id)
{
    const auto it = m_loaded.find(id);
    if (it != m_loaded.end())
        remove(it);
}

void CharacterCollection::unloadAll()
{
    // Each remove erases the entry it is given, so the loop ends once the map is empty.
    while (!m_loaded.empty())
        remove(m_loaded.begin());
}

void CharacterCollection::remove(std::map<QString, Loaded>::iterator it)
{
    // The window goes first: it watches the character.
    Loaded loaded = std::move(it->second);
    // The entry leaves the map before anything is destroyed, so find and windowOf return null for
    // the id while it is torn down.
    m_loaded.erase(it);
    loaded.window.reset();
    loaded.character.reset();
}

SpeakingCharacter *CharacterCollection::find(const QString &id) const
{
    const auto it = m_loaded.find(id);
    // An unknown id gives null instead of throwing; Character() turns that into an error.
    return it == m_loaded.end() ? nullptr : it->second.character.get();
}

CharacterWindow *CharacterCollection::windowOf(const QString &id) const
{
    const auto it = m_loaded.find(id);
    return it == m_loaded.end() ? nullptr : it->second.window.get();
}
