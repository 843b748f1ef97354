// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechPiece.h"

#include "common/StringFns.h"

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

bool isChapterHeading(const QString &piece)
{
    return piece.contains(QLatin1String("CHAPTER")) || piece.contains(QLatin1String("Chapter"));
}

QString headingText(const QString &heading)
{
    const qsizetype count = heading.size() - 5;
    // QString::mid() would take a negative count as "to the end"; here it means nothing.
    const QString numeral = count > 0 ? heading.mid(7, count) : QString();
    return QStringLiteral("Chapter ") + RomanToArabic(numeral);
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
    return QStringLiteral("\\spd=") + QString::number(speed) + QLatin1Char('\\') + ReplaceCRBySpace(piece);
}

} // namespace SpeechPiece

QString ReplaceCRBySpace(const QString &text)
{
    QString out = text;
    out.replace(QChar(13), QChar(32));
    return out;
}
