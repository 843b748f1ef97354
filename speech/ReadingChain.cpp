// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting the text from the caret into speech pieces: the text view selects each piece while it is
// spoken, and the chain records where the next one starts. What happens to the text itself is
// SpeechPiece's. A guarded step swallows its failure; every other step lets it reach the caller.
#include "speech/ReadingChain.h"

#include "book/LexoraMemo.h"
#include "speech/CharacterControl.h"
#include "speech/GuardedStep.h"
#include "speech/SpeechPiece.h"

ReadingChain::ReadingChain(TLexoraMemo *memo, CharacterControl *character, QObject *parent)
    : QObject(parent), m_memo(memo), m_character(character)
{
    connect(m_character, &CharacterControl::shutdown, this, &ReadingChain::AgentShutdown);
}

void ReadingChain::ReadNextPiece()
{
    TLexoraMemo &memo = *m_memo;
    const qint32 caret = memo.selStart();
    const SpeechPiece::Cut piece = SpeechPiece::cut(memo.chars(), caret, m_lineBreak, m_paragraphBreak);
    // The view follows the reading to the piece's end, a heading's first selection included; an end
    // of -1 selects to the end of the text.
    memo.setSelLength(piece.sentenceEnd - caret);
    if (piece.heading)
        memo.setSelLength(piece.end - caret);
    const QString &shown = piece.shown;
    const QString speech = SpeechPiece::speechText(m_speechSpeed, piece.piece);
    // After the last piece (end -1) reading goes on from the start of the text.
    m_nextReadPos = piece.next();

    // The request is stored only once the call has returned: a failed call keeps the previous one.
    AgentCharacter &character = m_character->loadedCharacter();
    AgentRequestPtr request = character.speakShowing(speech, shown);
    m_speakRequest = std::move(request);
    m_pieceStart = caret;
    // A balloon running in silence looks like a fault of the reader's: the reason is said once.
    if (!m_silenceReported && !character.isAudible()) {
        m_silenceReported = true;
        emit soundUnavailable(tr("No sound: the speech cannot be heard, as no sound server (PulseAudio "
                                 "or PipeWire) or audio device answers; the words are shown in the "
                                 "balloon only."));
    }
}

void ReadingChain::readFromCaret()
{
    GuardedStep::run([this] {
        m_character->loadedCharacter().Show(false);
        m_character->loadedCharacter().Play(QStringLiteral("Read"));
    });
    ReadNextPiece();
}

void ReadingChain::readOn()
{
    // No Show: the character is on screen, since its pop-up menu was used.
    GuardedStep::run([this] { m_character->loadedCharacter().Play(QStringLiteral("Read")); });
    ReadNextPiece();
}

void ReadingChain::pause()
{
    // The speech already handed over is not cancelled; only the chain ends.
    GuardedStep::run([this] { m_character->loadedCharacter().Play(QStringLiteral("ReadReturn")); });
    m_speakRequest.reset();
}

void ReadingChain::stop()
{
    m_speakRequest.reset();
    if (!m_character->Character())
        return;
    GuardedStep::run([this] {
        m_character->loadedCharacter().StopSpeaking();
        m_character->loadedCharacter().Play(QStringLiteral("ReadReturn"));
    });
}

void ReadingChain::pauseAtOnce()
{
    // Where the reader paused is the piece still selected: readOn goes on from its start.
    stop();
}

void ReadingChain::hide()
{
    m_character->loadedCharacter().Play(QStringLiteral("Hide"));
    m_speakRequest.reset();
}

void ReadingChain::AgentHide()
{
    m_speakRequest.reset();
}

void ReadingChain::AgentShutdown()
{
    m_speakRequest.reset();
}

void ReadingChain::AgentRequestComplete(const AgentRequestPtr &request)
{
    // Loads, shows, plays and superseded speeches complete too; only the latest speech goes on.
    if (!request || request != m_speakRequest)
        return;
    if (!m_character->loadedCharacter().Visible())
        return;
    m_memo->setSelStart(m_nextReadPos);
    if (m_nextPieceGate && !m_nextPieceGate(m_pieceStart, m_nextReadPos)) {
        // The piece was heard to its end; the next one is where reading goes on. What the device
        // still holds of its last word is let play out rather than cut as Stop cuts: the chain
        // ends as Pause ends it.
        m_speakRequest.reset();
        if (m_character->Character())
            GuardedStep::run([this] { m_character->loadedCharacter().Play(QStringLiteral("ReadReturn")); });
        emit endedBeforeNextPiece();
        return;
    }
    ReadNextPiece();
}
