// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeCharacter.h"

#include "common/LexoraError.h"

namespace {
// Spells a flag the way the log entries do, so a test can list "Show(true)" or
// "AutoPopupMenu(false)" in failing and match the entry exactly.
QString yesNo(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// The entry is logged before the failure check, so a call that throws still shows in the log. A
// call given a name fails when either its full entry, such as "Speak(hi,)", or that bare name is
// listed in failing.
void CharacterScript::call(const QString &entry, const QString &name)
{
    log << entry;
    if (failing.contains(entry) || (!name.isEmpty() && failing.contains(name)))
        throw LexoraError(failure.isEmpty() ? QStringLiteral("fake failure of ") + entry : failure);
}

void FakeCharacter::setAutoPopupMenu(bool on)
{
    m_script.call(QStringLiteral("AutoPopupMenu(%1)").arg(yesNo(on)));
}

AgentRequestPtr FakeCharacter::Show(bool fast)
{
    m_script.call(QStringLiteral("Show(%1)").arg(yesNo(fast)));
    // Each request returned here is new and kept nowhere; only Speak keeps its request, in
    // lastRequest.
    return std::make_shared<AgentRequest>();
}

AgentRequestPtr FakeCharacter::Hide()
{
    m_script.call(QStringLiteral("Hide()"));
    return std::make_shared<AgentRequest>();
}

AgentRequestPtr FakeCharacter::Play(const QString &animation)
{
    m_script.call(QStringLiteral("Play(%1)").arg(animation));
    return std::make_shared<AgentRequest>();
}

AgentRequestPtr FakeCharacter::Speak(const QString &text, const QString &url)
{
    // call throws before the appends below, so a failed Speak leaves spoken, urls and lastRequest
    // as they were.
    m_script.call(QStringLiteral("Speak(%1,%2)").arg(text, url), QStringLiteral("Speak"));
    spoken << text;
    urls << url;
    lastRequest = std::make_shared<AgentRequest>();
    return lastRequest;
}

bool FakeCharacter::Visible() const
{
    // The function is const, but logging is allowed because m_script is a reference to a script
    // the fake does not own.
    m_script.call(QStringLiteral("Visible"));
    return m_script.visible;
}

AgentRequestPtr FakeCharacter::speakShowing(const QString &text, const QString &shownText)
{
    // This goes through Speak with an empty url, so it logs "Speak(text,)" and fails whenever
    // Speak fails; shown grows only after Speak has succeeded.
    AgentRequestPtr request = Speak(text, QString());
    shown.append(shownText);
    return request;
}

void FakeCharacter::StopSpeaking()
{
    m_script.call(QStringLiteral("StopSpeaking"));
}

AgentRequestPtr FakeCharacters::Load(const QString &id, const QString &key)
{
    m_script.call(QStringLiteral("Load(%1,%2)").arg(id, key), QStringLiteral("Load"));
    // Loading an id a second time replaces the character already there, which destroys it and any
    // pointer Character gave out for it.
    m_loaded[id] = std::make_unique<FakeCharacter>(m_script);
    return std::make_shared<AgentRequest>();
}

AgentCharacter *FakeCharacters::Character(const QString &id)
{
    // The call is logged before the lookup, so a request for an id never loaded is logged and then
    // throws "not loaded".
    m_script.call(QStringLiteral("Character(%1)").arg(id), QStringLiteral("Character"));
    const auto it = m_loaded.find(id);
    if (it == m_loaded.end())
        throw LexoraError(QStringLiteral("not loaded"));
    return it->second.get();
}

void FakeCharacters::Unload(const QString &id)
{
    m_script.call(QStringLiteral("Unload(%1)").arg(id), QStringLiteral("Unload"));
    // Erasing an id that was never loaded does nothing.
    m_loaded.erase(id);
}

QStringList FakeCharacters::loadedIds() const
{
    QStringList ids;
    // std::map keeps its keys ordered, so the ids come out sorted rather than in the order they
    // were loaded.
    for (const auto &entry : m_loaded)
        ids << entry.first;
    return ids;
}

AgentCharacter *FakeCharacters::find(const QString &id) const
{
    const auto it = m_loaded.find(id);
    return it == m_loaded.end() ? nullptr : it->second.get();
}
