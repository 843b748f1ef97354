// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/VoiceCatalogue.h"

#include <QSet>

#include <algorithm>

namespace {
const QString espeakPrefix = QStringLiteral("espeak:");
const QString flitePrefix = QStringLiteral("flite:");

bool titleBefore(const QString &a, const QString &b)
{
    // Case is ignored first, and ties are broken by exact comparison, so "EN" and "en" still sort
    // in a fixed order.
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// The voices with a name, each name once; the engines do not tell "EN" from "en".
QVector<InstalledVoice> distinct(const QVector<InstalledVoice> &voices)
{
    QVector<InstalledVoice> out;
    QSet<QString> seen;
    // Each voice is a copy, so trimming leaves the input untouched. An empty title falls back to
    // the name. The first of names that are equal ignoring case is kept, so "EN" after "en" is
    // dropped.
    for (InstalledVoice v : voices) {
        v.name = v.name.trimmed();
        v.title = v.title.trimmed();
        if (v.title.isEmpty())
            v.title = v.name;
        if (v.name.isEmpty() || seen.contains(v.name.toLower()))
            continue;
        seen.insert(v.name.toLower());
        out.append(v);
    }
    return out;
}

const InstalledVoice *findByName(const QVector<InstalledVoice> &voices, const QString &name)
{
    // The first voice whose name matches ignoring case is returned, as a pointer into voices.
    const auto it = std::find_if(voices.begin(), voices.end(), [&name](const InstalledVoice &v) {
        return v.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == voices.end() ? nullptr : &*it;
}

QString languageOf(const InstalledVoice &voice)
{
    // The text before the first bracket is taken: "English (Scotland)" gives "English". A title
    // starting with a bracket gives an empty language, so the whole title is used.
    const QString language = voice.title.section(QLatin1Char('('), 0, 0).trimmed();
    return language.isEmpty() ? voice.title : language;
}
} // namespace

std::optional<VoiceId> VoiceId::parse(const QString &text)
{
    // Empty text is the character's own voice.
    const QString t = text.trimmed();
    VoiceId id;
    if (t.isEmpty())
        return id;
    if (t.startsWith(espeakPrefix)) {
        const QString rest = t.mid(espeakPrefix.size());
        // With no plus, left(-1) keeps the whole rest. "espeak:en+f3" gives voice "en" and variant
        // "f3", while "espeak:en+" is rejected.
        const qsizetype plus = rest.indexOf(QLatin1Char('+'));
        id.engine = Engine::Espeak;
        id.voice = rest.left(plus).trimmed();
        if (plus >= 0) {
            id.variant = rest.mid(plus + 1).trimmed();
            if (id.variant.isEmpty())
                return std::nullopt;
        }
    } else if (t.startsWith(flitePrefix)) {
        id.engine = Engine::Flite;
        id.voice = t.mid(flitePrefix.size()).trimmed();
        // A plus sign cannot stand in a Flite name, since it would not round-trip with an
        // eSpeak-style variant.
        if (id.voice.contains(QLatin1Char('+')))
            return std::nullopt;
    } else {
        // Text without a known prefix names no voice.
        return std::nullopt;
    }
    if (id.voice.isEmpty())
        return std::nullopt;
    return id;
}

QString VoiceId::toString() const
{
    switch (engine) {
    case Engine::Espeak:
        return espeakPrefix + espeakName();
    case Engine::Flite:
        return flitePrefix + voice;
    // The character's own voice gives empty text, which parse() reads back as Own.
    case Engine::Own:
        break;
    }
    return QString();
}

QString VoiceId::espeakName() const
{
    return variant.isEmpty() ? voice : voice + QLatin1Char('+') + variant;
}

VoiceCatalogue::VoiceCatalogue(const QVector<InstalledVoice> &espeakVoices,
                               const QVector<InstalledVoice> &espeakVariants,
                               const QVector<InstalledVoice> &fliteVoices)
    : m_variants(distinct(espeakVariants)), m_flite(distinct(fliteVoices))
{
    // Voices are grouped by exact language text, in the order that language first appears.
    for (const InstalledVoice &voice : distinct(espeakVoices)) {
        const QString language = languageOf(voice);
        auto it = std::find_if(m_languages.begin(), m_languages.end(),
                               [&language](const Language &l) { return l.title == language; });
        if (it == m_languages.end())
            it = m_languages.insert(m_languages.end(), Language{language, {}});
        it->voices.append(voice);
    }
    // Languages, the voices within each language and the variants are sorted by title; Flite
    // voices keep the engine's order.
    std::sort(m_languages.begin(), m_languages.end(),
              [](const Language &a, const Language &b) { return titleBefore(a.title, b.title); });
    const auto byTitle = [](const InstalledVoice &a, const InstalledVoice &b) {
        return titleBefore(a.title, b.title);
    };
    for (Language &language : m_languages)
        std::sort(language.voices.begin(), language.voices.end(), byTitle);
    std::sort(m_variants.begin(), m_variants.end(), byTitle);
}

std::optional<VoiceId> VoiceCatalogue::find(const VoiceId &id) const
{
    // The copy keeps the engine; only the names are replaced by the catalogue's spelling.
    VoiceId found = id;
    switch (id.engine) {
    case VoiceId::Engine::Own:
        return VoiceId();
    case VoiceId::Engine::Flite: {
        const InstalledVoice *voice = findByName(m_flite, id.voice);
        if (!voice)
            return std::nullopt;
        found.voice = voice->name;
        return found;
    }
    case VoiceId::Engine::Espeak:
        // The first language holding the name wins. An unknown variant rejects the whole id rather
        // than dropping the variant.
        for (const Language &language : m_languages) {
            const InstalledVoice *voice = findByName(language.voices, id.voice);
            if (!voice)
                continue;
            found.voice = voice->name;
            if (id.variant.isEmpty())
                return found;
            const InstalledVoice *variant = findByName(m_variants, id.variant);
            if (!variant)
                return std::nullopt;
            found.variant = variant->name;
            return found;
        }
        break;
    }
    return std::nullopt;
}

VoiceId VoiceCatalogue::resolve(const QString &stored) const
{
    const std::optional<VoiceId> id = VoiceId::parse(stored);
    if (!id)
        return VoiceId();
    // Unparseable text and a voice the catalogue lacks both fall back to the character's own
    // voice.
    return find(*id).value_or(VoiceId());
}
