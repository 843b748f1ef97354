// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A speech engine and a clock that tests control.

#include "common/LexoraError.h"
#include "speech/agent/base/AgentClock.h"
#include "speech/agent/voice/SpeechEngine.h"

#include <QRegularExpression>

// Says every word in samplesPerWord loud samples at 1000 samples per second (one sample is one
// millisecond), all at once when asked. Keep texts under eight seconds of speech: the stream holds
// a producer back beyond that, which would block the test's own thread.
class FakeEngine : public SpeechEngine
{
public:
    struct Call {
        QString text;
        SpeechVoice voice;
    };

    int samplesPerWord = 300;
    QString startError;  // ensureReady() throws this when set
    QString speechError; // streams fail with this when set
    QVector<Call> calls;

    void ensureReady() override
    {
        if (!startError.isEmpty())
            throw LexoraError(startError);
    }
    int sampleRate() const override { return 1000; }
    void synthesize(const QString &text, const SpeechVoice &voice,
                    const std::shared_ptr<SpeechStream> &stream) override
    {
        calls.append({text, voice});
        if (!speechError.isEmpty()) {
            stream->fail(speechError);
            return;
        }
        static const QRegularExpression word(QStringLiteral("\\S+"));
        qint64 at = 0;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            SpeechChunk chunk;
            chunk.words.append(SpeechWord{at, int(m.capturedStart()), int(m.capturedLength())});
            chunk.samples = QVector<qint16>(samplesPerWord, qint16(20000));
            at += samplesPerWord;
            stream->push(std::move(chunk));
        }
        stream->finish();
    }
};

class FakeClock : public AgentClock
{
public:
    qint64 now = 1'000'000;
    qint64 nowUs() const override { return now; }
    void advanceMs(qint64 ms) { now += ms * 1000; }
};
