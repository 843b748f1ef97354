// SPDX-License-Identifier: GPL-3.0-or-later
// The real speech engine (libespeak-ng): audio of a plausible length, words in order and in the
// right places, the speed honoured, the voices and variants installed, cancelling, and a spoken
// piece completing with no sound card.
#include "tests/support/SpeechCapture.h"
#include "tests/support/TestCharacters.h"

#include "speech/agent/base/AgentClock.h"
#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/EspeakEngine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

using Result = CapturedSpeech;

// All synthesis here goes through captureSpeech with the same final argument, so results differ
// only by text and voice.
Result synthesise(SpeechEngine &engine, const QString &text, const SpeechVoice &voice)
{
    return captureSpeech(engine, text, voice, 20000);
}

Result synthesise(SpeechEngine &engine, const QString &text, int wordsPerMinute)
{
    // Every speed-only call uses the en-us voice. Only the words per minute vary.
    return synthesise(engine, text, SpeechVoice{QStringLiteral("en-us"), wordsPerMinute, 50});
}

// The pitch of voiced audio, from the shortest period between 60 and 400 Hz whose normalised
// autocorrelation comes near the best (a period's multiples correlate almost as well), in Hz.
double fundamental(const QVector<qint16> &audio, int rate)
{
    // Lags in samples for 400 Hz down to 60 Hz. At 22050 samples a second that is 55 to 367, and a
    // 100 Hz voice has a period of about 220.
    const int shortest = rate / 400;
    const int longest = rate / 60;
    // Sized one past the longest lag. score.value(lag + 1) then returns 0 at the end, and
    // score[shortest - 1] is never filled, so it stays 0.
    QVector<double> score(longest + 1, 0.0);
    double best = 0;
    for (int lag = shortest; lag <= longest; ++lag) {
        double sum = 0, a = 0, b = 0;
        for (qsizetype i = 0; i + lag < audio.size(); ++i) {
            const double x = audio.at(i);
            const double y = audio.at(i + lag);
            sum += x * y;
            a += x * x;
            b += y * y;
        }
        // The sum of products divided by the square root of both energies lies between -1 and 1.
        // Silence on either side scores 0.
        score[lag] = a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0;
        best = qMax(best, score[lag]);
    }
    // Scanning from the shortest lag returns the highest pitch whose score is a local peak within
    // 90% of the best. So twice the period, which scores nearly as well, is not chosen. A peak at
    // lag 220 gives 22050 / 220 ≈ 100.2 Hz.
    for (int lag = shortest; lag <= longest; ++lag) {
        if (score[lag] >= 0.9 * best && score[lag] >= score[lag - 1] && score[lag] >= score.value(lag + 1))
            return double(rate) / lag;
    }
    return 0;
}

} // namespace

class TestEspeakEngine : public QObject
{
    Q_OBJECT

private slots:
    // One shared engine serves every test. Its rate is fixed here because the duration and pitch
    // checks convert samples to seconds and hertz with it.
    void initTestCase()
    {
        m_engine = EspeakEngine::shared();
        m_engine->ensureReady();
        QCOMPARE(m_engine->sampleRate(), 22050);
    }

    void wordsInOrderAndInPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("a plain sentence")
            << "the quick brown fox jumps over the lazy dog"
            << QStringList{"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
        // The character outside the basic plane takes two UTF-16 units in the QString. Word
        // positions are used as QString indices, so they must count those units.
        QTest::newRow("accents and a character outside the basic plane")
            << QString::fromUtf8("caf\u00e9 \U0001D11E na\u00efve reader")
            << QStringList{QString::fromUtf8("caf\u00e9"), QString::fromUtf8("na\u00efve"), "reader"};
        // The engine must still find every word around these characters, and the positions it
        // reports must still point into the original text.
        QTest::newRow("a NUL, a lone surrogate and control characters")
            << QStringLiteral("first") + QChar(0) + QStringLiteral(" second ") + QChar(0xD800) +
                   QStringLiteral(" \x01\x1b third")
            << QStringList{"first", "second", "third"};
        QTest::newRow("carriage returns turned to spaces and a line feed")
            << "  end of one\nand the next" << QStringList{"end", "of", "one", "and", "the", "next"};
    }

    void wordsInOrderAndInPlace()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        const Result r = synthesise(*m_engine, text, 140);
        QCOMPARE(r.state, SpeechStream::State::Finished);
        QStringList found;
        qint64 lastSample = -1;
        int lastPosition = -1;
        for (const SpeechWord &w : r.words) {
            // Samples never go back and positions strictly rise, so each word is reported once, in
            // text order, within the audio produced.
            QVERIFY(w.sample >= lastSample);
            QVERIFY(w.position > lastPosition);
            QVERIFY(w.sample <= r.samples);
            lastSample = w.sample;
            lastPosition = w.position;
            found << text.mid(w.position, w.length);
        }
        // Other entries in found are allowed. Only every expected word must appear.
        for (const QString &word : words)
            QVERIFY2(found.contains(word), qPrintable(found.join(QLatin1Char('|'))));
        // About 0.2 to 1 s a word at 140 words per minute, with the pause after the last.
        const double seconds = double(r.samples) / m_engine->sampleRate();
        // For the nine-word sentence the audio must last between 1.8 s and 10 s.
        QVERIFY2(seconds > 0.2 * words.size() && seconds < 1.0 * words.size() + 1,
                 qPrintable(QString::number(seconds)));
    }

    void speedIsHonoured()
    {
        const QString text = QStringLiteral("reading aloud goes piece by piece through the whole book");
        const Result slow = synthesise(*m_engine, text, 100);
        const Result fast = synthesise(*m_engine, text, 250);
        // 250 words a minute is 2.5 times 100. The test asks only for less than 0.6 of the slow
        // length, which leaves room for pauses that do not scale.
        QVERIFY2(fast.samples < slow.samples * 0.6,
                 qPrintable(QStringLiteral("%1 %2").arg(fast.samples).arg(slow.samples)));
    }

    void pitchForHz_data()
    {
        QTest::addColumn<int>("hz");
        QTest::addColumn<int>("setting");
        // The rows expect 50 + 50·log2(hz / 100), rounded and cut to 0..100. For 130 Hz, log2(1.3)
        // ≈ 0.378 gives 68.9, which rounds to 69. 0 Hz keeps 50.
        QTest::newRow("the default voice's own pitch is the middle setting") << 100 << 50;
        QTest::newRow("an octave up is the top") << 200 << 100;
        QTest::newRow("an octave down is the bottom") << 50 << 0;
        QTest::newRow("a higher voice lies between") << 130 << 69;
        QTest::newRow("beyond an octave is cut") << 5000 << 100;
        QTest::newRow("no pitch keeps the middle") << 0 << 50;
    }

    void pitchForHz()
    {
        QFETCH(int, hz);
        QFETCH(int, setting);
        QCOMPARE(EspeakEngine::pitchForHz(hz), setting);
    }

    void voiceForTheCharacter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("gender");
        QTest::addColumn<int>("pitchHz");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("setting");
        QTest::newRow("no name, no gender: the default voice") << QString() << 0 << 0 << "en" << 50;
        QTest::newRow("a male character: the default voice") << QString() << 2 << 100 << "en" << 50;
        // The female variant's own pitch counts as 183 Hz. 92 Hz is about an octave below it, so
        // the setting is 0.
        QTest::newRow("a female character: its female variant, pitch counted from that")
            << QString() << 1 << 183 << "en+f3" << 50;
        QTest::newRow("a female character an octave down from the variant")
            << QString() << 1 << 92 << "en+f3" << 0;
        // A named voice keeps the default base of 100 Hz, so 200 Hz gives the top setting even
        // with gender 1.
        QTest::newRow("a named voice wins over the gender")
            << QStringLiteral("de") << 1 << 200 << "de" << 100;
    }

    void voiceForTheCharacter()
    {
        QFETCH(QString, name);
        QFETCH(int, gender);
        QFETCH(int, pitchHz);
        QFETCH(QString, voice);
        QFETCH(int, setting);
        SpeechVoice v{name, 140, 50};
        v.gender = gender;
        v.pitchHz = pitchHz;
        QCOMPARE(EspeakEngine::voiceNameFor(v), voice);
        QCOMPARE(EspeakEngine::pitchFor(v), setting);
    }

    void pitchInHzIsHonoured()
    {
        // Held vowels give long voiced stretches for fundamental to measure. 180 / 70 ≈ 2.6, and
        // the test asks for more than 1.6.
        const QString text = QStringLiteral("aaaaah, oooooh");
        SpeechVoice low{QStringLiteral("en-us"), 140, 50};
        low.pitchHz = 70;
        SpeechVoice high = low;
        high.pitchHz = 180;
        const double lowHz = fundamental(synthesise(*m_engine, text, low).audio, m_engine->sampleRate());
        const double highHz = fundamental(synthesise(*m_engine, text, high).audio, m_engine->sampleRate());
        QVERIFY2(highHz > lowHz * 1.6, qPrintable(QStringLiteral("%1 Hz, %2 Hz").arg(lowHz).arg(highHz)));
    }

    void installedVoices()
    {
        const QVector<InstalledVoice> voices = m_engine->voices();
        const QVector<InstalledVoice> variants = m_engine->variants();
        QVERIFY(
            voices.contains(InstalledVoice{QStringLiteral("en-US"), QStringLiteral("English (America)")}));
        QVERIFY(variants.contains(InstalledVoice{QStringLiteral("f3"), QStringLiteral("female3")}));
        // Names are what a voice is selected by: the last part of the library's identifier.
        for (const InstalledVoice &v : voices + variants)
            QVERIFY2(!v.name.isEmpty() && !v.name.contains(QLatin1Char('/')) && !v.title.isEmpty(),
                     qPrintable(v.name + QLatin1Char('|') + v.title));
        // Variants are no voices of their own.
        QVERIFY(std::none_of(voices.begin(), voices.end(),
                             [](const InstalledVoice &v) { return v.name == QLatin1String("f3"); }));
    }

    void hasVoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("has");
        QTest::newRow("a voice") << "en" << true;
        // The lookup ignores case.
        QTest::newRow("a voice in another case") << "EN-us" << true;
        QTest::newRow("a voice with a variant") << "en+f3" << true;
        QTest::newRow("a variant whose name has a space") << "en+Mr serious" << true;
        QTest::newRow("a voice that is not there") << "xx-nowhere" << false;
        QTest::newRow("a variant that is not there") << "en+nobody" << false;
        // A variant name alone is no voice, although variants list it.
        QTest::newRow("a variant alone") << "f3" << false;
    }

    void hasVoice()
    {
        QFETCH(QString, name);
        QFETCH(bool, has);
        QCOMPARE(m_engine->hasVoice(name), has);
    }

    void aVariantIsHeard()
    {
        const QString text = QStringLiteral("aaaaah, oooooh");
        const int rate = m_engine->sampleRate();
        // The same text with and without the f3 variant: the variant must raise the measured pitch
        // above 1.4 times.
        const double plain = fundamental(synthesise(*m_engine, text, SpeechVoice{"en", 140, 50}).audio, rate);
        const double female =
            fundamental(synthesise(*m_engine, text, SpeechVoice{"en+f3", 140, 50}).audio, rate);
        QVERIFY2(female > plain * 1.4, qPrintable(QStringLiteral("%1 Hz, %2 Hz").arg(plain).arg(female)));
    }

    void aFemaleCharacterSpeaksHigher()
    {
        const QString text = QStringLiteral("aaaaah, oooooh");
        // Neither voice is named, so only the gender chooses between the plain voice and the
        // female variant.
        SpeechVoice male{QString(), 140, 50};
        male.gender = 2;
        SpeechVoice female = male;
        female.gender = 1;
        const double maleHz = fundamental(synthesise(*m_engine, text, male).audio, m_engine->sampleRate());
        const double femaleHz =
            fundamental(synthesise(*m_engine, text, female).audio, m_engine->sampleRate());
        QVERIFY2(femaleHz > maleHz * 1.4, qPrintable(QStringLiteral("%1 %2").arg(femaleHz).arg(maleHz)));
    }

    void emptyTextFinishes()
    {
        // Empty text still reaches Finished, with no words.
        const Result r = synthesise(*m_engine, QString(), 140);
        QCOMPARE(r.state, SpeechStream::State::Finished);
        QVERIFY(r.words.isEmpty());
    }

    void cancellingFreesTheEngine()
    {
        // Hours of speech, held back by a stream nobody plays: only cancelling lets the engine go on.
        QString endless;
        // 20000 repeats of "and on " make 140000 characters. The stream takes this text, but
        // nothing reads it.
        for (int i = 0; i < 20000; ++i)
            endless += QStringLiteral("and on ");
        auto stream = std::make_shared<SpeechStream>([] {}, 22050);
        m_engine->synthesize(endless, SpeechVoice{}, stream);
        // The wait lets synthesis begin before the stream is cancelled.
        QTest::qWait(100);
        stream->cancel();
        QElapsedTimer timer;
        timer.start();
        const Result r = synthesise(*m_engine, QStringLiteral("next"), 140);
        QCOMPARE(r.state, SpeechStream::State::Finished);
        // The next request must finish within 5 s, which it could not do if the endless text still
        // held the engine.
        QVERIFY(timer.elapsed() < 5000);
    }

    void aSpokenPieceCompletesWithoutSound()
    {
        QTemporaryDir dir;
        const CharacterDefinition def = CharacterFile::load(
            TestCharacters::write(dir.filePath(QStringLiteral("testy.acs")), TestCharacters::build()));
        // NullAudioOutput plays nothing, so completion cannot rest on a sound device.
        SpeakingCharacter character(QStringLiteral("testy"), def, m_engine,
                                    std::make_unique<NullAudioOutput>(), std::make_shared<SteadyClock>());
        QSignalSpy completed(&character, &SpeakingCharacter::requestCompleted);
        QSignalSpy ended(&character, &SpeakingCharacter::speechEnded);
        QSignalSpy started(&character, &SpeakingCharacter::speechStarted);
        QElapsedTimer timer;
        timer.start();
        const AgentRequestPtr r =
            character.Speak(QStringLiteral("\\spd=200\\it was a dark and stormy night"), QString());
        // Up to 15 s for the single completion.
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
        // Completion carries the same request that Speak returned.
        QCOMPARE(completed.at(0).at(0).value<AgentRequestPtr>(), r);
        // Paced by the audio's length, not finished as soon as it was made.
        const qint64 lengthMs = (ended.at(0).at(0).toLongLong() - started.at(0).at(0).toLongLong()) / 1000;
        QVERIFY2(lengthMs > 1000 && lengthMs < 6000, qPrintable(QString::number(lengthMs)));
        QVERIFY(timer.elapsed() >= lengthMs);
    }

private:
    // Shared by every test, from initTestCase on.
    std::shared_ptr<EspeakEngine> m_engine;
};

// The engine tests need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestEspeakEngine)
#include "tst_espeakengine.moc"
