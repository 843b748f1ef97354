// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/SpeechText.h"

namespace {
const QLatin1String speedTagStart("\\spd=");
// More digits than this cannot be a speed; such a tag is spoken rather than overflowing.
constexpr int maxDigits = 6;
} // namespace

SpeechText SpeechText::parse(const QString &text)
{
    SpeechText result;
    int pos = 0;
    // Tags are read one after another from the front; each one overwrites the speed, so the last
    // counts.
    while (QStringView(text).mid(pos).startsWith(speedTagStart)) {
        const int digitsStart = pos + int(speedTagStart.size());
        int end = digitsStart;
        // Only ASCII digits are read, at most maxDigits of them.
        while (end < text.size() && end - digitsStart < maxDigits && text.at(end).isDigit() &&
               text.at(end).unicode() < 128)
            ++end;
        // If there are no digits, the text ends early or there is no closing backslash, pos still
        // points at this tag, so it is spoken.
        if (end == digitsStart || end >= text.size() || text.at(end) != QLatin1Char('\\'))
            break;
        result.wordsPerMinute = QStringView(text).mid(digitsStart, end - digitsStart).toInt();
        pos = end + 1;
    }
    result.spoken = text.mid(pos);
    return result;
}

QString SpeechText::speedTag(int wordsPerMinute)
{
    // parse() reads this back for 0 to 999999; longer numbers exceed maxDigits.
    return speedTagStart + QString::number(wordsPerMinute) + QLatin1Char('\\');
}
