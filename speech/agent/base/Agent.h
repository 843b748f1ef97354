// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>

// The speaking-character component's object model, as the main window uses it. A call that starts
// work returns a request; requests are compared by identity. Completions and every other event are
// delivered through the event loop, never from inside the call that caused them. Failures are
// LexoraError exceptions with a message for the user.

// Why a character was hidden, as the Hide event reports it.
enum AgentHideCause : short { HiddenByUser = 1, HiddenByProgram = 2 };

class AgentRequest
{
public:
    virtual ~AgentRequest() = default;
};
using AgentRequestPtr = std::shared_ptr<AgentRequest>;

// One loaded character.
class AgentCharacter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void setAutoPopupMenu(bool on) = 0;
    virtual AgentRequestPtr Show(bool fast) = 0;
    virtual AgentRequestPtr Hide() = 0;
    virtual AgentRequestPtr Play(const QString &animation) = 0;
    virtual AgentRequestPtr Speak(const QString &text, const QString &url) = 0;
    // Speak, the balloon showing shown (the book's text as written) while the engine gets text. A
    // character without a balloon of its own speaks as Speak(text, QString()) does.
    virtual AgentRequestPtr speakShowing(const QString &text, const QString &shown)
    {
        Q_UNUSED(shown);
        return Speak(text, QString());
    }
    virtual bool Visible() const = 0;
    // False when the character's speech cannot be heard (no sound server, no audio device): it is
    // still spoken, by the clock, in silence.
    virtual bool isAudible() const { return true; }
    // Silences the speech being heard at once and drops the speeches waiting; their requests
    // complete. Animations go on.
    virtual void StopSpeaking() = 0;
};

// The collection of loaded characters, keyed by identifier.
class AgentCharacters
{
public:
    virtual ~AgentCharacters() = default;
    virtual AgentRequestPtr Load(const QString &id, const QString &key) = 0;
    virtual AgentCharacter *Character(const QString &id) = 0;
    virtual void Unload(const QString &id) = 0;
};
