// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/voice/SpeechEngine.h"

#include <QElapsedTimer>
#include <QThread>

// A whole speech from a real engine, collected without playing it (and so never holding the engine
// back): its audio, its words and the state its stream ended in.
struct CapturedSpeech {
    qint64 samples = 0;
    QVector<qint16> audio;
    QVector<SpeechWord> words;
    SpeechStream::State state = SpeechStream::State::Running;
};

// Synthesises text with voice and waits for the end of it, at most timeoutMs.
inline CapturedSpeech captureSpeech(SpeechEngine &engine, const QString &text, const SpeechVoice &voice,
                                    int timeoutMs)
{
    auto stream = std::make_shared<SpeechStream>([] {}, qint64(1) << 40);
    engine.synthesize(text, voice, stream);
    CapturedSpeech r;
    QElapsedTimer timer;
    timer.start();
    while (r.state == SpeechStream::State::Running && timer.elapsed() < timeoutMs) {
        SpeechStream::Taken taken = stream->take();
        for (const SpeechChunk &c : std::as_const(taken.chunks)) {
            r.samples += c.samples.size();
            r.audio += c.samples;
            r.words += c.words;
        }
        r.state = taken.state;
        if (r.state == SpeechStream::State::Running)
            QThread::msleep(2);
    }
    return r;
}
