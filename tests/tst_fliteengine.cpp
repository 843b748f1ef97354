// SPDX-License-Identifier: GPL-3.0-or-later
// The Flite speech engine with its real voices: audio at the shared rate, words in order and in the
// right places, the speed and pitch honoured (at about the eSpeak NG engine's pace), long texts cut
// into utterances, cancelling, and a spoken piece completing by the audio's length.
#include "tests/support/SpeechCapture.h"
#include "tests/support/TestCharacters.h"

#include "speech/agent/base/AgentClock.h"
#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/formats/CharacterFile.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/ChosenVoiceEngine.h"
#include "speech/agent/voice/EspeakEngine.h"
#include "speech/agent/voice/FliteEngine.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// Long enough for differences in pace to show in sample counts, yet the first utteranceBreaks row
// expects no cut in it, so it is spoken as a single utterance.
const QString paragraph = QStringLiteral(
    "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of "
    "foolishness, it was the epoch of belief, it was the epoch of incredulity.");

using Result = CapturedSpeech;

// Every synthesis in this file goes through here. Each one shares the same 30000 limit handed to
// captureSpeech and comes back with its state, audio, sample count and word marks.
Result synthesise(SpeechEngine &engine, const QString &text, const SpeechVoice &voice)
{
    return captureSpeech(engine, text, voice, 30000);
}

// The default of 140 words per minute is the pace that the duration check in
// wordsInOrderAndInPlace is sized for. The third member is fixed at 50 for every voice built here.
SpeechVoice voiceOf(const QString &name, int wordsPerMinute = 140)
{
    return SpeechVoice{name, wordsPerMinute, 50};
}

// The median pitch of the voiced 40 ms frames (autocorrelation between 60 and 400 Hz), in Hz.
double medianPitch(const QVector<qint16> &audio, int rate)
{
    // A frame is 40 ms. The lags searched run from one period at 400 Hz up to one at 60 Hz; for a
    // rate of 16000 that is 640 samples and lags 40 to 266.
    const int frame = rate / 25;
    const int shortest = rate / 400;
    const int longest = rate / 60;
    QVector<double> pitches;
    // Frames overlap by half. Stopping once start + frame + longest reaches the size keeps start +
    // i + lag inside the audio for every i and lag below.
    for (qsizetype start = 0; start + frame + longest < audio.size(); start += frame / 2) {
        double energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += double(audio.at(start + i)) * audio.at(start + i);
        // A mean square under 500 squared (an RMS under 500) marks a quiet frame, which is skipped
        // rather than given a pitch.
        if (energy / frame < 500.0 * 500.0)
            continue;
        int bestLag = 0;
        double best = 0;
        for (int lag = shortest; lag <= longest; ++lag) {
            double sum = 0, a = 0, b = 0;
            for (int i = 0; i < frame; ++i) {
                const double x = audio.at(start + i);
                const double y = audio.at(start + i + lag);
                sum += x * y;
                a += x * x;
                b += y * y;
            }
            // This is the normalised correlation of the frame with itself shifted by lag, near 1
            // for a periodic sound. The added 1 keeps the division defined when both windows are
            // silent.
            const double score = sum / std::sqrt(a * b + 1);
            if (score > best) {
                best = score;
                bestLag = lag;
            }
        }
        // Only a clearly periodic frame counts. Since best starts at 0 and must exceed 0.8 here,
        // bestLag is never 0 and the division is never by zero.
        if (best > 0.8)
            pitches.append(double(rate) / bestLag);
    }
    // No voiced frame at all gives 0 Hz.
    if (pitches.isEmpty())
        return 0;
    std::sort(pitches.begin(), pitches.end());
    // For an even count this is the upper of the two middle values.
    return pitches.at(pitches.size() / 2);
}

// Keeps the order that FliteEngine::voices() gives. initTestCase compares that order against an
// exact list, and the data functions build their rows in it.
QStringList voiceNames()
{
    QStringList names;
    for (const InstalledVoice &v : FliteEngine::voices())
        names << v.name;
    return names;
}

} // namespace

class TestFliteEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One shared engine serves every test, so a setting left behind by one synthesis would
        // show in the next; pitchIsHonoured checks for that.
        m_engine = FliteEngine::shared();
        // ensureReady comes before sampleRate and hasVoice are asked.
        m_engine->ensureReady();
        QCOMPARE(m_engine->sampleRate(), FliteEngine::outputRate);
        // The exact list, in order, is required. kal16 is there while plain kal is not, and
        // anUnknownVoiceFails relies on that.
        QCOMPARE(voiceNames(), (QStringList{"slt", "rms", "awb", "kal16"}));
        for (const QString &name : voiceNames())
            QVERIFY2(m_engine->hasVoice(name), qPrintable(name));
        QVERIFY(!m_engine->hasVoice(QStringLiteral("kal")));
    }

    void wordsInOrderAndInPlace_data()
    {
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        // Every installed voice speaks the same plain sentence. Each row after it tries one
        // awkward kind of text on a single voice.
        for (const QString &voice : voiceNames()) {
            QTest::addRow("%s: a plain sentence", qPrintable(voice))
                << voice << "the quick brown fox jumps over the lazy dog"
                << QStringList{"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
        }
        // A token such as 12:30 or 3rd is spoken as more than one word but expected as one mark
        // covering the whole token. The full stops after Dr and 3rd lie outside the marks.
        QTest::newRow("numbers and abbreviations said as several words are marked once")
            << "slt"
            << "Dr. Smith came at 12:30 on the 3rd."
            << QStringList{"Dr", "Smith", "came", "at", "12:30", "on", "the", "3rd"};
        // The curly quotes, the comma and the dash fall outside every mark, while the apostrophe
        // inside it's stays within its word.
        QTest::newRow("typographic quotes and dashes are not marked with the word")
            << "slt" << QString::fromUtf8("\u201cHello,\u201d she said \u2014 it\u2019s late.")
            << QStringList{"Hello", "she", "said", QString::fromUtf8("it\u2019s"), "late"};
        // The character outside the basic plane takes two UTF-16 units and gets no mark. The marks
        // after it must still land on for, the and reader.
        QTest::newRow("accents and a character outside the basic plane")
            << "awb" << QString::fromUtf8("a caf\u00e9 \U0001D11E for the reader")
            << QStringList{"a", QString::fromUtf8("caf\u00e9"), "for", "the", "reader"};
        // QChar(0) is appended on its own because a NUL would end a literal. Like the other
        // control characters, it must neither end the text nor become a word.
        QTest::newRow("a NUL and control characters")
            << "rms" << QStringLiteral("first") + QChar(0) + QStringLiteral(" second \x01\x1b third")
            << QStringList{"first", "second", "third"};
        // Leading spaces and bare carriage returns only separate words.
        QTest::newRow("line breaks") << "kal16"
                                     << "  end of one\r\rand the next"
                                     << QStringList{"end", "of", "one", "and", "the", "next"};
    }

    void wordsInOrderAndInPlace()
    {
        QFETCH(QString, voice);
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        // Each word mark gives a sample in the audio and a position and length in the text, all
        // checked below.
        const Result r = synthesise(*m_engine, text, voiceOf(voice));
        QCOMPARE(r.state, SpeechStream::State::Finished);
        QStringList found;
        qint64 lastSample = -1;
        int lastEnd = 0;
        for (const SpeechWord &w : r.words) {
            // Marks must move strictly forward in time and never overlap in the text. Each must
            // lie wholly inside the text and start before the audio ends.
            QVERIFY(w.sample > lastSample);
            QVERIFY(w.position >= lastEnd);
            QVERIFY(w.length > 0 && w.position + w.length <= text.size());
            QVERIFY(w.sample < r.samples);
            lastSample = w.sample;
            lastEnd = w.position + w.length;
            // What gets compared is the text the marks point at, so a mark shifted by even one
            // character fails.
            found << text.mid(w.position, w.length);
        }
        QVERIFY2(found == words, qPrintable(found.join(QLatin1Char('|'))));
        // About 0.2 to 1 s a word at 140 words per minute, with the pauses around.
        const double seconds = double(r.samples) / m_engine->sampleRate();
        // For the nine-word sentence this allows between 1.8 and 10 seconds.
        QVERIFY2(seconds > 0.2 * words.size() && seconds < 1.0 * words.size() + 1,
                 qPrintable(QString::number(seconds)));
    }

    void speedIsHonouredAtTheOtherEnginesPace_data()
    {
        QTest::addColumn<QString>("voice");
        for (const QString &voice : voiceNames())
            QTest::newRow(qPrintable(voice)) << voice;
    }

    void speedIsHonouredAtTheOtherEnginesPace()
    {
        QFETCH(QString, voice);
        // The same paragraph is spoken at 100, 175 and 250 words per minute. Ideally fast would
        // take 100/250 = 0.4 of slow's samples; the test asks only for under 0.6.
        const Result slow = synthesise(*m_engine, paragraph, voiceOf(voice, 100));
        const Result usual = synthesise(*m_engine, paragraph, voiceOf(voice, 175));
        const Result fast = synthesise(*m_engine, paragraph, voiceOf(voice, 250));
        QVERIFY2(fast.samples < slow.samples * 0.6,
                 qPrintable(QStringLiteral("%1 %2").arg(fast.samples).arg(slow.samples)));
        // A speed tag read by either engine gives about the same pace.
        const std::shared_ptr<EspeakEngine> espeak = EspeakEngine::shared();
        espeak->ensureReady();
        // Sample counts are comparable only at the same rate, so this must hold before the next
        // comparison.
        QCOMPARE(espeak->sampleRate(), m_engine->sampleRate());
        const double other =
            double(synthesise(*espeak, paragraph, voiceOf(QStringLiteral("en-us"), 175)).samples);
        // Flite at 175 must land within 0.75 to 1.33 times the eSpeak NG sample count for the same
        // paragraph and pace.
        QVERIFY2(usual.samples > other * 0.75 && usual.samples < other * 1.33,
                 qPrintable(QStringLiteral("%1 against %2").arg(usual.samples).arg(other)));
    }

    void pitchIsHonoured_data()
    {
        QTest::addColumn<QString>("voice");
        // rms takes its pitch from a model the library does not let one move.
        for (const char *voice : {"slt", "awb", "kal16"})
            QTest::newRow(voice) << voice;
    }

    void pitchIsHonoured()
    {
        QFETCH(QString, voice);
        const QString text =
            QStringLiteral("Now is the time for all good men to come to the aid of the party.");
        // low and high start as copies of own, so only the pitch fields differ between the three
        // runs.
        SpeechVoice own = voiceOf(voice);
        SpeechVoice low = own;
        // 70 Hz is below the 100 Hz that the pitchRatio rows treat as the voice's own, so it
        // should lower the voice.
        low.pitchHz = 70;
        SpeechVoice high = own;
        high.pitch = 90; // pitchHz, when given, takes its place
        high.pitchHz = 180;
        const int rate = m_engine->sampleRate();
        const double lowHz = medianPitch(synthesise(*m_engine, text, low).audio, rate);
        const double ownHz = medianPitch(synthesise(*m_engine, text, own).audio, rate);
        const double highHz = medianPitch(synthesise(*m_engine, text, high).audio, rate);
        // The thresholds of 0.85 and 1.3 leave room for the rough median estimate.
        QVERIFY2(lowHz < ownHz * 0.85 && highHz > ownHz * 1.3,
                 qPrintable(QStringLiteral("%1 Hz, %2 Hz, %3 Hz").arg(lowHz).arg(ownHz).arg(highHz)));
        // The voice's own pitch comes back once a speech no longer moves it.
        const double againHz = medianPitch(synthesise(*m_engine, text, own).audio, rate);
        // own is synthesised again after high, so a ratio kept on the shared engine would show up
        // as a drift of more than 3%.
        QVERIFY2(std::abs(againHz - ownHz) < ownHz * 0.03, qPrintable(QStringLiteral("%1 Hz").arg(againHz)));
    }

    void pitchRatio_data()
    {
        QTest::addColumn<int>("pitchHz");
        QTest::addColumn<int>("pitch");
        QTest::addColumn<double>("ratio");
        // With pitchHz at 0, the setting chooses the ratio: 0 gives half, 50 the voice's own, 100
        // double, and 250 is held at 100's value of 2.0.
        QTest::newRow("the middle setting keeps the voice's own") << 0 << 50 << 1.0;
        QTest::newRow("the top setting is an octave up") << 0 << 100 << 2.0;
        QTest::newRow("the bottom setting is an octave down") << 0 << 0 << 0.5;
        QTest::newRow("settings beyond the range are cut") << 0 << 250 << 2.0;
        // A non-zero pitchHz overrides the setting, even a setting of 0 or 100. 100 Hz maps to 1.0
        // and 150 Hz to 1.5.
        QTest::newRow("100 Hz keeps the voice's own") << 100 << 0 << 1.0;
        QTest::newRow("a pitch in Hz takes the place of the setting") << 150 << 100 << 1.5;
    }

    void pitchRatio()
    {
        QFETCH(int, pitchHz);
        QFETCH(int, pitch);
        QFETCH(double, ratio);
        SpeechVoice voice;
        voice.pitch = pitch;
        voice.pitchHz = pitchHz;
        // pitchRatio is called with a voice that has no name, so the result depends only on these
        // two fields.
        QCOMPARE(FliteEngine::pitchRatio(voice), ratio);
    }

    void durationStretch_data()
    {
        QTest::addColumn<int>("ownRate");
        QTest::addColumn<int>("wordsPerMinute");
        QTest::addColumn<double>("stretch");
        // The rows fit the voice's own rate divided by words per minute, held between 0.5 and 2.0.
        // 170/85 gives 2.0 and 150/300 gives 0.5, while 160/10 would be 16 and 225/5000 about
        // 0.045, both cut to the bounds.
        QTest::newRow("the voice's own pace") << 170 << 170 << 1.0;
        QTest::newRow("half the pace, twice as long") << 170 << 85 << 2.0;
        QTest::newRow("faster, shorter") << 150 << 300 << 0.5;
        QTest::newRow("below the slowest rate, the slowest") << 160 << 10 << 2.0;
        QTest::newRow("above the fastest rate, the fastest") << 225 << 5000 << 0.5;
    }

    void durationStretch()
    {
        QFETCH(int, ownRate);
        QFETCH(int, wordsPerMinute);
        QFETCH(double, stretch);
        // QCOMPARE on doubles is a fuzzy compare, so the result need not be exactly 2.0.
        QCOMPARE(FliteEngine::durationStretch(ownRate, wordsPerMinute), stretch);
    }

    void utteranceBreaks_data()
    {
        // Each expected value is the offset where a new utterance begins; an empty vector means
        // the text is spoken as one utterance.
        const int limit = FliteEngine::longestUtterance;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("breaks");
        QTest::newRow("a sentence is one utterance") << paragraph << QVector<int>{};
        // A run of exactly limit characters with nowhere to break still needs no cut.
        QTest::newRow("exactly the limit is one utterance")
            << QString(limit, QLatin1Char('a')) << QVector<int>{};
        const QString clause = QStringLiteral("one two, three ");
        QString clauses;
        // Clauses are added until the text is longer than the limit, which forces at least one
        // break.
        while (clauses.size() <= limit)
            clauses += clause;
        // Only the first limit + 1 characters are searched, so the space after the comma lies
        // within the limit. Adding 1 moves from the comma to that space, which is where the break
        // is expected.
        const int lastComma = int(clauses.left(limit + 1).lastIndexOf(QStringLiteral(", "))) + 1;
        QTest::newRow("a long run breaks after its last punctuation within the limit")
            << clauses << QVector<int>{lastComma};
        // limit / 5 + 10 copies of a five-character word give about 50 characters more than the
        // limit, with no punctuation.
        const QString words = QStringLiteral("word ").repeated(limit / 5 + 10);
        // The break falls on the space itself: the last one at or before index limit.
        const int lastSpace = int(words.left(limit + 1).lastIndexOf(QLatin1Char(' ')));
        QTest::newRow("without punctuation at the last space within the limit")
            << words << QVector<int>{lastSpace};
        // With no space, the text is cut every limit characters. A length of 2 * limit + 5 gives
        // cuts at limit and 2 * limit, leaving a last piece of 5.
        QTest::newRow("without a space at the limit")
            << QString(limit * 2 + 5, QLatin1Char('x')) << QVector<int>{limit, 2 * limit};
        // The pair occupies indexes limit - 1 and limit, so a cut at limit would split it. The
        // expected cut is after the pair, at limit + 1, one past the limit.
        const QString surrogates =
            QString(limit - 1, QLatin1Char('x')) + QString::fromUtf8("\U0001D11E") + QStringLiteral("yyy");
        QTest::newRow("never between the halves of a character outside the basic plane")
            << surrogates << QVector<int>{limit + 1};
    }

    void utteranceBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, breaks);
        QCOMPARE(FliteEngine::utteranceBreaks(text), breaks);
    }

    void aLongTextIsSpokenWholeWithItsWordsInPlace()
    {
        // Several utterances, each one's words counted from the speech's start.
        const QString text = QStringLiteral("and then the next one ").repeated(60);
        // Sixty copies of five words make 300 words, more than one utterance, as this check
        // confirms.
        QVERIFY(!FliteEngine::utteranceBreaks(text).isEmpty());
        // A pace of 300 words per minute keeps the long speech short.
        const Result r = synthesise(*m_engine, text, voiceOf(QStringLiteral("slt"), 300));
        QCOMPARE(r.state, SpeechStream::State::Finished);
        QCOMPARE(r.words.size(), 300);
        for (int i = 1; i < r.words.size(); ++i) {
            QVERIFY(r.words.at(i).sample > r.words.at(i - 1).sample);
            // Positions keep rising across utterance boundaries; they would not if each utterance
            // counted from its own start.
            QVERIFY(r.words.at(i).position > r.words.at(i - 1).position);
        }
        // The text ends with "one" and a space, so the last word starts four characters before the
        // end.
        QCOMPARE(r.words.constLast().position, int(text.size()) - 4);
        QVERIFY(r.words.constLast().sample < r.samples);
    }

    // Each utterance's words are placed on the speech's time line from the voice's own samples: the
    // first word of every utterance, the same word after the same pause, is as far from the start
    // of its sound as the first utterance's. Counting the audio handed over instead would put the
    // later ones early by what the resampler still held at the utterance's start.
    void utterancesStartWhereTheirSoundDoes()
    {
        const QString sentence = QStringLiteral("And ") + QStringLiteral("then the next one ").repeated(18) +
                                 QStringLiteral("ends. ");
        // The three sentences are identical and each begins with And, so every utterance's first
        // word and its lead-in should sound the same.
        const QString text = sentence.repeated(3);
        const QVector<int> breaks = FliteEngine::utteranceBreaks(text);
        // Each break falls on the space after "ends.", just before the next sentence's And.
        QCOMPARE(breaks, (QVector<int>{int(sentence.size()) - 1, int(sentence.size()) * 2 - 1}));
        const Result r = synthesise(*m_engine, text, voiceOf(QStringLiteral("slt"), 140));
        QCOMPARE(r.state, SpeechStream::State::Finished);
        // This is samples per millisecond, truncated; all tolerances below are in these units.
        const qint64 ms = m_engine->sampleRate() / 1000;
        // The first sample of a 2 ms stretch that is clearly heard, looked for from 100 ms before.
        const auto onsetAfter = [&](qint64 from) {
            // The search starts 100 ms before the mark, allowing for sound that begins slightly
            // ahead of it. A 2 ms window counts as heard once its RMS exceeds 1000.
            for (qint64 i = qMax<qint64>(0, from - 100 * ms); i + 2 * ms < r.audio.size(); ++i) {
                double sum = 0;
                for (qint64 j = i; j < i + 2 * ms; ++j)
                    sum += double(r.audio.at(j)) * r.audio.at(j);
                if (std::sqrt(sum / double(2 * ms)) > 1000)
                    return i;
            }
            return qint64(-1);
        };
        QVector<qint64> delays;
        // Offset 0 stands for the first utterance. For each start, the first mark at or after it
        // must be an And.
        for (const int cut : QVector<int>{0} + breaks) {
            const auto first = std::find_if(r.words.cbegin(), r.words.cend(),
                                            [cut](const SpeechWord &w) { return w.position >= cut; });
            QVERIFY(first != r.words.cend());
            QCOMPARE(text.mid(first->position, first->length), QStringLiteral("And"));
            const qint64 onset = onsetAfter(first->sample);
            QVERIFY(onset >= 0);
            // This is the gap in samples from the mark to the heard sound. It is negative if the
            // sound begins before the mark.
            delays.append(onset - first->sample);
        }
        // Every later utterance's gap must match the first one's within 3 ms.
        for (qsizetype i = 1; i < delays.size(); ++i)
            QVERIFY2(std::abs(delays.at(i) - delays.at(0)) <= 3 * ms,
                     qPrintable(QStringLiteral("sound %1 samples after the word, the first utterance's %2")
                                    .arg(delays.at(i))
                                    .arg(delays.at(0))));
    }

    void emptyTextFinishes_data()
    {
        QTest::addColumn<QString>("text");
        // A null string and a whitespace-only string must both end Finished with no marks, not
        // Failed.
        QTest::newRow("nothing") << QString();
        QTest::newRow("only spaces and line breaks") << QStringLiteral("  \r\r ");
    }

    void emptyTextFinishes()
    {
        QFETCH(QString, text);
        const Result r = synthesise(*m_engine, text, voiceOf(QStringLiteral("slt")));
        QCOMPARE(r.state, SpeechStream::State::Finished);
        QVERIFY(r.words.isEmpty());
    }

    void anUnknownVoiceFails()
    {
        // kal is not an installed voice, as initTestCase checked, so the stream must end Failed
        // with no samples.
        const Result r = synthesise(*m_engine, QStringLiteral("hello"), voiceOf(QStringLiteral("kal")));
        QCOMPARE(r.state, SpeechStream::State::Failed);
        QCOMPARE(r.samples, 0);
    }

    void cancellingStopsItAndFreesTheEngine()
    {
        // Many utterances, held back by a stream nobody plays: only cancelling lets the engine go on.
        const QString endless = QStringLiteral("and on and on, ").repeated(2000);
        // The stream's callback does nothing, so chunks pile up until they are taken here.
        auto stream = std::make_shared<SpeechStream>([] {}, FliteEngine::outputRate);
        m_engine->synthesize(endless, voiceOf(QStringLiteral("slt")), stream);
        qsizetype received = 0;
        // QTRY_VERIFY evaluates the expression again until it holds, so received adds up every
        // batch taken while waiting.
        QTRY_VERIFY((received += stream->take().chunks.size()) > 0);
        // The short synthesis that follows can only finish if cancelling has released the engine
        // from the long speech.
        stream->cancel();
        const Result r = synthesise(*m_engine, QStringLiteral("next"), voiceOf(QStringLiteral("slt")));
        QCOMPARE(r.state, SpeechStream::State::Finished);
        QVERIFY(r.samples > 0);
        // Once cancelled, the stream receives nothing more, even though the engine has since run
        // another speech.
        QVERIFY(stream->take().chunks.isEmpty());
    }

    void aSpokenPieceCompletesWithTheChosenVoice()
    {
        QTemporaryDir dir;
        // A character file is written into the temporary directory and loaded, giving the
        // SpeakingCharacter a definition to speak with.
        const CharacterDefinition def = CharacterFile::load(
            TestCharacters::write(dir.filePath(QStringLiteral("testy.acs")), TestCharacters::build()));
        // The choice names Flite's slt voice, so ChosenVoiceEngine should use the engine from the
        // lambda rather than the eSpeak NG engine also passed in.
        const auto choice =
            std::make_shared<VoiceId>(VoiceId{VoiceId::Engine::Flite, QStringLiteral("slt"), {}});
        const auto engine = std::make_shared<ChosenVoiceEngine>(
            EspeakEngine::shared(), [this] { return m_engine; }, choice);
        // NullAudioOutput plays nothing, yet completion must still follow the audio's length,
        // timed with a steady clock.
        SpeakingCharacter character(QStringLiteral("testy"), def, engine, std::make_unique<NullAudioOutput>(),
                                    std::make_shared<SteadyClock>());
        QSignalSpy completed(&character, &SpeakingCharacter::requestCompleted);
        QSignalSpy ended(&character, &SpeakingCharacter::speechEnded);
        QSignalSpy started(&character, &SpeakingCharacter::speechStarted);
        QVector<int> marked; // where the balloon's marked words start
        connect(&character, &SpeakingCharacter::balloonChanged, this, [&] {
            // A negative word start means no word is marked, so it is not recorded.
            if (character.balloonWordStart() >= 0)
                marked << character.balloonWordStart();
        });
        const AgentRequestPtr r =
            character.Speak(QStringLiteral("\\spd=200\\it was a dark and stormy night"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 15000);
        QCOMPARE(completed.at(0).at(0).value<AgentRequestPtr>(), r);
        // Paced by the audio's length, not finished as soon as it was made.
        const qint64 lengthMs = (ended.at(0).at(0).toLongLong() - started.at(0).at(0).toLongLong()) / 1000;
        // Seven words at 200 words per minute, with pauses, should last over 1 s. A piece
        // completed as soon as it was made would fall short.
        QVERIFY2(lengthMs > 1000 && lengthMs < 6000, qPrintable(QString::number(lengthMs)));
        // The words are marked in order as they are heard; a busy machine may pass over a short one.
        const QVector<int> starts{0, 3, 7, 9, 14, 18, 25};
        // At least four of the seven starts must be marked, in ascending order, each at a real
        // word start. The last one, night, must not be skipped.
        QVERIFY2(marked.size() >= 4 && std::is_sorted(marked.begin(), marked.end()) &&
                     std::all_of(marked.begin(), marked.end(), [&](int m) { return starts.contains(m); }),
                 qPrintable(QStringLiteral("%1").arg(marked.size())));
        QCOMPARE(marked.constLast(), starts.constLast());
    }

private:
    // Set once in initTestCase and used by every test.
    std::shared_ptr<FliteEngine> m_engine;
};

QTEST_GUILESS_MAIN(TestFliteEngine)
#include "tst_fliteengine.moc"
