// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/base/Agent.h"

#include <QObject>
#include <QPointer>
#include <functional>

class TAgent;

// The speaking character the reader uses: the agent that hosts it, the character file it comes
// from (what the settings keep as "Puppet"), the character loaded from it, and whether its
// start-up completed. It starts the character with the window, loads it again with each book,
// lets it go when the window closes and swaps it for another on Select Agent. What it needs of the
// window comes in as a question to ask and goes out as signals; a failure it does not swallow is
// thrown, for the window's error boundary.
class CharacterControl : public QObject
{
    Q_OBJECT

public:
    // Asks the user a yes-or-no question with a warning sign; details go behind the box's Show
    // Details. True for yes.
    using WarningQuestion =
        std::function<bool(const QString &caption, const QString &question, const QString &details)>;

    explicit CharacterControl(QObject *parent = nullptr);
    ~CharacterControl() override;

    TAgent *Agent() const { return m_agent; }
    // The character file; empty when none is chosen.
    const QString &PuppetFile() const { return m_puppetFile; }
    // The file the settings name; it is loaded by the start-up.
    void setPuppetFile(const QString &file) { m_puppetFile = file; }
    // The loaded character; none before the start-up, after a failed one, or once it is gone.
    AgentCharacter *Character() const { return m_character.data(); }
    // The character start-up completed.
    bool AgentReady() const { return m_ready; }
    // The loaded character; throws the error that tells the user to choose one when there is none.
    AgentCharacter &loadedCharacter() const;
    // The character in use from now on: the one loaded from puppetFile.
    void setCharacter(const QString &puppetFile, AgentCharacter *character);

    void setWarningQuestion(WarningQuestion ask) { m_ask = std::move(ask); }

    // Loads the character of PuppetFile, hidden. A failure is not thrown: startUpFailed is
    // emitted, and the user is offered the help on getting a character.
    void characterStartUp();
    void characterReload();
    void characterUnload();
    // Select Agent with the file the user chose (empty when cancelled): the new character replaces
    // the working one only once it has loaded, then shows itself reading.
    void selectCharacter(const QString &chosen);

signals:
    // The start-up failed; emitted before the user is asked anything.
    void startUpFailed();
    // The agent shut down; attached by the first start-up.
    void shutdown();

private:
    void loadPuppet();

    TAgent *m_agent = nullptr;
    QString m_puppetFile;
    QPointer<AgentCharacter> m_character;
    bool m_ready = false;
    WarningQuestion m_ask;
};
