// SPDX-License-Identifier: GPL-3.0-or-later
// The engine the characters speak through, over engines that record what they are asked: every
// speech goes to the chosen voice's engine with the character's speed and pitch, a voice that
// cannot speak gives way to the character's own with one warning, and through the agent the next
// piece a character speaks takes the voice chosen.
#include "tests/support/FakeSpeech.h"
#include "tests/support/TestCharacters.h"

#include "speech/agent/agent/TAgent.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/ChosenVoiceEngine.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fake engine that has only the voices it is given, at the rate it is given.
class VoicedEngine : public FakeEngine
{
public:
    // The voice names this fake engine claims to have; hasVoice matches them exactly.
    QStringList voices;
    // The sample rate reported. A Flite engine whose rate differs from eSpeak NG's makes a Flite
    // choice give way.
    int rate = 1000;

    int sampleRate() const override { return rate; }
    bool hasVoice(const QString &name) const override { return voices.contains(name); }
};

// The warning given when a chosen voice cannot speak and the character's own voice is used
// instead.
const QRegularExpression gaveWay(QStringLiteral("the character's own voice speaks instead"));

} // namespace

// Tests ChosenVoiceEngine over two recording fakes standing for eSpeak NG and Flite. m_choice is
// shared with the engine, so writing to it changes the voice for the next call. m_flitesMade
// counts how often the Flite factory runs.
class TestChosenVoiceEngine : public QObject
{
    Q_OBJECT

private slots:
    // Every test gets new engines, a new choice and a zeroed counter, so recorded calls never
    // carry over.
    void init()
    {
        m_espeak = std::make_shared<VoicedEngine>();
        m_espeak->voices = QStringList{"en", "en-US+f3"};
        m_flite = std::make_shared<VoicedEngine>();
        m_flite->voices = QStringList{"slt", "awb"};
        m_choice = std::make_shared<VoiceId>();
        m_flitesMade = 0;
    }

    // "chosen" is parsed by VoiceId::parse. An empty string means the character's own voice.
    void speechGoesToTheChosenVoice_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("fliteRate");
        QTest::addColumn<bool>("fliteMade"); // false: there is no Flite engine to make
        QTest::addColumn<QString>("engine"); // which engine speaks: "espeak" or "flite"
        QTest::addColumn<QString>("voice");  // the voice name it is given
        QTest::addColumn<bool>("warned");
        QTest::newRow("the character's own voice: eSpeak NG as the character asks")
            << "" << 1000 << true << "espeak"
            << "en" << false;
        QTest::newRow("an eSpeak NG voice with a variant") << "espeak:en-US+f3" << 1000 << true << "espeak"
                                                           << "en-US+f3" << false;
        QTest::newRow("a Flite voice") << "flite:slt" << 1000 << true << "flite"
                                       << "slt" << false;
        QTest::newRow("an eSpeak NG voice no longer installed gives way")
            << "espeak:fr" << 1000 << true << "espeak"
            << "en" << true;
        QTest::newRow("a Flite voice the engine lacks gives way") << "flite:kal16" << 1000 << true << "espeak"
                                                                  << "en" << true;
        // The voice exists, but at 16000 the Flite engine does not match eSpeak NG's rate of 1000,
        // so eSpeak NG speaks.
        QTest::newRow("Flite at another sample rate gives way") << "flite:slt" << 16000 << true << "espeak"
                                                                << "en" << true;
        QTest::newRow("no Flite engine gives way") << "flite:slt" << 1000 << false << "espeak"
                                                   << "en" << true;
    }

    void speechGoesToTheChosenVoice()
    {
        QFETCH(QString, chosen);
        QFETCH(int, fliteRate);
        QFETCH(bool, fliteMade);
        QFETCH(QString, engine);
        QFETCH(QString, voice);
        QFETCH(bool, warned);
        m_flite->rate = fliteRate;
        *m_choice = *VoiceId::parse(chosen);
        ChosenVoiceEngine chosenEngine = make(fliteMade);
        // An expected message that never arrives fails the test. failOnWarning then fails on any
        // other warning, so exactly the expected fallback warning may appear.
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, gaveWay);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

        // The character asks for voice "en", 150 words per minute and pitch 30.
        const SpeechVoice character{QStringLiteral("en"), 150, 30, 0};
        chosenEngine.synthesize(QStringLiteral("hello"), character, stream());

        const VoicedEngine &speaking = engine == QLatin1String("espeak") ? *m_espeak : *m_flite;
        const VoicedEngine &silent = engine == QLatin1String("espeak") ? *m_flite : *m_espeak;
        QCOMPARE(speaking.calls.size(), 1);
        QCOMPARE(silent.calls.size(), 0);
        QCOMPARE(speaking.calls.at(0).text, QStringLiteral("hello"));
        QCOMPARE(speaking.calls.at(0).voice.name, voice);
        // The character's speed and pitch go with any voice.
        QCOMPARE(speaking.calls.at(0).voice.wordsPerMinute, 150);
        QCOMPARE(speaking.calls.at(0).voice.pitch, 30);
        // The Flite engine is made only when one of its voices is chosen.
        QCOMPARE(m_flitesMade, chosen.startsWith(QLatin1String("flite:")) && fliteMade ? 1 : 0);
        // Whichever engine speaks, the reported rate is eSpeak NG's.
        QCOMPARE(chosenEngine.sampleRate(), m_espeak->sampleRate());
    }

    // A book in another language is read by eSpeak NG's voice of that language, but only in place of
    // the character's own voice: a voice the user chose is kept.
    void theBookLanguageTakesThePlaceOfTheOwnVoice_data()
    {
        // "language" is the book's language, shared with the engine. The "tlh" row names a
        // language the fake eSpeak NG has no voice for.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("voice");
        QTest::newRow("own voice, a Russian book: the Russian voice") << ""
                                                                      << "ru"
                                                                      << "espeak"
                                                                      << "ru";
        QTest::newRow("own voice, an English book: the character's voice") << ""
                                                                           << "en"
                                                                           << "espeak"
                                                                           << "en";
        QTest::newRow("own voice, no language known: the character's voice") << ""
                                                                             << ""
                                                                             << "espeak"
                                                                             << "en";
        QTest::newRow("own voice, a language eSpeak NG lacks: the character's voice") << ""
                                                                                      << "tlh"
                                                                                      << "espeak"
                                                                                      << "en";
        QTest::newRow("a chosen eSpeak NG voice stays for a Russian book") << "espeak:en-US+f3"
                                                                           << "ru"
                                                                           << "espeak"
                                                                           << "en-US+f3";
        QTest::newRow("a chosen Flite voice stays for a Russian book") << "flite:slt"
                                                                       << "ru"
                                                                       << "flite"
                                                                       << "slt";
    }
    void theBookLanguageTakesThePlaceOfTheOwnVoice()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, language);
        QFETCH(QString, engine);
        QFETCH(QString, voice);
        // Adding "ru" gives the fake eSpeak NG a Russian voice, so only the "tlh" row lacks a
        // voice of the book's language.
        m_espeak->voices << QStringLiteral("ru");
        *m_choice = *VoiceId::parse(chosen);
        const auto bookLanguage = std::make_shared<QString>(language);
        // The fourth argument hands the engine the book's language, shared as a pointer.
        ChosenVoiceEngine chosenEngine(m_espeak, fliteFactory(), m_choice, bookLanguage);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

        // The Cyrillic piece must reach the engine unchanged, whichever voice speaks it.
        const QString piece = QStringLiteral("Глава первая");
        chosenEngine.synthesize(piece, SpeechVoice{QStringLiteral("en"), 150, 30, 0}, stream());

        const VoicedEngine &speaking = engine == QLatin1String("espeak") ? *m_espeak : *m_flite;
        QCOMPARE(speaking.calls.size(), 1);
        QCOMPARE(speaking.calls.at(0).text, piece);
        QCOMPARE(speaking.calls.at(0).voice.name, voice);
        QCOMPARE(speaking.calls.at(0).voice.wordsPerMinute, 150);
        QCOMPARE(speaking.calls.at(0).voice.pitch, 30);
    }

    // The two syntheses under "espeak:fr" may give only one warning, since the single
    // ignoreMessage takes one and failOnWarning fails on a second. A new choice warns again. All
    // three pieces end up with eSpeak NG.
    void aVoiceThatGivesWayIsReportedOncePerChoice()
    {
        ChosenVoiceEngine chosenEngine = make(true);
        *m_choice = *VoiceId::parse(QStringLiteral("espeak:fr"));
        QTest::ignoreMessage(QtWarningMsg, gaveWay);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        chosenEngine.synthesize(QStringLiteral("one"), SpeechVoice{}, stream());
        chosenEngine.synthesize(QStringLiteral("two"), SpeechVoice{}, stream());
        *m_choice = *VoiceId::parse(QStringLiteral("flite:kal16"));
        QTest::ignoreMessage(QtWarningMsg, gaveWay);
        chosenEngine.synthesize(QStringLiteral("three"), SpeechVoice{}, stream());
        QCOMPARE(m_espeak->calls.size(), 3);
    }

    // The agent builds its own ChosenVoiceEngine through the services, over the same fakes and
    // choice. agent.setVoice reaches m_choice through chooseVoice.
    void theNextPieceSpeaksWithTheVoiceChosenThroughTheAgent()
    {
        QTemporaryDir dir;
        const QString path =
            TestCharacters::write(dir.filePath(QStringLiteral("testy.acs")), TestCharacters::build());
        AgentServices services;
        services.engine = [this] {
            return std::make_shared<ChosenVoiceEngine>(m_espeak, fliteFactory(), m_choice);
        };
        // Audio goes nowhere; the int the factory is given is not used.
        services.audio = [](int) { return std::make_unique<NullAudioOutput>(); };
        services.clock = std::make_shared<SteadyClock>();
        services.chooseVoice = [this](const VoiceId &voice) { *m_choice = voice; };
        TAgent agent(services, nullptr);
        agent.Characters().Load(path, path);
        AgentCharacter *character = agent.Characters().Character(path);

        // The "\\spd=200\\" tag sets this piece's speed to 200. QTRY_COMPARE waits because speech
        // reaches the engine only while the event loop runs.
        character->Speak(QStringLiteral("\\spd=200\\one"), QString());
        QTRY_COMPARE(m_espeak->calls.size(), 1);
        agent.setVoice(*VoiceId::parse(QStringLiteral("flite:awb")));
        QCOMPARE(agent.voice().toString(), QStringLiteral("flite:awb"));
        character->Speak(QStringLiteral("two"), QString());
        QTRY_COMPARE(m_flite->calls.size(), 1);
        // A default VoiceId brings back the character's own voice, so "three" goes to eSpeak NG as
        // "en".
        agent.setVoice(VoiceId());
        character->Speak(QStringLiteral("three"), QString());
        QTRY_COMPARE(m_espeak->calls.size(), 2);

        QCOMPARE(m_espeak->calls.at(0).voice.name, QStringLiteral("en"));
        QCOMPARE(m_espeak->calls.at(0).voice.wordsPerMinute, 200);
        QCOMPARE(m_flite->calls.at(0).text, QStringLiteral("two"));
        QCOMPARE(m_flite->calls.at(0).voice.name, QStringLiteral("awb"));
        // The 200 from the first piece's tag does not carry over to "two".
        QCOMPARE(m_flite->calls.at(0).voice.wordsPerMinute, 150); // the character's own speed
        QCOMPARE(m_espeak->calls.at(1).text, QStringLiteral("three"));
        QCOMPARE(m_espeak->calls.at(1).voice.name, QStringLiteral("en"));
    }

private:
    // Every call counts one Flite engine made and hands back the same recording fake, so its calls
    // can be inspected after the fact.
    std::function<std::shared_ptr<SpeechEngine>()> fliteFactory()
    {
        return [this] {
            ++m_flitesMade;
            return m_flite;
        };
    }

    ChosenVoiceEngine make(bool fliteMade)
    {
        // A null factory stands for a system with no Flite engine; every Flite choice must then
        // give way.
        return ChosenVoiceEngine(m_espeak, fliteMade ? fliteFactory() : nullptr, m_choice);
    }

    static std::shared_ptr<SpeechStream> stream()
    {
        // The stream's callback does nothing; 1 << 20 is 1,048,576.
        return std::make_shared<SpeechStream>([] {}, 1 << 20);
    }

    std::shared_ptr<VoicedEngine> m_espeak;
    std::shared_ptr<VoicedEngine> m_flite;
    // Shared with every engine made here, so setting it between calls changes the voice of the
    // next piece.
    std::shared_ptr<VoiceId> m_choice;
    int m_flitesMade = 0;
};

QTEST_MAIN(TestChosenVoiceEngine)
#include "tst_chosenvoiceengine.moc"
