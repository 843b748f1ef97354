// SPDX-License-Identifier: GPL-3.0-or-later
// A book in another language read aloud with the real speech engine (libespeak-ng): with the
// character's own voice chosen, its pieces are spoken by the voice of the book's language, not by
// the English voice spelling out foreign letters. A process of its own, so that the engine's
// other tests meet it in the state they expect.
#include "tests/support/SpeechCapture.h"

#include "speech/agent/voice/ChosenVoiceEngine.h"
#include "speech/agent/voice/EspeakEngine.h"

#include <QtTest>
#include <cmath>

class TestLanguageVoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_engine = EspeakEngine::shared();
        m_engine->ensureReady();
    }

    void aPieceIsSpokenByItsLanguagesVoice_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("word");
        QTest::newRow("a Cyrillic piece of a Russian book")
            << QStringLiteral("Глава первая. Была тёплая ночь, и он долго шёл по дороге.") << "ru"
            << QStringLiteral("первая");
        QTest::newRow("a piece of a Greek book")
            << QStringLiteral("Ήταν μια ζεστή νύχτα και περπατούσε για ώρα στον δρόμο.") << "el"
            << QStringLiteral("νύχτα");
    }
    void aPieceIsSpokenByItsLanguagesVoice()
    {
        QFETCH(QString, piece);
        QFETCH(QString, language);
        QFETCH(QString, word);
        const auto own = std::make_shared<VoiceId>();
        const auto bookLanguage = std::make_shared<QString>(language);
        ChosenVoiceEngine chosen(m_engine, nullptr, own, bookLanguage);
        const SpeechVoice character{QString(), 140, 50};

        const CapturedSpeech spoken = captureSpeech(chosen, piece, character, 20000);
        const CapturedSpeech native = captureSpeech(*m_engine, piece, SpeechVoice{language, 140, 50}, 20000);
        const CapturedSpeech english = captureSpeech(*m_engine, piece, character, 20000);
        QCOMPARE(spoken.state, SpeechStream::State::Finished);
        QVERIFY(spoken.samples > 0);
        // The engine varies its output slightly from one run to the next, but the English voice
        // spells out every foreign letter and takes more than twice as long.
        const auto near = [](qint64 a, qint64 b) { return std::abs(double(a) / double(b) - 1.0) < 0.05; };
        QVERIFY2(near(spoken.samples, native.samples),
                 qPrintable(QStringLiteral("%1 %2").arg(spoken.samples).arg(native.samples)));
        QVERIFY2(english.samples > 2 * native.samples,
                 qPrintable(QStringLiteral("%1 %2").arg(english.samples).arg(native.samples)));
        // Every word is found in the piece as given, the book's own letters and all.
        QStringList words;
        for (const SpeechWord &w : spoken.words)
            words << piece.mid(w.position, w.length);
        QVERIFY2(words.contains(word), qPrintable(words.join(QLatin1Char('|'))));

        // An English book goes on with the character's own voice.
        *bookLanguage = QStringLiteral("en");
        QVERIFY(near(captureSpeech(chosen, piece, character, 20000).samples, english.samples));
    }

private:
    std::shared_ptr<EspeakEngine> m_engine;
};

QTEST_MAIN(TestLanguageVoice)
#include "tst_languagevoice.moc"
