// SPDX-License-Identifier: GPL-3.0-or-later
// The voices to choose from: how a choice is written and read back, eSpeak NG's voices grouped by
// language, and a stored choice that names no voice there giving way to the character's own.
#include "speech/agent/voice/VoiceCatalogue.h"

#include <QtTest>

namespace {

using Voices = QVector<InstalledVoice>;

// A few voices as the engines list them, in their own order.
VoiceCatalogue sample()
{
    // The three lists are eSpeak NG voices, eSpeak NG variants and Flite voices; the tests below
    // read them back through espeakLanguages, espeakVariants and fliteVoices. Each InstalledVoice
    // is a name followed by a title.
    return VoiceCatalogue(Voices{{"en-US", "English (America)"},
                                 {"de", "German"},
                                 {"en", "English (Great Britain)"},
                                 {"en-GB-scotland", "English (Scotland)"}},
                          Voices{{"m3", "male3"}, {"f3", "female3"}, {"Mr serious", "Mr Serious"}},
                          Voices{{"slt", "US English, female"}, {"awb", "Scottish English, male"}});
}

// "Title: name name" for each language.
QStringList describe(const VoiceCatalogue &catalogue)
{
    // Languages come from the catalogue already grouped and ordered. Each line joins the voice
    // names in the order the catalogue gives them.
    QStringList out;
    for (const VoiceCatalogue::Language &language : catalogue.espeakLanguages()) {
        QStringList names;
        for (const InstalledVoice &v : language.voices)
            names << v.name;
        out << language.title + QStringLiteral(": ") + names.join(QLatin1Char(' '));
    }
    return out;
}

} // namespace

// Checks how a voice choice is written and read, how voices are grouped by language, and how a
// stored choice is matched against the catalogue.
class TestVoiceCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("variant");
        // The engines are compared as ints.
        QTest::addColumn<QString>("written"); // toString() of what was read

        const int own = int(VoiceId::Engine::Own);
        const int espeak = int(VoiceId::Engine::Espeak);
        const int flite = int(VoiceId::Engine::Flite);
        // Empty text is valid: the Own engine, with no voice and no variant.
        QTest::newRow("empty is the character's own voice") << "" << true << own << ""
                                                            << ""
                                                            << "";
        // The engine comes before the colon; the variant follows the plus.
        QTest::newRow("an eSpeak NG voice with a variant") << "espeak:en+f3" << true << espeak << "en"
                                                           << "f3"
                                                           << "espeak:en+f3";
        QTest::newRow("an eSpeak NG voice as it is")
            << "espeak:en-GB-scotland" << true << espeak << "en-GB-scotland"
            << ""
            << "espeak:en-GB-scotland";
        // A space inside the variant is kept.
        QTest::newRow("a variant whose name has a space") << "espeak:en+Mr serious" << true << espeak << "en"
                                                          << "Mr serious"
                                                          << "espeak:en+Mr serious";
        QTest::newRow("a Flite voice") << "flite:slt" << true << flite << "slt"
                                       << ""
                                       << "flite:slt";
        // Spaces around the text are trimmed before it is read.
        QTest::newRow("spaces around are dropped") << "  flite:kal16 " << true << flite << "kal16"
                                                   << ""
                                                   << "flite:kal16";
        QTest::newRow("only spaces are the character's own voice") << "   " << true << own << ""
                                                                   << ""
                                                                   << "";
        // These fail because of an empty voice, an empty variant after the plus, a variant on
        // Flite, a missing engine prefix, an unknown engine, or a space in place of the colon. The
        // last three columns are never checked for them, since parse returns nothing.
        for (const char *bad : {"espeak:", "espeak:+f3", "espeak:en+", "flite:", "flite:slt+f3", "slt",
                                "festival:kal", "espeak en"})
            QTest::addRow("\"%s\" names no voice", bad) << bad << false << own << ""
                                                        << ""
                                                        << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, engine);
        QFETCH(QString, voice);
        QFETCH(QString, variant);
        QFETCH(QString, written);
        const std::optional<VoiceId> id = VoiceId::parse(text);
        QCOMPARE(id.has_value(), valid);
        if (!id)
            return;
        QCOMPARE(int(id->engine), engine);
        QCOMPARE(id->voice, voice);
        QCOMPARE(id->variant, variant);
        QCOMPARE(id->toString(), written);
        // Reading back the written form gives the same id, so for every valid row toString and
        // parse undo each other.
        QCOMPARE(VoiceId::parse(written), id);
    }

    void languages_data()
    {
        QTest::addColumn<Voices>("voices");
        QTest::addColumn<QStringList>("languages");
        // The text of a title before the bracket is the language title. Within English, en-US with
        // "(America)" comes before en with "(Great Britain)".
        QTest::newRow("voices of one language together, languages and voices by title")
            << Voices{{"en-US", "English (America)"},
                      {"de", "German"},
                      {"en", "English (Great Britain)"},
                      {"af", "Afrikaans"}}
            << QStringList{"Afrikaans: af", "English: en-US en", "German: de"};
        QTest::newRow("titles compared without regard to case")
            << Voices{{"c", "Gamma"}, {"b", "beta"}, {"a", "Alpha"}}
            << QStringList{"Alpha: a", "beta: b", "Gamma: c"};
        // Names match without regard to case, so en comes through only once.
        QTest::newRow("a name listed twice, in another case too, counts once")
            << Voices{{"en", "English (Great Britain)"}, {"EN", "English (again)"}, {"en", "English"}}
            << QStringList{"English: en"};
        // A blank title is replaced by the voice's name, and a voice with an empty name is
        // dropped.
        QTest::newRow("a voice without a title is called by its name; one without a name is left out")
            << Voices{{"xx", " "}, {"", "Nameless"}} << QStringList{"xx: xx"};
        // A title that starts with a bracket is not cut, so "(test)" stays whole.
        QTest::newRow("a title that begins with a bracket stays whole")
            << Voices{{"q", "(test)"}} << QStringList{"(test): q"};
        QTest::newRow("no voices, no languages") << Voices{} << QStringList{};
    }

    void languages()
    {
        QFETCH(Voices, voices);
        QFETCH(QStringList, languages);
        // Only eSpeak NG voices are given; the variant and Flite lists are empty.
        QCOMPARE(describe(VoiceCatalogue(voices, {}, {})), languages);
    }

    void variantsByTitleFliteAsGiven()
    {
        const VoiceCatalogue catalogue = sample();
        QStringList variants;
        for (const InstalledVoice &v : catalogue.espeakVariants())
            variants << v.name;
        // Variants are sorted by title without regard to case: female3, male3, Mr Serious. A
        // case-sensitive sort would put Mr Serious first. Flite voices keep the order given, slt
        // before awb.
        QCOMPARE(variants, (QStringList{"f3", "m3", "Mr serious"}));
        QCOMPARE(catalogue.fliteVoices(),
                 (Voices{{"slt", "US English, female"}, {"awb", "Scottish English, male"}}));
    }

    // stored is the text of a choice. resolved is what resolve returns, written back; it is empty
    // for the character's own voice.
    void resolve_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("an eSpeak NG voice and variant there") << "espeak:en+f3"
                                                              << "espeak:en+f3";
        // Matching ignores case, and the result takes the spelling the catalogue lists.
        QTest::newRow("a hand-edited case is forgiven, the engine's spelling kept") << "espeak:EN-us+F3"
                                                                                    << "espeak:en-US+f3";
        QTest::newRow("a Flite voice there") << "flite:slt"
                                             << "flite:slt";
        QTest::newRow("a Flite voice not there: the character's own") << "flite:kal16"
                                                                      << "";
        QTest::newRow("an eSpeak NG voice not there: the character's own") << "espeak:fr"
                                                                           << "";
        QTest::newRow("a variant not there: the character's own") << "espeak:en+croak"
                                                                  << "";
        // A name is looked up only among its own engine's voices.
        QTest::newRow("a Flite name is no eSpeak NG voice") << "espeak:slt"
                                                            << "";
        QTest::newRow("an eSpeak NG variant is no Flite voice") << "flite:f3"
                                                                << "";
        QTest::newRow("text that names no voice: the character's own") << "Samantha"
                                                                       << "";
        QTest::newRow("nothing stored: the character's own") << ""
                                                             << "";
    }

    void resolve()
    {
        QFETCH(QString, stored);
        QFETCH(QString, resolved);
        QCOMPARE(sample().resolve(stored).toString(), resolved);
    }

    // Builds every choice the catalogue can offer and checks that each one, once written, resolves
    // back to itself.
    void everyVoiceOfferedComesBackAsStored()
    {
        const VoiceCatalogue catalogue = sample();
        QVector<VoiceId> offered{VoiceId()};
        for (const InstalledVoice &v : catalogue.fliteVoices())
            offered.append(VoiceId{VoiceId::Engine::Flite, v.name, {}});
        for (const VoiceCatalogue::Language &language : catalogue.espeakLanguages()) {
            for (const InstalledVoice &v : language.voices) {
                offered.append(VoiceId{VoiceId::Engine::Espeak, v.name, {}});
                for (const InstalledVoice &variant : catalogue.espeakVariants())
                    offered.append(VoiceId{VoiceId::Engine::Espeak, v.name, variant.name});
            }
        }
        // One own voice, two Flite voices, and four eSpeak NG voices, each plain or with one of
        // three variants: 1 + 2 + 4 × 4 = 19.
        QCOMPARE(offered.size(), 1 + 2 + 4 * 4);
        for (const VoiceId &id : offered)
            QCOMPARE(catalogue.resolve(id.toString()), id);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestVoiceCatalogue)
#include "tst_voicecatalogue.moc"
