// SPDX-License-Identifier: GPL-3.0-or-later
// Agent > Voice: which voice reads aloud. It comes after every item the Agent menu has always had,
// so that their places and access keys stay as they were. The voices are listed when the menu is
// first opened (listing them starts the speech engine), and the variants of an eSpeak NG voice when
// its own menu is.
#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "book/BookDocument.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "speech/BookLanguage.h"
#include "speech/agent/agent/TAgent.h"
#include "speech/agent/base/AgentLog.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {
const QString VoiceSection = QStringLiteral("Voice");
const QString NameKey = QStringLiteral("Name");

// A voice's description as a menu shows it: an ampersand is no access key.
QString menuText(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool hasEspeakVoice(const VoiceCatalogue &catalogue, const QString &name)
{
    return catalogue.find(VoiceId{VoiceId::Engine::Espeak, name, {}}).has_value();
}
} // namespace

void TMainForm::createVoiceMenu(QMenu *agent)
{
    agent->addSeparator();
    m_voiceMenu = agent->addMenu(QStringLiteral("&Voice"));
    m_voiceMenu->setObjectName(QStringLiteral("voiceMenu"));
    m_voiceGroup = new QActionGroup(this);
    // Optional, so that a choice whose item has not been made yet leaves none of the others checked.
    m_voiceGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(m_voiceMenu, &QMenu::aboutToShow, this,
            [this] { ErrorBoundary::run(this, [this] { fillVoiceMenu(); }); });
}

QAction *TMainForm::addVoiceItem(QMenu *menu, const QString &caption, const VoiceId &voice)
{
    QAction *action = menu->addAction(caption);
    action->setCheckable(true);
    action->setData(voice.toString());
    action->setChecked(voice == Agent->voice());
    m_voiceGroup->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, voice] { ErrorBoundary::run(this, [this, &voice] { chooseVoice(voice); }); });
    return action;
}

void TMainForm::fillVoiceMenu()
{
    if (!m_voiceMenu->isEmpty())
        return;
    const VoiceCatalogue catalogue = Agent->voices();
    const std::optional<VoiceId> chosen = catalogue.find(Agent->voice());
    if (!chosen) {
        qCWarning(lcAgent).noquote() << "The voice" << Agent->voice().toString()
                                     << "is not installed - the character's own voice speaks instead";
    }
    if (chosen != Agent->voice())
        chooseVoice(chosen.value_or(VoiceId()));

    addVoiceItem(m_voiceMenu, tr("The Character's &Own Voice"), VoiceId());
    showOwnVoiceCaption();
    if (!catalogue.fliteVoices().isEmpty())
        m_voiceMenu->addSeparator();
    for (const InstalledVoice &voice : catalogue.fliteVoices())
        addVoiceItem(m_voiceMenu, tr("%1 (Flite %2)").arg(menuText(voice.title), menuText(voice.name)),
                     VoiceId{VoiceId::Engine::Flite, voice.name, {}});
    if (!catalogue.espeakLanguages().isEmpty())
        m_voiceMenu->addSeparator();
    const QVector<InstalledVoice> variants = catalogue.espeakVariants();
    for (const VoiceCatalogue::Language &language : catalogue.espeakLanguages()) {
        // A language of one voice is that voice's menu; one of several lists them.
        QMenu *languageMenu = m_voiceMenu->addMenu(menuText(language.title));
        for (const InstalledVoice &voice : language.voices) {
            QMenu *voiceItems =
                language.voices.size() == 1 ? languageMenu : languageMenu->addMenu(menuText(voice.title));
            connect(voiceItems, &QMenu::aboutToShow, this, [this, voiceItems, name = voice.name, variants] {
                if (!voiceItems->isEmpty())
                    return;
                addVoiceItem(voiceItems, tr("Standard"), VoiceId{VoiceId::Engine::Espeak, name, {}});
                voiceItems->addSeparator();
                for (const InstalledVoice &variant : variants)
                    addVoiceItem(voiceItems, menuText(variant.title),
                                 VoiceId{VoiceId::Engine::Espeak, name, variant.name});
            });
        }
    }
}

void TMainForm::followBookLanguage()
{
    connect(LexoraMemo->document(), &BookDocument::textReplaced, this, [this] {
        Agent->setBookLanguage(BookLanguage::guess(LexoraMemo->document()->chars()));
        showOwnVoiceCaption();
    });
}

void TMainForm::showOwnVoiceCaption()
{
    const QString own = VoiceId().toString();
    for (QAction *action : m_voiceGroup->actions()) {
        if (action->data().toString() != own)
            continue;
        const QString language = Agent->bookLanguage();
        // Whether eSpeak NG has the language is known once the voices are listed, as they are
        // when the menu is first opened; until then the item makes no promise.
        const bool otherLanguage = !language.isEmpty() && language != QLatin1String("en") &&
                                   !m_voiceMenu->isEmpty() && hasEspeakVoice(Agent->voices(), language);
        action->setText(otherLanguage ? tr("The Character's &Own Voice (%1 for This Book)")
                                            .arg(menuText(BookLanguage::title(language)))
                                      : tr("The Character's &Own Voice"));
    }
}

void TMainForm::chooseVoice(const VoiceId &voice)
{
    Agent->setVoice(voice);
    m_voiceKept = true;
    const QString id = voice.toString();
    for (QAction *action : m_voiceGroup->actions())
        action->setChecked(action->data().toString() == id);
}

void TMainForm::loadVoiceChoice()
{
    // Whether the voice is still installed is known only once the voices are listed: when the menu
    // is first opened, or when the voice is to speak.
    const QString stored = IniFile->ReadText(VoiceSection, NameKey, QString());
    if (stored.isEmpty())
        return;
    m_voiceKept = true;
    const std::optional<VoiceId> voice = VoiceId::parse(stored);
    if (!voice) {
        qCWarning(lcAgent).noquote() << "The settings name no voice as" << stored
                                     << "- the character's own voice speaks";
    }
    Agent->setVoice(voice.value_or(VoiceId()));
}

void TMainForm::saveVoiceChoice()
{
    // Nothing is written until there is a choice, so that the settings file stays as it was.
    if (m_voiceKept)
        IniFile->WriteText(VoiceSection, NameKey, Agent->voice().toString());
}
