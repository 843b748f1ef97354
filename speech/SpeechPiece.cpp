// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechPiece.h"

#include "book/BookText.h"
#include "common/StringFns.h"
#include "speech/agent/voice/SpeechText.h"

namespace SpeechPiece {

const QStringList &abbreviations()
{
    static const QStringList list = {QStringLiteral("Mr."), QStringLiteral("Mrs."), QStringLiteral("Miss.")};
    return list;
}

qint32 earlierEnd(qint32 a, qint32 b)
{
    return a < b ? a : b;
}

qint32 pieceEnd(qint32 a, qint32 b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return qMin(a, b);
}

bool isChapterHeading(const QString &piece)
{
    return piece.contains(QLatin1String("CHAPTER")) || piece.contains(QLatin1String("Chapter"));
}

QString headingText(const QString &heading)
{
    // The numeral is what follows the word and its space. Capping the part at (length - 5)
    // characters would change nothing: only (length - 7) remain from the 8th character on.
    return QStringLiteral("Chapter ") + RomanToArabic(heading.mid(7));
}

QString lowerAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + (u'a' - u'A')));
    }
    return out;
}

QString speechText(qint32 speed, const QString &piece)
{
    return SpeechText::speedTag(speed) + ReplaceCRBySpace(piece);
}

namespace {

// Forward search from start to the end of the text; -1 when there is no match. The search stops at
// the first match, so a piece costs what lies between the caret and its end, not the book's length.
qint32 findForward(BookChars text, const QString &what, qint32 start)
{
    const qint32 length = qint32(text.size());
    return BookText::find(text, what, start, length - start);
}

// True when the period at p ends one of the exempt abbreviations. A window that would begin before
// the text matches nothing.
bool endsAbbreviation(BookChars text, qint32 p)
{
    for (const QString &abbreviation : abbreviations()) {
        const qint32 first = p - qint32(abbreviation.size()) + 1;
        if (first >= 0 && text.mid(first, p - first + 1) == abbreviation)
            return true;
    }
    return false;
}

// The text a selection from caret to end holds: to the end of the text for an end of -1 or beyond.
QString selected(BookChars text, qint32 caret, qint32 end)
{
    const qint64 length = text.size();
    const qint64 last = end < 0 || end > length ? length : end;
    return text.mid(caret, last - caret);
}

} // namespace

qint32 findPieceEnd(BookChars text, qint32 caret, const QString &paragraphBreak)
{
    qint32 period = findForward(text, QStringLiteral("."), caret + 1);
    while (period >= 0 && endsAbbreviation(text, period))
        period = findForward(text, QStringLiteral("."), period + 1);
    // Only a blank line before the period can end the piece, so the search stops there: in a book
    // without blank lines it would otherwise read on to the end of the book for every piece.
    const qint32 from = caret + 1;
    const qint32 blankLine = period >= 0 ? BookText::find(text, paragraphBreak, from, period + 1 - from)
                                         : findForward(text, paragraphBreak, from);
    return pieceEnd(period, blankLine);
}

Cut cut(BookChars text, qint32 caret, const QString &lineBreak, const QString &paragraphBreak)
{
    Cut result;
    result.sentenceEnd = findPieceEnd(text, caret, paragraphBreak);
    result.end = result.sentenceEnd;
    const QString piece = selected(text, caret, result.sentenceEnd);
    result.heading = isChapterHeading(piece);
    if (result.heading) {
        // The heading word is taken to start at the caret: the numeral ends at the first space or
        // line break from its second letter on.
        const qint32 numeralSearch = caret + 9;
        result.end = earlierEnd(findForward(text, QStringLiteral(" "), numeralSearch),
                                findForward(text, lineBreak, numeralSearch));
        const QString heading = selected(text, caret, result.end);
        result.shown = ReplaceCRBySpace(heading);
        result.piece = headingText(heading);
    } else {
        // The balloon shows the book's capitals; the engine hears the lower-cased text.
        result.shown = ReplaceCRBySpace(piece);
        result.piece = lowerAscii(piece);
    }
    return result;
}

} // namespace SpeechPiece

QString ReplaceCRBySpace(const QString &text)
{
    QString out = text;
    out.replace(QChar(13), QChar(32));
    return out;
}
