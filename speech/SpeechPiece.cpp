// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechPiece.h"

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

} // namespace SpeechPiece

QString ReplaceCRBySpace(const QString &text)
{
    QString out = text;
    out.replace(QChar(13), QChar(32));
    return out;
}
