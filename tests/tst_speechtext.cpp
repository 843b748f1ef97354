// SPDX-License-Identifier: GPL-3.0-or-later
// The speed tag in front of a speak request's text.
#include "speech/agent/voice/SpeechText.h"

#include <QtTest>

class TestSpeechText : public QObject
{
    Q_OBJECT

private slots:
    // Only a tag at the very start that has ASCII digits and a closing backslash is taken off.
    // When no tag is taken, the whole text is spoken and wordsPerMinute stays 0.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<int>("wordsPerMinute");
        QTest::newRow("the reader's tag at the default speed") << "\\spd=140\\it was mr. smith"
                                                               << "it was mr. smith" << 140;
        // The tag alone yields an empty spoken string but still sets the speed.
        QTest::newRow("a tag alone leaves nothing to say") << "\\spd=250\\"
                                                           << "" << 250;
        QTest::newRow("no tag") << "plain words"
                                << "plain words" << 0;
        // Both leading tags are removed, and the second one's 200 is the speed.
        QTest::newRow("the last of several tags counts") << "\\spd=100\\\\spd=200\\go"
                                                         << "go" << 200;
        // A tag that is not at the start stays in the spoken text and sets no speed.
        QTest::newRow("a tag inside the text is spoken") << "say \\spd=100\\ this"
                                                         << "say \\spd=100\\ this" << 0;
        QTest::newRow("a tag without digits is spoken") << "\\spd=\\x"
                                                        << "\\spd=\\x" << 0;
        QTest::newRow("a tag without its closing backslash is spoken") << "\\spd=140 x"
                                                                       << "\\spd=140 x" << 0;
        // Eleven digits are not accepted as a speed, so the whole string, tag included, is spoken.
        QTest::newRow("too many digits is no speed") << "\\spd=99999999999\\x"
                                                     << "\\spd=99999999999\\x" << 0;
        QTest::newRow("other tags are spoken") << "\\pau=100\\x"
                                               << "\\pau=100\\x" << 0;
        // Digits from outside ASCII do not count, so the tag stays in the text.
        QTest::newRow("non-ASCII digits are no speed")
            << QString::fromUtf8("\\spd=\u0661\u0664\u0660\\x")
            << QString::fromUtf8("\\spd=\u0661\u0664\u0660\\x") << 0;
        // Only the tag is removed. The spaces and CRs after it are kept as they are.
        QTest::newRow("carriage returns and spaces stay") << "\\spd=140\\  \r\r"
                                                          << "  \r\r" << 140;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        QFETCH(int, wordsPerMinute);
        const SpeechText parsed = SpeechText::parse(text);
        QCOMPARE(parsed.spoken, spoken);
        QCOMPARE(parsed.wordsPerMinute, wordsPerMinute);
    }
};

QTEST_GUILESS_MAIN(TestSpeechText)
#include "tst_speechtext.moc"
