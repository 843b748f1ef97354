// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/base/Agent.h"

#include <QObject>
#include <QString>
#include <functional>

class CharacterControl;
class TLexoraMemo;

// Reading aloud: the text from the caret cut into pieces, each selected in the text view while the
// character speaks it; the completion of the latest speech moves the caret to NextReadPos and
// speaks the next piece. The commands that start, pause, continue and stop the chain and the
// agent's events that end it are here too. Failures that are not the character's courtesy steps
// are thrown, for the window's error boundary.
class ReadingChain : public QObject
{
    Q_OBJECT

public:
    ReadingChain(TLexoraMemo *memo, CharacterControl *character, QObject *parent = nullptr);

    // Selects the piece at the caret and hands it to the character to speak.
    void ReadNextPiece();
    // Read From Caret: the character shows itself and reads on from the caret.
    void readFromCaret();
    // The character's Read and the menu's Continue: reading goes on, the character already shown.
    void readOn();
    // The character's Pause: the chain ends; what was handed over is still spoken.
    void pause();
    // The character's Hide: it leaves, and the chain ends.
    void hide();
    // Stop: the chain ends and the speech is silenced at once.
    void stop();
    // The keyboard's Pause: silenced at once as by Stop, the piece being spoken left selected, so
    // that Continue (readOn) reads it again from its start.
    void pauseAtOnce();

    // Asked when a piece is done, before the next one is read: false ends the reading there, as
    // Stop does, with the caret at the start of the piece that would have come next (so that
    // reading on begins there). pieceStart is where the piece done started.
    using NextPieceGate = std::function<bool(qint32 pieceStart, qint32 nextStart)>;
    void setNextPieceGate(NextPieceGate gate) { m_nextPieceGate = std::move(gate); }

    // The agent's events.
    void AgentHide();
    void AgentShutdown();
    void AgentRequestComplete(const AgentRequestPtr &request);

    // The speak request whose completion continues reading; none once the chain has ended.
    const AgentRequestPtr &SpeakRequest() const { return m_speakRequest; }
    void setSpeakRequest(AgentRequestPtr request) { m_speakRequest = std::move(request); }
    // Where the piece after the one being spoken starts.
    qint32 NextReadPos() const { return m_nextReadPos; }
    void setNextReadPos(qint32 position) { m_nextReadPos = position; }
    // Words per minute of the speech; 140 once the window is created, never stored.
    qint32 SpeechSpeed() const { return m_speechSpeed; }
    void setSpeechSpeed(qint32 speed) { m_speechSpeed = speed; }
    // The text's line break (one CR) and blank line (two CRs), once the window is created.
    const QString &LineBreak() const { return m_lineBreak; }
    void setLineBreak(const QString &lineBreak) { m_lineBreak = lineBreak; }
    const QString &ParagraphBreak() const { return m_paragraphBreak; }
    void setParagraphBreak(const QString &paragraphBreak) { m_paragraphBreak = paragraphBreak; }

signals:
    // The character's speech cannot be heard; said once, at the first piece read in silence.
    void soundUnavailable(const QString &message);
    // The gate ended the reading before the next piece.
    void endedBeforeNextPiece();

private:
    TLexoraMemo *m_memo;
    CharacterControl *m_character;
    AgentRequestPtr m_speakRequest;
    qint32 m_nextReadPos = 0;
    qint32 m_pieceStart = 0; // where the piece being spoken starts
    NextPieceGate m_nextPieceGate;
    qint32 m_speechSpeed = 0;
    QString m_lineBreak;
    QString m_paragraphBreak;
    bool m_silenceReported = false;
};
