// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting the text from the caret into speech pieces: the text view selects each piece while it is
// spoken, and the chain records where the next one starts. What happens to the text itself is
// SpeechPiece's. A guarded step swallows its failure; every other step lets it reach the caller.
#include "speech/ReadingChain.h"

#include "book/LexoraMemo.h"
#include "speech/CharacterControl.h"
#include "speech/GuardedStep.h"
#include "speech/SpeechPiece.h"

namespace {

// Forward search from start to the end of the text; -1 when there is no match. The search stops at
// the first match, so a piece costs what lies between the caret and its end, not the book's length.
qint32 findForward(const TLexoraMemo &memo, const QString &what, qint32 start)
{
    const qint32 length = qint32(memo.textLength());
    return memo.findText(what, start, length - start);
}

// True when the period at p ends one of the exempt abbreviations. A window that would begin before
// the text matches nothing.
bool endsAbbreviation(TLexoraMemo &memo, qint32 p)
{
    for (const QString &abbreviation : SpeechPiece::abbreviations()) {
        const qint32 first = p - qint32(abbreviation.size()) + 1;
        if (first >= 0 && memo.CharsAt(first, p) == abbreviation)
            return true;
    }
    return false;
}

// Where the piece at the caret ends: the first period after the caret that does not end an
// abbreviation, or the first blank line after it, whichever comes first; -1 when there is neither.
qint32 FindPieceEnd(TLexoraMemo &memo, const QString &paragraphBreak)
{
    const qint32 caret = memo.selStart();
    qint32 period = findForward(memo, QStringLiteral("."), caret + 1);
    while (period >= 0 && endsAbbreviation(memo, period))
        period = findForward(memo, QStringLiteral("."), period + 1);
    // Only a blank line before the period can end the piece, so the search stops there: in a book
    // without blank lines it would otherwise read on to the end of the book for every piece.
    const qint32 from = caret + 1;
    const qint32 blankLine = period >= 0 ? memo.findText(paragraphBreak, from, period + 1 - from)
                                         : findForward(memo, paragraphBreak, from);
    return SpeechPiece::pieceEnd(period, blankLine);
}

} // namespace

ReadingChain::ReadingChain(TLexoraMemo *memo, CharacterControl *character, QObject *parent)
    : QObject(parent), m_memo(memo), m_character(character)
{
    connect(m_character, &CharacterControl::shutdown, this, &ReadingChain::AgentShutdown);
}

void ReadingChain::ReadNextPiece()
{
    TLexoraMemo &memo = *m_memo;
    qint32 end = FindPieceEnd(memo, m_paragraphBreak);
    const qint32 caret = memo.selStart();
    // An end of -1 selects to the end of the text.
    memo.setSelLength(end - caret);
    QString piece = memo.selText();
    QString shown;
    if (SpeechPiece::isChapterHeading(piece)) {
        // The heading word is taken to start at the caret: the numeral ends at the first space or
        // line break from its second letter on.
        const qint32 numeralSearch = caret + 9;
        end = SpeechPiece::earlierEnd(findForward(memo, QStringLiteral(" "), numeralSearch),
                                      findForward(memo, m_lineBreak, numeralSearch));
        memo.setSelLength(end - caret);
        shown = ReplaceCRBySpace(memo.selText());
        piece = SpeechPiece::headingText(memo.selText());
    } else {
        // The balloon shows the book's capitals; the engine hears the lower-cased text.
        shown = ReplaceCRBySpace(piece);
        piece = SpeechPiece::lowerAscii(piece);
    }
    const QString speech = SpeechPiece::speechText(m_speechSpeed, piece);
    // After the last piece (end -1) reading goes on from the start of the text.
    m_nextReadPos = end + 1;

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
        // The piece was heard to its end; the next one is where reading goes on.
        stop();
        emit endedBeforeNextPiece();
        return;
    }
    ReadNextPiece();
}
