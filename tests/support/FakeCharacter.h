// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/base/Agent.h"

#include <QStringList>
#include <map>
#include <memory>

// Stand-ins for the speaking character and its collection: they record every call and fail the
// ones a test names, so that the main window's control of the character is tested without a
// character file, a speech engine or a screen, and every way a call can fail is reached.

// What the fakes were asked, in order, and which of their calls fail. Several fakes can share one.
struct CharacterScript {
    // Entries such as "Show(false)", "Speak(text,url)", "Load(id,key)", "Visible".
    QStringList log;
    // Entries as the log has them; "Speak", "Load", "Character" and "Unload" fail every such call.
    QStringList failing;
    // The message a failing call throws; empty: "fake failure of " and its entry.
    QString failure;
    // What Visible() answers.
    bool visible = true;
    // What isAudible() answers.
    bool audible = true;

    // Logs entry, then throws if entry or the name of its call is failing.
    void call(const QString &entry, const QString &name = QString());
};

class FakeCharacter : public AgentCharacter
{
public:
    explicit FakeCharacter(CharacterScript &script) : m_script(script) {}

    void setAutoPopupMenu(bool on) override;
    AgentRequestPtr Show(bool fast) override;
    AgentRequestPtr Hide() override;
    AgentRequestPtr Play(const QString &animation) override;
    AgentRequestPtr Speak(const QString &text, const QString &url) override;
    // Logged as Speak(text,) is; what the balloon was to show goes to shown.
    AgentRequestPtr speakShowing(const QString &text, const QString &shownText) override;
    bool Visible() const override;
    bool isAudible() const override { return m_script.audible; }
    void StopSpeaking() override;

    // What the speeches that did not fail were given, and the request the last one returned.
    QStringList spoken;
    QStringList urls;
    // What speakShowing's speeches that did not fail were to show in the balloon.
    QStringList shown;
    AgentRequestPtr lastRequest;

private:
    CharacterScript &m_script;
};

// Loads a FakeCharacter under any identifier; Character() of one not loaded fails, as the real
// collection's does.
class FakeCharacters : public AgentCharacters
{
public:
    explicit FakeCharacters(CharacterScript &script) : m_script(script) {}

    AgentRequestPtr Load(const QString &id, const QString &key) override;
    AgentCharacter *Character(const QString &id) override;
    void Unload(const QString &id) override;

    // For the checks: these neither log nor fail.
    QStringList loadedIds() const;
    AgentCharacter *find(const QString &id) const;

private:
    CharacterScript &m_script;
    std::map<QString, std::unique_ptr<FakeCharacter>> m_loaded;
};
