// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text in the book: case, whole words, line breaks, wrapping round either end, characters
// beyond the basic plane, and the text Find offers to look for.
#include "tests/support/EveryForm.h"

#include "book/TextSearch.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using TextSearch::Direction;
using TextSearch::Options;

namespace {
// Tables write a line break as "|".
QString cr(QString s)
{
    // QChar(13) is the carriage return, the line break these tests use; one '|' becomes one
    // character, so expected positions count each break as one.
    return s.replace(QLatin1Char('|'), QChar(13));
}

// Every start where what occurs, by the plainest means: a comparison at every position.
QList<qsizetype> allMatches(const QString &text, const QString &what, Options options)
{
    // Starts go into the list in rising order, overlaps included, because s moves on by one after
    // a match as after a miss; the callers take first and last from that order.
    QList<qsizetype> out;
    // Without MatchCase the slice is compared by QStringView::compare case-insensitively, the
    // behaviour the finder must agree with.
    const Qt::CaseSensitivity cs =
        options.testFlag(TextSearch::MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The bound keeps the slice inside the text: for a text of 5 and a what of 3, s runs from 0 to
    // 2.
    for (qsizetype s = 0; s + what.size() <= text.size(); ++s) {
        if (QStringView(text).sliced(s, what.size()).compare(what, cs) != 0)
            continue;
        const qsizetype e = s + what.size();
        // Whole characters: a letter beyond the basic plane is two code units.
        const auto isWord = [&](qsizetype at, qsizetype other) {
            // at is the unit beside the match and other the unit beyond it, which may complete a
            // surrogate pair with it.
            const QChar c = text.at(at);
            // When both are surrogates they are joined into one code point, the high half first,
            // and that code point is tested; a surrogate with no partner in range falls through to
            // the single-unit test, which is false for a surrogate.
            if (c.isSurrogate() && other >= 0 && other < text.size() && text.at(other).isSurrogate())
                return QChar::isLetterOrNumber(c.isHighSurrogate()
                                                   ? QChar::surrogateToUcs4(c, text.at(other))
                                                   : QChar::surrogateToUcs4(text.at(other), c));
            return c.isLetterOrNumber();
        };
        // Before the match the neighbour is s - 1, and a low surrogate there pairs with s - 2;
        // with s at 0 the start of the text counts as a boundary.
        const bool wordBefore = s > 0 && isWord(s - 1, s - 2);
        // After the match the neighbour is e, and a high surrogate there pairs with e + 1; with e
        // at the size the end of the text counts as a boundary.
        const bool wordAfter = e < text.size() && isWord(e, e + 1);
        // A match counts as a whole word only if neither neighbour is a letter or digit; spaces,
        // punctuation, line breaks, underscores and emoji all end a word.
        if (options.testFlag(TextSearch::WholeWords) && (wordBefore || wordAfter))
            continue;
        out << s;
    }
    return out;
}

// Checks both directions of a find from one position against allMatches, in every form the text
// may be held in: forward gives the first match from the position on, else the first of all
// (wrapped); backward the last before it, else the last of all (wrapped).
void checkAgainstEveryPosition(const QString &text, const QString &what, qsizetype from, Options options)
{
    // Worked example: with all = {0, 4}, from 2 gives 4 forward and 0 backward, both unwrapped;
    // from 0 gives 0 forward, while backward, with nothing before 0, wraps to the last start, 4.
    const QList<qsizetype> all = allMatches(text, what, options);
    const auto after = std::find_if(all.cbegin(), all.cend(), [&](qsizetype p) { return p >= from; });
    const auto before = std::find_if(all.crbegin(), all.crend(), [&](qsizetype p) { return p < from; });
    // Forward takes the first start at or after from, else wraps to the first of all, else -1;
    // backward below takes the last start strictly before from, else the last of all.
    const qsizetype forward = after != all.cend() ? *after : all.isEmpty() ? -1 : all.first();
    const qsizetype backward = before != all.crend() ? *before : all.isEmpty() ? -1 : all.last();
    // The message names text and what by size and by their first 40 characters, since the
    // repetitive texts run to hundreds of characters.
    const QByteArray where = QStringLiteral("text of %1 characters starting \"%2\", what of %3 starting "
                                            "\"%4\", from %5, options %6")
                                 .arg(text.size())
                                 .arg(text.left(40))
                                 .arg(what.size())
                                 .arg(what.left(40))
                                 .arg(from)
                                 .arg(options.toInt())
                                 .toUtf8();
    EveryForm::check(text, [&](BookChars chars) {
        const auto fwd = TextSearch::find(chars, what, from, Direction::Forward, options);
        const auto back = TextSearch::find(chars, what, from, Direction::Backward, options);
        QVERIFY2(fwd.position == forward, where + " forward: " + QByteArray::number(fwd.position));
        // wrapped is checked only for a valid match, and must be true exactly when nothing lay on
        // the searched side of from.
        QVERIFY2(!fwd.isValid() || fwd.wrapped == (after == all.cend()), where);
        QVERIFY2(back.position == backward, where + " backward: " + QByteArray::number(back.position));
        QVERIFY2(!back.isValid() || back.wrapped == (before == all.crend()), where);
    });
}
} // namespace

// Registering these types lets them serve as QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(TextSearch::Direction)
Q_DECLARE_METATYPE(TextSearch::Options)

class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives text and what, with '|' for a line break, the start position, direction and
    // options, the expected start of the match (-1 for none), and whether the search had to wrap
    // round an end.
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<Options>("options");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<bool>("wrapped");

        const Direction fwd = Direction::Forward;
        const Direction back = Direction::Backward;
        // A default-constructed Options holds no flag; the rows show such a search folding case
        // and matching inside words.
        const Options none;
        const Options matchCase = TextSearch::MatchCase;
        const Options whole = TextSearch::WholeWords;
        const Options both = TextSearch::MatchCase | TextSearch::WholeWords;
        // The lambda passes both text and what through cr, so a '|' in either becomes the same
        // line break.
        auto row = [](const char *name, const QString &text, const QString &what, qsizetype from,
                      Direction direction, Options options, qsizetype position, bool wrapped) {
            QTest::newRow(name) << cr(text) << cr(what) << from << direction << options << position
                                << wrapped;
        };

        // Case.
        row("without match case, capitals in the text match small letters", QStringLiteral("The Cat sat"),
            QStringLiteral("cat"), 0, fwd, none, 4, false);
        row("without match case, small letters in the text match capitals", QStringLiteral("the cat"),
            QStringLiteral("CAT"), 0, fwd, none, 4, false);
        row("match case passes over the other case", QStringLiteral("cat Cat"), QStringLiteral("Cat"), 0, fwd,
            matchCase, 4, false);
        row("match case finds nothing when only the other case is there", QStringLiteral("the cat"),
            QStringLiteral("Cat"), 0, fwd, matchCase, -1, false);
        row("match case backward passes over the other case", QStringLiteral("Cat cat"),
            QStringLiteral("Cat"), 7, back, matchCase, 0, false);

        // Whole words.
        row("whole words pass over a match inside a word", QStringLiteral("concatenate cat"),
            QStringLiteral("cat"), 0, fwd, whole, 12, false);
        // The match at 0 has an s after it and is passed over, so the next one, at 5, is found.
        row("whole words pass over a match at the start of a word", QStringLiteral("cats cat"),
            QStringLiteral("cat"), 0, fwd, whole, 5, false);
        // The match at 0 has a 9 after it and the one at 6 has a 9 before it, so only the one at
        // 10 is whole.
        row("whole words: a digit next to the match belongs to the word", QStringLiteral("cat9 9cat cat"),
            QStringLiteral("cat"), 0, fwd, whole, 10, false);
        row("whole words: punctuation ends a word", QStringLiteral("(cat)"), QStringLiteral("cat"), 0, fwd,
            whole, 1, false);
        // After cr the text is x, a line break, cat and a line break; the match at 2 has a break
        // on each side.
        row("whole words: line breaks end a word", QStringLiteral("x|cat|"), QStringLiteral("cat"), 0, fwd,
            whole, 2, false);
        // é at 0 is a letter, so the cat at 1 is inside a word and the one at 5 is found.
        row("whole words: an accented letter belongs to the word", QStringLiteral("\u00e9cat cat"),
            QStringLiteral("cat"), 0, fwd, whole, 5, false);
        row("whole words: an underscore is no letter", QStringLiteral("_cat_"), QStringLiteral("cat"), 0, fwd,
            whole, 1, false);
        row("whole words backward pass over a match inside a word", QStringLiteral("cat concatenate"),
            QStringLiteral("cat"), 15, back, whole, 0, false);
        row("whole words with match case need both", QStringLiteral("Cats cat Cat"), QStringLiteral("Cat"), 0,
            fwd, both, 9, false);
        // Matches start at 0 and 6, both inside words; nothing is found on either side, so the
        // result is -1.
        row("whole words find nothing when every match is inside a word", QStringLiteral("cats scat"),
            QStringLiteral("cat"), 3, fwd, whole, -1, false);
        // The match at 2 lies before from 3, so the one at 11 is found; only the characters
        // outside the whole match are tested, and the space inside it is part of what.
        row("whole words: the search text may hold several words", QStringLiteral("a cat sat, cat sat"),
            QStringLiteral("cat sat"), 3, fwd, whole, 11, false);

        // Line breaks.
        row("a match runs across a line break", QStringLiteral("end of|line"), QStringLiteral("of|line"), 0,
            fwd, none, 4, false);
        // A line break and a space are different characters, and no case folding joins them.
        row("a line break is not a space", QStringLiteral("end of|line"), QStringLiteral("of line"), 0, fwd,
            none, -1, false);

        // Ends of the text.
        row("a match at the very start", QStringLiteral("cat and dog"), QStringLiteral("cat"), 0, fwd, none,
            0, false);
        // The match at 2 ends exactly at the end of the text, 2 + 3 = 5.
        row("a match at the very end", QStringLiteral("a dog"), QStringLiteral("dog"), 0, fwd, none, 2,
            false);
        row("a whole word at the very end", QStringLiteral("dogs dog"), QStringLiteral("dog"), 0, fwd, whole,
            5, false);
        row("a match that fills the whole text", QStringLiteral("Dog"), QStringLiteral("dOG"), 0, fwd, none,
            0, false);
        // From 11, the end of the text, backward looks at starts below 11, and the last of them is
        // 0.
        row("backward finds a match at the very start", QStringLiteral("cat and dog"), QStringLiteral("cat"),
            11, back, none, 0, false);
        row("backward finds a match at the very end", QStringLiteral("a dog"), QStringLiteral("dog"), 5, back,
            none, 2, false);

        // Where a search starts.
        row("forward from the start of a match finds that match", QStringLiteral("cat cat"),
            QStringLiteral("cat"), 4, fwd, none, 4, false);
        // From 1 the match at 0 has already begun, so the search goes on to 4 without wrapping.
        row("forward from inside a match goes on to the next", QStringLiteral("cat cat"),
            QStringLiteral("cat"), 1, fwd, none, 4, false);
        // Matches start at 0, 1 and 2; the first at or after 1 is 1, so overlapping matches are
        // found one unit apart.
        row("forward finds overlapping matches", QStringLiteral("aaaa"), QStringLiteral("aa"), 1, fwd, none,
            1, false);
        // Backward takes only starts strictly before from, so the match at 4 is passed over for
        // the one at 0.
        row("backward passes over a match that starts at the position", QStringLiteral("cat cat"),
            QStringLiteral("cat"), 4, back, none, 0, false);
        row("backward finds a match that starts just before the position", QStringLiteral("cat cat"),
            QStringLiteral("cat"), 5, back, none, 4, false);
        row("backward finds the last of several before the position", QStringLiteral("cat cat cat"),
            QStringLiteral("cat"), 8, back, none, 4, false);
        // Matches at 0, 1 and 2 all start below 3; the last, 2, is found although it runs on to 4.
        row("backward finds overlapping matches", QStringLiteral("aaaa"), QStringLiteral("aa"), 3, back, none,
            2, false);
        // From 100 is taken as 7, the end; the last start below it is 4, with no wrap.
        row("a position past the end counts as the end", QStringLiteral("cat cat"), QStringLiteral("cat"),
            100, back, none, 4, false);
        // From -5 is taken as 0, so the match at 0 is found forward.
        row("a negative position counts as the start", QStringLiteral("cat cat"), QStringLiteral("cat"), -5,
            fwd, none, 0, false);

        // Wrapping.
        row("forward wraps to the start when nothing follows", QStringLiteral("cat dog"),
            QStringLiteral("cat"), 1, fwd, none, 0, true);
        row("forward from the end of the text wraps", QStringLiteral("cat dog"), QStringLiteral("cat"), 7,
            fwd, none, 0, true);
        // Nothing can follow the end, so the search wraps and finds dog at 4 from the start.
        row("forward from past the end wraps", QStringLiteral("cat dog"), QStringLiteral("dog"), 100, fwd,
            none, 4, true);
        // From 5, the end, forward finds nothing after it and comes round to the same match at 2.
        row("forward finds the only match again by wrapping", QStringLiteral("a cat"), QStringLiteral("cat"),
            5, fwd, none, 2, true);
        // From 8 nothing follows; after wrapping the search runs on from the start, so it finds 0
        // rather than 4.
        row("forward wrapping finds the first match, not the last", QStringLiteral("cat cat dog"),
            QStringLiteral("cat"), 8, fwd, none, 0, true);
        row("backward wraps to the end when nothing precedes", QStringLiteral("dog cat"),
            QStringLiteral("cat"), 2, back, none, 4, true);
        // With no start below 0, backward wraps to the end and finds the last match, 4.
        row("backward from the start of the text wraps", QStringLiteral("cat cat"), QStringLiteral("cat"), 0,
            back, none, 4, true);
        // The match at 2 is not before from 2, so backward wraps and finds it from the end.
        row("backward finds the only match again by wrapping", QStringLiteral("a cat"), QStringLiteral("cat"),
            2, back, none, 2, true);
        row("backward wrapping finds the last match, not the first", QStringLiteral("dog cat cat"),
            QStringLiteral("cat"), 1, back, none, 8, true);
        // After the wrap the cat at 0 is whole, while the one inside concatenate, at 7, is still
        // passed over.
        row("wrapping honours whole words", QStringLiteral("cat concatenate"), QStringLiteral("cat"), 1, fwd,
            whole, 0, true);

        // Nothing to find.
        row("not found forward", QStringLiteral("the cat sat"), QStringLiteral("dog"), 0, fwd, none, -1,
            false);
        row("not found backward", QStringLiteral("the cat sat"), QStringLiteral("dog"), 11, back, none, -1,
            false);
        row("not found from the middle, either side searched", QStringLiteral("the cat sat"),
            QStringLiteral("dog"), 5, fwd, none, -1, false);
        row("empty text", QString(), QStringLiteral("cat"), 0, fwd, none, -1, false);
        row("empty text backward", QString(), QStringLiteral("cat"), 0, back, none, -1, false);
        // An empty search text is found nowhere, not at every position.
        row("empty search text", QStringLiteral("cat"), QString(), 0, fwd, none, -1, false);
        row("search text longer than the text", QStringLiteral("cat"), QStringLiteral("cats"), 0, fwd, none,
            -1, false);
        // The "ca" at 4 runs into the end before any t, so there is no match.
        row("a near miss at the end of the text", QStringLiteral("the ca"), QStringLiteral("cat"), 0, fwd,
            none, -1, false);

        // Letters beyond ASCII.
        row("accented capitals match small accented letters", QStringLiteral("GR\u00dcN gr\u00fcn"),
            QStringLiteral("gr\u00fcn"), 0, fwd, none, 0, false);
        // é does not fold to e, so "resume" at 0 is passed over for the accented word at 7.
        row("an accent is not ignored", QStringLiteral("resume r\u00e9sum\u00e9"),
            QStringLiteral("r\u00e9sum\u00e9"), 0, fwd, none, 7, false);
        row("Cyrillic capitals match small letters", QStringLiteral("\u041f\u0420\u0418\u0412\u0415\u0422"),
            QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"), 0, fwd, none, 0, false);
        // Capital Σ and final ς both fold to σ, so ΛΟΓΟΣ matches λογος at 0.
        row("Greek final sigma matches capital sigma", QStringLiteral("\u039b\u039f\u0393\u039f\u03a3"),
            QStringLiteral("\u03bb\u03bf\u03b3\u03bf\u03c2"), 0, fwd, none, 0, false);
        // The Kelvin sign U+212A folds to a small k, although it is not the letter K.
        row("the Kelvin sign folds to k", QStringLiteral("\u212Ailo"), QStringLiteral("kilo"), 0, fwd, none,
            0, false);
        // Position 23 is the Kelvin sign that follows the 23 characters of "a line that runs on: 5
        // ".
        row("the Kelvin sign folds to k far into a line", QStringLiteral("a line that runs on: 5 \u212Ailo"),
            QStringLiteral("KILO"), 0, fwd, none, 23, false);
        // ſ, the long s, folds to s, so sun is found at 0 by a backward search from 27.
        row("the long s folds to s far into a line, backward",
            QStringLiteral("\u017Fun in a line of old print"), QStringLiteral("sun"), 27, back, none, 0,
            false);
        // θ, Θ, ϑ and ϴ all fold to θ; the text holds them at 0, 2, 4 and 6, and from 1 the first
        // is Θ at 2.
        row("all four forms of theta match", QStringLiteral("\u03b8 \u0398 \u03d1 \u03f4 in a line of Greek"),
            QStringLiteral("\u03d1"), 1, fwd, none, 2, false);
        // Folding maps one character to one, so ß folds to itself and never to SS, and nothing is
        // found.
        row("sharp s is one character, not SS", QStringLiteral("STRASSE"), QStringLiteral("stra\u00dfe"), 0,
            fwd, none, -1, false);
        // With MatchCase, É and é differ, so Été does not match été.
        row("match case tells accented cases apart", QStringLiteral("\u00c9t\u00e9"),
            QStringLiteral("\u00e9t\u00e9"), 0, fwd, matchCase, -1, false);

        // Texts a code page holds one byte a character (EveryForm checks them in that form too), long
        // enough that the search looks at many bytes a step.
        const QString russian = QString::fromUtf8("Глава первая. Поздним осенним вечером старый учитель "
                                                  "вернулся домой; ПИСЬМО лежало на столе.");
        // The capitals ПИСЬМО are found at 69 by the small-letter pattern.
        row("Cyrillic capitals match small letters far into a line", russian, QString::fromUtf8("письмо"), 0,
            fwd, none, 69, false);
        // The capital pattern matches Глава первая at 0, the last match before 60.
        row("Cyrillic small letters match capitals backward", russian, QString::fromUtf8("ГЛАВА ПЕРВАЯ"), 60,
            back, none, 0, false);
        // Only the capitals ПИСЬМО are in the text, so the mixed-case Письмо finds nothing under
        // MatchCase.
        row("match case tells Cyrillic cases apart", russian, QString::fromUtf8("Письмо"), 0, fwd, matchCase,
            -1, false);
        // учит occurs only inside учитель, whose next letter is Cyrillic and so a letter, so no
        // match is whole.
        row("whole words: Cyrillic letters belong to the word", russian, QString::fromUtf8("учит"), 0, fwd,
            whole, -1, false);
        // The text holds no α, so the pattern fails even where вечером is found.
        row("a letter no Cyrillic page holds is found nowhere", russian, QString::fromUtf8("вечеромα"), 0,
            fwd, none, -1, false);
        // The capitals ZAŻÓŁĆ GĘŚLĄ JAŹŃ fold to the small pattern, which matches at 23, where
        // GĘŚLĄ starts.
        row("Polish letters match their capitals in a Central European text",
            QString::fromUtf8("Było już późno. ZAŻÓŁĆ GĘŚLĄ JAŹŃ, pisał brat z zagranicy."),
            QString::fromUtf8("gęślą jaźń"), 0, fwd, none, 23, false);
        // The capitals ΛΟΓΟΣ, starting at 18, fold to match λογος.
        row("Greek final sigma matches capital sigma in a Greek text",
            QString::fromUtf8("Κεφάλαιο πρώτο: ο ΛΟΓΟΣ και ο λόγος του δασκάλου"), QString::fromUtf8("λογος"),
            0, fwd, none, 18, false);
        // what is the single character U+FFFD, expected at 24, where the text shows it.
        row("a replacement character is found where a byte stands for it",
            QString::fromUtf8("Глава первая, в которой � стоит вместо буквы"), QString(QChar(0xFFFD)), 0, fwd,
            none, 24, false);

        // Surrogate pairs.
        row("a capital beyond the basic plane matches its small letter",
            QStringLiteral("x\U00010400y \U00010428"), QStringLiteral("\U00010428"), 0, fwd, none, 1, false);
        // 𐐨 takes 0 and 1, the space 2, and 𐐀 3 and 4; from 5, the end, backward finds 3.
        row("a small letter beyond the basic plane matches its capital backward",
            QStringLiteral("\U00010428 \U00010400"), QStringLiteral("\U00010400"), 5, back, none, 3, false);
        row("match case tells cases beyond the basic plane apart", QStringLiteral("\U00010400"),
            QStringLiteral("\U00010428"), 0, fwd, matchCase, -1, false);
        // The emoji has no case and matches itself, while NOW matches now, so the match starts at
        // 4.
        row("a character without case beyond the basic plane", QStringLiteral("say \U0001F600 now"),
            QStringLiteral("\U0001F600 NOW"), 0, fwd, none, 4, false);
        // A lone low surrogate is not found inside the pair it belongs to, even though that unit
        // stands at 1.
        row("half of a surrogate pair is no match", QStringLiteral("\U0001F600"), QString(QChar(0xDE00)), 0,
            fwd, matchCase, -1, false);
        // Likewise, a pattern that ends in the high half of the emoji's pair does not match the a
        // followed by that pair.
        row("the first half of a surrogate pair is no match", QStringLiteral("a\U0001F600"),
            QStringLiteral("a") + QChar(0xD83D), 0, fwd, matchCase, -1, false);
        // 𐐀 takes 0 and 1 and is a letter, so the cat at 2 is inside a word and the one at 6 is
        // found.
        row("whole words: a letter beyond the basic plane belongs to the word",
            QStringLiteral("\U00010400cat cat"), QStringLiteral("cat"), 0, fwd, whole, 6, false);
        // The emoji after cat is no letter, so the cat at 0 is whole.
        row("whole words: an emoji ends a word", QStringLiteral("cat\U0001F600"), QStringLiteral("cat"), 0,
            fwd, whole, 0, false);

        // Inputs that trip a search that skips ahead.
        row("a repeated prefix does not hide the match", QStringLiteral("abcabcabd"),
            QStringLiteral("abcabd"), 0, fwd, none, 3, false);
        // The same case mirrored for backward search: the match at 0 must survive a mismatch seen
        // from the end.
        row("a repeated suffix does not hide the match backward", QStringLiteral("dbacbacba"),
            QStringLiteral("dbacba"), 9, back, none, 0, false);
        // š is U+0161, whose low byte equals that of a, 0x61; a comparison of low bytes alone
        // would find a match at 0, but the real one is at 3.
        row("units with the same low byte are told apart", QStringLiteral("\u0161a \u0061a"),
            QStringLiteral("aa"), 0, fwd, matchCase, 3, false);

        // A text that fits Latin-1, looked for with characters beyond it.
        row("the micro sign matches Greek capital mu, which folds as it does",
            QStringLiteral("a line of 5 \u00b5m and more"), QStringLiteral("\u039cM"), 0, fwd, none, 12,
            false);
        // ÿ folds together with Ÿ, U+0178, which lies beyond Latin-1; the ÿ at 21 is the last
        // match before 30.
        row("y with diaeresis matches its capital, beyond Latin-1, far into a line",
            QStringLiteral("a line that runs on: \u00ff is here"), QStringLiteral("\u0178 IS"), 30, back,
            none, 21, false);
        // With MatchCase, Ÿ and ÿ differ, so nothing is found.
        row("match case: a capital beyond Latin-1 does not match the small letter",
            QStringLiteral("a line that runs on: \u00ff is here"), QStringLiteral("\u0178"), 0, fwd,
            matchCase, -1, false);
        // ĉ folds to itself, a character outside Latin-1, so no character of this text can match
        // it.
        row("a letter beyond Latin-1 that folds to none in it is found nowhere",
            QStringLiteral("a cat and a cat in a line of cats"), QStringLiteral("\u0109at"), 0, fwd, none, -1,
            false);
        // The emoji is two units that this text never holds, so even the cat before it finds
        // nothing.
        row("a character beyond the basic plane in a text without any",
            QStringLiteral("a cat and a cat in a line of cats"), QStringLiteral("cat\U0001F600"), 0, back,
            none, -1, false);
        // é before the cat at 1, ÿ after the cat at 5 and the s after each cats rule those out;
        // the first whole cat is at 29.
        row("whole words: letters beyond ASCII in Latin-1 belong to the word",
            QStringLiteral("\u00e9cat cat\u00ff in a line of cats, cat"), QStringLiteral("cat"), 0, fwd,
            whole, 29, false);
        // The mixed-case pattern éTÉ folds to match Été at 0, the only match before 40.
        row("a letter beyond ASCII found at the far end of a long line backward",
            QStringLiteral("\u00c9t\u00e9 in a line that runs on and on"), QStringLiteral("\u00e9T\u00c9"),
            40, back, none, 0, false);
    }

    // Each row is checked against every form EveryForm gives the text, with the same expectations
    // for all.
    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(qsizetype, from);
        QFETCH(Direction, direction);
        QFETCH(Options, options);
        QFETCH(qsizetype, position);
        QFETCH(bool, wrapped);

        EveryForm::check(text, [&](BookChars chars) {
            const TextSearch::Match m = TextSearch::find(chars, what, from, direction, options);
            QCOMPARE(m.position, position);
            // A valid match goes with a position of 0 or more; -1 stands for no match.
            QCOMPARE(m.isValid(), position >= 0);
            if (m.isValid()) {
                // The length equals that of what, since every folding these rows use maps one unit
                // to one.
                QCOMPARE(m.length, what.size());
                // wrapped is compared only for a match, so the not-found rows do not fix its
                // value.
                QCOMPARE(m.wrapped, wrapped);
            }
        });
    }

    // Random texts over a small alphabet, so that near misses, overlaps and shared low bytes abound;
    // every search must give what a comparison at every position gives.
    void agreesWithComparingEveryPosition_data()
    {
        // Each row gives one alphabet for the random texts and one for the patterns; each
        // character is drawn with equal chance.
        QTest::addColumn<QString>("textAlphabet");
        QTest::addColumn<QString>("whatAlphabet");
        // Besides both cases of a and b, this alphabet holds é and É, a line break by way of cr, a
        // digit, š (whose low byte matches a), k and K, and the Kelvin sign, which folds together
        // with them.
        const QString wide = cr(QStringLiteral("aAbB \u00e9\u00c9|1\u0161kK\u212a"));
        QTest::newRow("letters with shared low bytes and foldings beyond Latin-1") << wide << wide;
        // Texts held one byte a character, searched for with what folds into Latin-1 from outside.
        // A Cyrillic text is held in a code page's bytes; the page lacks the Kelvin sign (which folds
        // to a k it holds) and the Greek letter.
        QTest::newRow("Cyrillic text in a code page, looked for with letters beyond it")
            << cr(QStringLiteral("аАбБ ёЁ|1яЯkKґ")) << cr(QStringLiteral("аБ Ё|яKKҐα"));
        // The pattern alphabet adds the Kelvin sign, Μ, μ and Ÿ, which fold together with k, µ and
        // ÿ of the text, as well as ß.
        QTest::newRow("Latin-1 text, looked for with letters beyond it")
            << cr(QStringLiteral("aAkK \u00e9\u00c9|1\u00b5\u00ff\u00df"))
            << cr(QStringLiteral("aK \u00c9|\u212a\u039c\u03bc\u0178\u00ff\u00df"));
    }
    void agreesWithComparingEveryPosition()
    {
        QFETCH(QString, textAlphabet);
        QFETCH(QString, whatAlphabet);
        // A fixed seed makes every run draw the same 400 texts, so a failure repeats.
        QRandomGenerator random(20261212);
        auto randomText = [&](const QString &alphabet, int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s += alphabet.at(random.bounded(int(alphabet.size())));
            return s;
        };
        for (int round = 0; round < 400; ++round) {
            // Long enough at times for the block filters, which take sixteen positions a step.
            const QString text = randomText(textAlphabet, random.bounded(80));
            // what is 1 to 4 characters long, short enough that matches by chance are common.
            const QString what = randomText(whatAlphabet, 1 + random.bounded(4));
            // from runs from 0 to the size of the text inclusive, since the end is a valid start
            // position.
            const qsizetype from = random.bounded(int(text.size()) + 1);
            // Options::fromInt turns each of the values 0 to 3 into a set of option flags.
            for (int flags = 0; flags < 4; ++flags) {
                const Options options = Options::fromInt(flags);
                const QList<qsizetype> all = allMatches(text, what, options);
                // at gives the first element that satisfies pred, or -1.
                const auto at = [](const QList<qsizetype> &list, auto pred) {
                    for (qsizetype p : list) {
                        if (pred(p))
                            return p;
                    }
                    return qsizetype(-1);
                };
                // Searching the reversed list finds the last start before from.
                QList<qsizetype> reversed(all.crbegin(), all.crend());
                const qsizetype after = at(all, [&](qsizetype p) { return p >= from; });
                const qsizetype before = at(reversed, [&](qsizetype p) { return p < from; });
                const qsizetype first = all.isEmpty() ? -1 : all.first();
                const qsizetype last = all.isEmpty() ? -1 : all.last();

                const QByteArray where = QStringLiteral("text \"%1\", what \"%2\", from %3, options %4")
                                             .arg(text, what)
                                             .arg(from)
                                             .arg(flags)
                                             .toUtf8();
                EveryForm::check(text, [&](BookChars chars) {
                    const auto fwd = TextSearch::find(chars, what, from, Direction::Forward, options);
                    const auto back = TextSearch::find(chars, what, from, Direction::Backward, options);
                    // Forward must give the first match at or after from, else the first of all,
                    // and set wrapped exactly in the second case; backward does the same with the
                    // last match before from and the last of all.
                    QVERIFY2(fwd.position == (after >= 0 ? after : first), where);
                    QVERIFY2(!fwd.isValid() || fwd.wrapped == (after < 0), where);
                    QVERIFY2(back.position == (before >= 0 ? before : last), where);
                    QVERIFY2(!back.isValid() || back.wrapped == (before < 0), where);
                });
                // QVERIFY2 inside the lambda returns only from the lambda, so the loop checks for
                // a failure itself and stops at the first one, which keeps the log to one message.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // Texts and patterns that repeat themselves, where a search that compares the pattern in full
    // at every place its ends agree takes the pattern's length at each place (long runs of one
    // letter, short periods, Fibonacci words). Every find from several places, in both
    // directions, with every option, must give what comparing at every position gives.
    void agreesOnRepetitiveTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");

        const auto run = [](QStringView unit, int n) { return unit.toString().repeated(n); };
        // Six lines of 199 a, each ended by a line break, 1200 characters in all.
        const QString lines = (run(u"a", 199) + QChar(13)).repeated(6);
        const QString upper = (run(u"A", 199) + QChar(13)).repeated(6);
        // 200 a is one more than any line holds, so nothing matches anywhere, although every
        // position almost does.
        QTest::newRow("runs of one letter, a longer run looked for") << lines << run(u"a", 200);
        QTest::newRow("runs of one letter, a shorter run looked for") << lines << run(u"a", 150);
        QTest::newRow("runs of one letter, a run with a different last letter")
            << lines << run(u"a", 150) + QStringLiteral("b");
        // 120 a, a line break and one a match across every break but the last, after which no a
        // follows.
        QTest::newRow("runs of one letter, a run ending in the line break")
            << lines << run(u"a", 120) + QChar(13) + QStringLiteral("a");
        QTest::newRow("runs of one letter, a run with a different letter in its middle")
            << lines << run(u"a", 120) + QStringLiteral("b") + run(u"a", 119);
        QTest::newRow("runs of one letter, a longer run with a different letter in its middle")
            << lines << run(u"a", 200) + QStringLiteral("b") + run(u"a", 199);
        // The text is in capitals, so matches exist only without MatchCase.
        QTest::newRow("capitals in the text, a run of small letters looked for") << upper << run(u"a", 180);
        QTest::newRow("small letters in the text, capitals with a different last letter")
            << lines << run(u"A", 150) + QStringLiteral("B");
        // Eight runs of 99 a followed by b make 800 characters, and the pattern matches at each
        // multiple of 100.
        QTest::newRow("runs ended by a different letter, that run looked for")
            << (run(u"a", 99) + QStringLiteral("b")).repeated(8) << run(u"a", 99) + QStringLiteral("b");
        QTest::newRow("runs ended by a different letter, a longer run looked for")
            << (run(u"a", 99) + QStringLiteral("b")).repeated(8) << run(u"a", 120) + QStringLiteral("b");
        QTest::newRow("a period of two letters, the period repeated with one letter more")
            << run(u"ab", 300) << run(u"ab", 90) + QStringLiteral("a");
        // Every even start meets an a at offset 180 and every odd start meets a b first, so
        // nothing matches.
        QTest::newRow("a period of two letters, a pattern ending out of step")
            << run(u"ab", 300) << run(u"ab", 90) + QStringLiteral("b");
        // The only match ends with the final aac of the text, so it starts at 603 - 183 = 420.
        QTest::newRow("a period of three with a different last letter")
            << run(u"aab", 200) + QStringLiteral("aac") << run(u"aab", 60) + QStringLiteral("aac");
        // Each word is exactly the 30 a looked for, so matches start at multiples of 31 whatever
        // the options.
        QTest::newRow("whole words: words that are runs of one letter")
            << (run(u"a", 30) + QLatin1Char(' ')).repeated(20) << run(u"a", 30);
        // Four words fit wherever a word starts; with WholeWords the match must neither start nor
        // end inside a word.
        QTest::newRow("whole words: a run of words looked for")
            << (QStringLiteral("aa ")).repeated(200) << QStringLiteral("aa aa aa aa");

        // Fibonacci words: periodic almost everywhere, the classic hard case for two-way matching.
        QString a = QStringLiteral("a"), b = QStringLiteral("ab");
        while (b.size() < 1200) {
            const QString c = b + a;
            a = b;
            b = c;
        }
        // A piece of 233 characters, itself a Fibonacci length, taken from 100 on, so it is found
        // at least there.
        QTest::newRow("a Fibonacci word, a long piece of it looked for") << b << b.mid(100, 233);
        // c occurs nowhere in the word, so the pattern never matches, although its first 144
        // letters do.
        QTest::newRow("a Fibonacci word, a piece of it with its last letter changed")
            << b << b.mid(55, 144) + QStringLiteral("c");

        // Case folding beyond ASCII in repetitive texts, in both forms and beyond the basic plane.
        QTest::newRow("runs of y with diaeresis, its capital beyond Latin-1 looked for")
            << (run(u"\u00ff", 99) + QChar(13)).repeated(5) << run(u"\u0178", 80);
        QTest::newRow("runs of the micro sign, Greek capital mu looked for")
            << (run(u"\u00b5", 99) + QLatin1Char(' ')).repeated(5) << run(u"\u039c", 99);
        // Each 𐐀 is two units, so a run of 60 takes 120 units; the small 𐐨 looked for folds to
        // match it.
        QTest::newRow("runs of a capital beyond the basic plane, its small letter looked for")
            << (run(u"\U00010400", 60) + QLatin1Char(' ')).repeated(5) << run(u"\U00010428", 40);
        QTest::newRow("runs of a letter beyond the basic plane, a run ending in another")
            << (run(u"\U00010400", 60) + QLatin1Char(' ')).repeated(5)
            << run(u"\U00010428", 40) + QStringLiteral("\U00010401");
    }
    // Each pair is checked at six positions with each of the four option values, both directions
    // at once.
    void agreesOnRepetitiveTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        const qsizetype n = text.size();
        // The positions are the first two starts, a third of the way in, just past the middle, the
        // last start that leaves room for what, and the end.
        for (const qsizetype from : {qsizetype(0), qsizetype(1), n / 3, n / 2 + 1, n - what.size(), n}) {
            for (int flags = 0; flags < 4; ++flags) {
                checkAgainstEveryPosition(text, what, from, Options::fromInt(flags));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // Random texts over two letters, and patterns cut from them and mutated, so that matches,
    // near misses and periods of every length abound: what the matcher's split of the pattern and
    // its shifts must get right.
    void agreesOnRandomTwoLetterTexts_data()
    {
        // Each alphabet is drawn from with equal chance per entry, so "aa " makes a twice as
        // likely as a space.
        QTest::addColumn<QString>("alphabet");
        QTest::newRow("two small letters") << QStringLiteral("ab");
        QTest::newRow("two letters in both cases") << QStringLiteral("aAbB");
        QTest::newRow("a letter and a space, for whole words") << QStringLiteral("aa ");
    }
    void agreesOnRandomTwoLetterTexts()
    {
        QFETCH(QString, alphabet);
        // A fixed seed keeps the 300 rounds the same from run to run.
        QRandomGenerator random(20270115);
        for (int round = 0; round < 300; ++round) {
            QString text;
            // Texts run from 1 to 300 characters.
            const int length = 1 + random.bounded(300);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(random.bounded(int(alphabet.size())));
            const int start = random.bounded(length);
            // what is cut from the text, 1 to 40 characters and never past its end, so before any
            // change it occurs at least at start.
            QString what = text.mid(start, 1 + random.bounded(qMin(40, length - start)));
            // Half the time one unit of what is replaced by a random letter, which may be the same
            // one, to make near misses.
            if (random.bounded(2))
                what[random.bounded(int(what.size()))] = alphabet.at(random.bounded(int(alphabet.size())));
            // from runs from 0 to the length inclusive.
            const qsizetype from = random.bounded(length + 1);
            for (int flags = 0; flags < 4; ++flags) {
                checkAgainstEveryPosition(text, what, from, Options::fromInt(flags));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // A one-byte text is folded through a table of its own; it must fold every Latin-1 character
    // as QChar does, against every Latin-1 character and the letters beyond that fold into it.
    void latin1FoldsAsQCharDoes()
    {
        // The patterns are every Latin-1 unit, 0 to 0xFF, and six characters beyond it.
        QList<char16_t> patterns;
        for (char16_t u = 0; u < 0x100; ++u)
            patterns << u;
        // Μ and μ fold together with µ, Ÿ folds to ÿ, the Kelvin sign to k, capital sharp s to ß
        // and the Angstrom sign to å.
        patterns << u'\u039c' << u'\u03bc' << u'\u0178' << u'\u212a' << u'\u1e9e' << u'\u212b';
        for (int c = 0; c < 0x100; ++c) {
            // A text of the single byte c, read as Latin-1 through QLatin1StringView.
            const QByteArray text(1, char(c));
            const BookChars chars{QLatin1StringView(text)};
            for (const char16_t u : patterns) {
                // The expected answer is whether the two fold to the same code point by QChar's
                // own folding.
                const bool same = QChar::toCaseFolded(char32_t(c)) == QChar::toCaseFolded(char32_t(u));
                // A one-unit pattern is searched for forward from position 0, with no options
                // argument given.
                const auto m = TextSearch::find(chars, QStringView(&u, 1), 0, Direction::Forward);
                // The message gives both code points in hexadecimal, padded to 4 digits.
                QVERIFY2(
                    m.isValid() == same,
                    qPrintable(QStringLiteral("text U+%1, looked for U+%2").arg(c, 4, 16).arg(u, 4, 16)));
            }
        }
    }

    // Each row gives a text, a selection as its start and end positions, and the text Find is
    // expected to offer.
    void suggestedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("selectionStart");
        QTest::addColumn<qsizetype>("selectionEnd");
        QTest::addColumn<QString>("suggested");

        // Positions 2 to 7 of "the cat sat" give "e cat", unchanged.
        QTest::newRow("a selection within one line is offered as it is")
            << QStringLiteral("the cat sat") << qsizetype(2) << qsizetype(7) << QStringLiteral("e cat");
        // The selection 5 to 10 crosses the line break at 7, so the word at 5, cat, is offered
        // instead.
        QTest::newRow("a selection across a line break gives the word at its start")
            << cr(QStringLiteral("the cat|sat")) << qsizetype(5) << qsizetype(10) << QStringLiteral("cat");
        // The selection 1 to 300 spans 299 characters, so the word at its start, cat, is offered.
        QTest::newRow("a selection longer than the limit gives the word at its start")
            << QStringLiteral("cat ") + QString(300, QLatin1Char(' ')) << qsizetype(1) << qsizetype(300)
            << QStringLiteral("cat");
        // A caret at 5 sits inside cat.
        QTest::newRow("no selection: the word the caret is in")
            << QStringLiteral("the cat sat") << qsizetype(5) << qsizetype(5) << QStringLiteral("cat");
        // A caret at 7 sits just after cat and before a space, so cat is the word taken.
        QTest::newRow("no selection: the word that ends at the caret")
            << QStringLiteral("the cat sat") << qsizetype(7) << qsizetype(7) << QStringLiteral("cat");
        QTest::newRow("no selection: the word that starts at the caret")
            << QStringLiteral("the cat sat") << qsizetype(4) << qsizetype(4) << QStringLiteral("cat");
        // Position 2 has a space on each side, so there is no word and the result is empty.
        QTest::newRow("no selection between two spaces: nothing")
            << QStringLiteral("a  b") << qsizetype(2) << qsizetype(2) << QString();
        // After cr, the caret at 1 is in "one", and the line break ends the word.
        QTest::newRow("a word stops at a line break")
            << cr(QStringLiteral("one|two")) << qsizetype(1) << qsizetype(1) << QStringLiteral("one");
        // Digits and é belong to the word, while the brackets end it.
        QTest::newRow("a word with digits and accents")
            << QStringLiteral("(r\u00e9sum\u00e92)") << qsizetype(3) << qsizetype(3)
            << QStringLiteral("r\u00e9sum\u00e92");
        // 𐐀 takes 2 and 3, b 4 and 𐐨 5 and 6; a caret at 4 gives the whole run of letters.
        QTest::newRow("a word with a letter beyond the basic plane")
            << QStringLiteral("a \U00010400b\U00010428 c") << qsizetype(4) << qsizetype(4)
            << QStringLiteral("\U00010400b\U00010428");
        // A run of 300 x is too long a word to offer, so nothing is offered.
        QTest::newRow("a run of letters longer than the limit is not offered")
            << QString(300, QLatin1Char('x')) << qsizetype(10) << qsizetype(10) << QString();
        // 50 and 60 both become 7, the end, where cat ends.
        QTest::newRow("positions past the end count as the end")
            << QStringLiteral("the cat") << qsizetype(50) << qsizetype(60) << QStringLiteral("cat");
        QTest::newRow("empty text") << QString() << qsizetype(0) << qsizetype(0) << QString();
        // The no-break spaces end the word, while ÿ, é, µ and ª all count as letters.
        QTest::newRow("a word of Latin-1 letters, no-break spaces around it")
            << QStringLiteral("a\u00a0\u00ff\u00e9\u00b5\u00aa\u00a0b") << qsizetype(3) << qsizetype(3)
            << QStringLiteral("\u00ff\u00e9\u00b5\u00aa");
        // The line feed at 7 splits the selection 4 to 9 like a line break, so the word at 4, cat,
        // is offered.
        QTest::newRow("a selection with a line feed in it gives the word at its start")
            << QStringLiteral("the cat\nsat") << qsizetype(4) << qsizetype(9) << QStringLiteral("cat");
    }

    void suggestedText()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, selectionStart);
        QFETCH(qsizetype, selectionEnd);
        QFETCH(QString, suggested);
        EveryForm::check(text, [&](BookChars chars) {
            QCOMPARE(TextSearch::suggestedText(chars, selectionStart, selectionEnd), suggested);
        });
    }

    // Each row gives a text, what, a range of starts from and to, the options as an int, and the
    // starts findAll should return, in order.
    void findAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("to");
        QTest::addColumn<int>("options");
        QTest::addColumn<QList<qsizetype>>("positions");

        // Matches start at 0, 3, 6 and 9; only 3 and 6 lie within 2 to 8.
        QTest::newRow("the matches that start in the range, none before or after it")
            << QStringLiteral("ab ab ab ab") << QStringLiteral("ab") << qsizetype(2) << qsizetype(8) << 0
            << QList<qsizetype>{3, 6};
        // The only match starts at 1, before the range, so none is returned.
        QTest::newRow("a match that starts before the range is left out")
            << QStringLiteral("xabcx") << QStringLiteral("abc") << qsizetype(2) << qsizetype(5) << 0
            << QList<qsizetype>{};
        // The match starts at 2, within 0 to 3, and ends at 5, past the range.
        QTest::newRow("a match that starts in the range may end past it")
            << QStringLiteral("..abc") << QStringLiteral("abc") << qsizetype(0) << qsizetype(3) << 0
            << QList<qsizetype>{2};
        // Matches start at 0, 5, 9 and 14; the one at 5 is in range but has an s before it at 4,
        // outside the range, and the one at 9 has an s after it, so only 14 is whole.
        QTest::newRow("whole words look past the range's edges")
            << QStringLiteral("cat scat cats cat") << QStringLiteral("cat") << qsizetype(5) << qsizetype(17)
            << int(TextSearch::WholeWords) << QList<qsizetype>{14};
        // After the match at 0 the search resumes at its end, 2, so 1 and 3 are never returned,
        // unlike find's overlapping matches.
        QTest::newRow("matches do not overlap")
            << QStringLiteral("aaaaa") << QStringLiteral("aa") << qsizetype(0) << qsizetype(5) << 0
            << QList<qsizetype>{0, 2};
        QTest::newRow("letters folded without Match case")
            << QStringLiteral("Ab ab") << QStringLiteral("ab") << qsizetype(0) << qsizetype(5) << 0
            << QList<qsizetype>{0, 3};
        QTest::newRow("Match case keeps to the case looked for")
            << QStringLiteral("Ab ab") << QStringLiteral("ab") << qsizetype(0) << qsizetype(5)
            << int(TextSearch::MatchCase) << QList<qsizetype>{3};
        // The only match is at 0, before the range, and findAll does not wrap round to it.
        QTest::newRow("nothing in the range does not go round the end")
            << QStringLiteral("ab cd") << QStringLiteral("ab") << qsizetype(1) << qsizetype(5) << 0
            << QList<qsizetype>{};
    }

    // Collects the start of each match findAll returns and compares the list, in order, for every
    // form of the text.
    void findAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, to);
        QFETCH(int, options);
        QFETCH(QList<qsizetype>, positions);
        EveryForm::check(text, [&](BookChars chars) {
            QList<qsizetype> found;
            for (const TextSearch::Match &m :
                 TextSearch::findAll(chars, what, from, to, TextSearch::Options(options)))
                found.append(m.position);
            QCOMPARE(found, positions);
        });
    }
};

// Builds a main that runs every private slot of TestTextSearch without creating a GUI application.
QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
