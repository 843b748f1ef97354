// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/Agent.h"

#include <QObject>
#include <memory>

// The agent control the main window owns: connects on demand and gives access to the character
// collection. Its signals carry the events of every loaded character.
class TAgent : public QObject
{
    Q_OBJECT

public:
    explicit TAgent(QObject *parent = nullptr);
    ~TAgent() override;

    bool Connected() const { return m_connected; }
    void setConnected(bool on);
    // Using the collection before Connected is set connects on demand.
    AgentCharacters &Characters();

signals:
    // button 2 is the right button; x, y are screen coordinates.
    void Click(const QString &characterId, short button, short shift, short x, short y);
    void Hide(const QString &characterId, short cause);
    void RequestComplete(const AgentRequestPtr &request);
    void Shutdown();

private:
    bool m_connected = false;
    std::unique_ptr<AgentCharacters> m_characters;
};
