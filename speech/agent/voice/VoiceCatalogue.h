// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>
#include <optional>

// A voice an engine offers, as the engine names and describes it.
struct InstalledVoice {
    QString name;  // what selects it: "en-GB-scotland", the variant "f3", "slt"
    QString title; // how the engine describes it: "English (Scotland)", "female3"

    bool operator==(const InstalledVoice &other) const { return name == other.name && title == other.title; }
};

// Which voice reads aloud: the character's own (what its file asks of eSpeak NG), an eSpeak NG voice
// with or without one of its variants, or a Flite voice. The settings file keeps it as text: empty
// for the character's own, "espeak:en+f3", "espeak:en", "flite:slt".
struct VoiceId {
    enum class Engine { Own, Espeak, Flite };
    Engine engine = Engine::Own;
    QString voice;   // empty for the character's own
    QString variant; // eSpeak NG only; empty for the voice as it is

    // The voice text names; nullopt when it is not in the form above. Spaces around it are ignored.
    static std::optional<VoiceId> parse(const QString &text);
    QString toString() const;
    // The name eSpeak NG selects the voice by, its variant after a plus sign: "en+f3".
    QString espeakName() const;

    bool operator==(const VoiceId &other) const
    {
        return engine == other.engine && voice == other.voice && variant == other.variant;
    }
    bool operator!=(const VoiceId &other) const { return !(*this == other); }
};

// The voices there are to choose from: eSpeak NG's, grouped by language with the variants that go
// with every one of them, and Flite's. Names are matched without regard to case, as the engines
// select them; duplicates after the first are left out.
class VoiceCatalogue
{
public:
    // eSpeak NG voices in one language, by title.
    struct Language {
        QString title; // "English"
        QVector<InstalledVoice> voices;
    };

    VoiceCatalogue() = default;
    VoiceCatalogue(const QVector<InstalledVoice> &espeakVoices, const QVector<InstalledVoice> &espeakVariants,
                   const QVector<InstalledVoice> &fliteVoices);

    // Languages by title; a voice's language is its title up to a bracket ("English (Scotland)").
    const QVector<Language> &espeakLanguages() const { return m_languages; }
    // By title.
    const QVector<InstalledVoice> &espeakVariants() const { return m_variants; }
    // As the engine gave them.
    const QVector<InstalledVoice> &fliteVoices() const { return m_flite; }

    // The voice as the catalogue spells it; nullopt when the catalogue does not have it. The
    // character's own voice is always there.
    std::optional<VoiceId> find(const VoiceId &id) const;
    // The voice the stored text names, or the character's own when it names none of these (a voice
    // removed since it was chosen, a hand-edited file).
    VoiceId resolve(const QString &stored) const;

private:
    QVector<Language> m_languages;
    QVector<InstalledVoice> m_variants;
    QVector<InstalledVoice> m_flite;
};
