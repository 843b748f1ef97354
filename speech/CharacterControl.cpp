// SPDX-License-Identifier: GPL-3.0-or-later
// A guarded step swallows its failure; every other step lets it reach the caller, whose error
// boundary skips the rest of the command.
#include "speech/CharacterControl.h"

#include "common/LexoraError.h"
#include "common/StringFns.h"
#include "speech/GuardedStep.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/base/AgentLog.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

// The text of a failure as the error box would show it, for where it is shown some other way.
QString reasonOf(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const LexoraError *>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

// The speaking character is part of the program here, so the offer to get it leads to the help
// document's section on the character and speech set-up, found as Help > Contents finds the
// document.
void openCharacterHelp()
{
    QUrl url = QUrl::fromLocalFile(helpDocumentPath());
    url.setFragment(QStringLiteral("speaking-character"));
    ShellOpen(url.toString());
}

} // namespace

CharacterControl::CharacterControl(QObject *parent) : QObject(parent), m_agent(new TAgent(this)) {}

CharacterControl::~CharacterControl() = default;

AgentCharacter &CharacterControl::loadedCharacter() const
{
    if (!m_character)
        throw LexoraError(QCoreApplication::translate(
            "TMainForm", "No speaking character is loaded. Choose one with Agent > Select Agent"));
    return *m_character;
}

void CharacterControl::setCharacter(const QString &puppetFile, AgentCharacter *character)
{
    m_puppetFile = puppetFile;
    m_character = character;
}

void CharacterControl::loadPuppet()
{
    m_agent->Characters().Load(m_puppetFile, m_puppetFile);
    m_character = m_agent->Characters().Character(m_puppetFile);
    loadedCharacter().setAutoPopupMenu(false);
}

void CharacterControl::characterStartUp()
{
    try {
        if (m_puppetFile.isEmpty())
            return;
        connect(m_agent, &TAgent::Shutdown, this, &CharacterControl::shutdown, Qt::UniqueConnection);
        m_agent->setConnected(true);
        loadPuppet();
        m_ready = true;
    } catch (const std::exception &e) {
        qCWarning(lcAgent) << "the speaking character did not start:" << e.what();
        m_ready = false;
        emit startUpFailed();
        // The question is the one users know; the real cause (often a damaged character file
        // rather than missing software) waits behind Show Details.
        if (m_ask && m_ask(QStringLiteral("Warning"),
                           QStringLiteral("Microsoft Agent was not installed. Do you want to get it now?"),
                           reasonOf(e)))
            openCharacterHelp();
    }
}

void CharacterControl::characterReload()
{
    m_agent->Characters().Unload(m_puppetFile);
    loadPuppet();
}

void CharacterControl::characterUnload()
{
    m_agent->Characters().Unload(m_puppetFile);
}

void CharacterControl::selectCharacter(const QString &chosen)
{
    if (chosen.isEmpty() || chosen == m_puppetFile)
        return;
    // The working character goes only once the new file has proved to load, so that a damaged or
    // foreign file leaves the reader with the character it had.
    AgentCharacter *next = nullptr;
    bool nextLoaded = false;
    try {
        m_agent->Characters().Load(chosen, chosen);
        nextLoaded = true;
        next = m_agent->Characters().Character(chosen);
        if (!m_puppetFile.isEmpty())
            m_agent->Characters().Unload(m_puppetFile);
    } catch (const std::exception &) {
        // Left loaded, the new character would make the collection refuse the same file next time.
        if (nextLoaded)
            GuardedStep::run([this, &chosen] { m_agent->Characters().Unload(chosen); });
        throw;
    }
    setCharacter(chosen, next);
    loadedCharacter().setAutoPopupMenu(false);
    loadedCharacter().Show(false);
    GuardedStep::run([this] { loadedCharacter().Play(QStringLiteral("Read")); });
}
