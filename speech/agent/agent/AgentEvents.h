// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/base/Agent.h"

#include <QString>

class QObject;

// Where a character collection reports the events of its characters. The agent implements it and
// passes them on as its signals; the collection is given only this, so that it does not depend on
// the agent that makes and owns it. Called on the GUI thread, from the event loop.
class AgentEvents
{
public:
    // What the collection's deliveries are tied to: those still posted when it is destroyed are
    // dropped. The receiver of the events must live as long as it does.
    virtual QObject *eventContext() = 0;
    virtual void requestCompleted(const AgentRequestPtr &request) = 0;
    virtual void characterHidden(const QString &id, short cause) = 0;
    // button 2 is the right button; x, y are screen coordinates.
    virtual void characterClicked(const QString &id, short button, short shift, short x, short y) = 0;

protected:
    ~AgentEvents() = default;
};
