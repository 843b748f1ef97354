// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The text of a speak request, split into the tags in front and the words to say. Only the speed
// tag "\spd=N\" (N in words per minute) is understood; any number of them may stand in front and
// the last one counts. Anything else, a malformed tag included, is spoken as it stands.
struct SpeechText {
    QString spoken;         // the text after the tags
    int wordsPerMinute = 0; // from the speed tag; 0 when there is none

    static SpeechText parse(const QString &text);
    // The speed tag "\spd=N\" that parse() reads, for the front of a speak request.
    static QString speedTag(int wordsPerMinute);
};
