// SPDX-License-Identifier: GPL-3.0-or-later
// Find in the book: one search across the whole of a 32 MB book (lesmis.txt ten times over) for a
// text that is nowhere in it, so every search reads the whole text. With whole words on, forward
// and backward, case ignored and matched, against QStringView::indexOf over the same text: for a
// word that begins and ends with common letters ("t" and "e", so many places pass the first look
// and are compared further) and for three rare letters. Then Find Next through the find bar on a
// text view holding the book. Each round measures every one of them in turn.
//
// Then the inputs that make a search compare the pattern far at every place: 32 MB of lines of one
// letter searched for a longer run of it, or for a run of it with a different last letter, up to
// 4,000 characters, case matched and ignored, forward and backward; and a text with a period of two
// letters searched for that period with one letter out of step in its middle. Nothing is found, so
// every search reads the whole text.
//
// Usage: bench_find [runs]
#include "BenchTable.h"

#include "app/FindBar.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "book/TextSearch.h"
#include "common/ProcessMemory.h"
#include "tests/support/BookFixture.h"
#include "tests/support/BookTextReference.h"

#include <QApplication>

using Bench::Table;
using TextSearch::Direction;

namespace {

// The search target for the inputs that repeat themselves: well under a second, whatever the
// pattern's length.
constexpr double RepetitiveTargetMs = 200;

void repetitiveInputs(int runs)
{
    const Table table(QStringLiteral("Find on repetitive texts (median of %1 runs)").arg(runs));
    const QString target = QStringLiteral("< %1 ms").arg(RepetitiveTargetMs);
    struct Case {
        QString name;
        QString what;
        TextSearch::Options options;
        Direction direction;
    };
    const auto run = [](QChar c, int n) { return QString(n, c); };
    const TextSearch::Options matchCase = TextSearch::MatchCase;
    const TextSearch::Options ignoreCase;

    const int lineLetters = 1999;
    const int lines = 16300;
    const QString letters = (run(QLatin1Char('a'), lineLetters) + QChar(13)).repeated(lines);
    const QString period = QStringLiteral("ab").repeated(lines * (lineLetters + 1) / 2);
    // Begins and ends with "a" as the text does at every other place, and goes out of step with it
    // a thousand letters in: "abab...ab" with one "b" made an "a", then "abab...a".
    QString outOfStep =
        QStringLiteral("ab").repeated(1000) + QStringLiteral("ab").repeated(999) + QLatin1Char('a');
    outOfStep[1001] = QLatin1Char('a');
    const struct Text {
        QString title;
        const QString &text;
        std::vector<Case> cases;
    } texts[] = {
        {QStringLiteral("Find: lines of %1 \"a\", %2 characters").arg(lineLetters).arg(letters.size()),
         letters,
         {
             {QStringLiteral("2000 \"a\", match case"), run(QLatin1Char('a'), 2000), matchCase,
              Direction::Forward},
             {QStringLiteral("4000 \"a\", match case"), run(QLatin1Char('a'), 4000), matchCase,
              Direction::Forward},
             {QStringLiteral("4000 \"A\", case ignored"), run(QLatin1Char('A'), 4000), ignoreCase,
              Direction::Forward},
             {QStringLiteral("4000 \"A\", case ignored, backward"), run(QLatin1Char('A'), 4000), ignoreCase,
              Direction::Backward},
             {QStringLiteral("1999 \"a\" then \"b\", match case"),
              run(QLatin1Char('a'), 1999) + QLatin1Char('b'), matchCase, Direction::Forward},
             {QStringLiteral("3999 \"A\" then \"B\", case ignored"),
              run(QLatin1Char('A'), 3999) + QLatin1Char('B'), ignoreCase, Direction::Forward},
             {QStringLiteral("2000 \"a\", \"b\", 1999 \"a\", case ignored"),
              run(QLatin1Char('a'), 2000) + QLatin1Char('b') + run(QLatin1Char('a'), 1999), ignoreCase,
              Direction::Forward},
             {QStringLiteral("1000 \"a\", \"b\", 1000 \"a\", case ignored, backward"),
              run(QLatin1Char('a'), 1000) + QLatin1Char('b') + run(QLatin1Char('a'), 1000), ignoreCase,
              Direction::Backward},
             {QStringLiteral("1000 \"a\", a break, 1000 \"a\" then \"b\""),
              run(QLatin1Char('a'), 1000) + QChar(13) + run(QLatin1Char('a'), 1000) + QLatin1Char('b'),
              ignoreCase, Direction::Forward},
         }},
        {QStringLiteral("Find: \"ab\" repeated, %1 characters").arg(period.size()),
         period,
         {
             {QStringLiteral("3999 of \"abab...\", one letter out of step, match case"), outOfStep, matchCase,
              Direction::Forward},
             {QStringLiteral("the same in capitals, case ignored"), outOfStep.toUpper(), ignoreCase,
              Direction::Forward},
             {QStringLiteral("the same in capitals, case ignored, backward"), outOfStep.toUpper(), ignoreCase,
              Direction::Backward},
         }},
    };
    for (const Text &t : texts) {
        // The view holds such a text one byte a character, as it would hold the book.
        const QByteArray latin1 = t.text.toLatin1();
        const BookChars chars{QLatin1StringView(latin1)};
        table.section(t.title);
        for (const Case &c : t.cases) {
            qsizetype sink = 0;
            const qsizetype from = c.direction == Direction::Forward ? 0 : chars.size();
            const Bench::Figures f =
                Bench::inTurns(
                    runs, {[&] {
                        return Bench::timeMs([&] {
                            sink += TextSearch::find(chars, c.what, from, c.direction, c.options).position;
                        });
                    }})
                    .front();
            if (sink != -qsizetype(runs))
                std::fprintf(stderr, "%s: found something it should not have\n", qPrintable(c.name));
            table.row(c.name, f, QStringLiteral("ms"), QString(),
                      Table::target(target, f.median < RepetitiveTargetMs));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The allocator set up as main() sets it up for the program.
    ProcessMemory::useOneArena();
    QApplication app(argc, argv);
    const int runs = Bench::runs(argc, argv, 11);

    const QByteArray lesmis = Bench::lesmisBytes();
    if (lesmis.isEmpty())
        return 1;
    const int copies = 10;
    QString text = BookText::decode(lesmis.repeated(copies));
    BookTextReference::cutHeader(text);

    // The text the find bar searches is the view's own; the panel that holds both stays hidden.
    QWidget panel;
    auto *view = new TLexoraMemo(&panel);
    BookFixture::showText(view, text);
    auto *bar = new FindBar(view, &panel);

    const Table table(QStringLiteral("Find (median of %1 runs, each across the whole text)").arg(runs));
    table.section(
        QStringLiteral("Find: %1× lesmis.txt, %2 characters, nothing to find").arg(copies).arg(text.size()));
    const TextSearch::Options whole = TextSearch::WholeWords;
    const TextSearch::Options wholeCase = TextSearch::WholeWords | TextSearch::MatchCase;
    const QString target = QStringLiteral("< 100 ms");

    for (const QString &what : {QStringLiteral("telephone"), QStringLiteral("qzx")}) {
        if (text.contains(what, Qt::CaseInsensitive) ||
            TextSearch::find(text, what, 0, Direction::Forward).isValid()) {
            std::fprintf(stderr,
                         "\"%s\" occurs in the book; the figures would not be those of a whole pass\n",
                         qPrintable(what));
            return 1;
        }
        qsizetype sink = 0;
        auto findTime = [&](Direction direction, TextSearch::Options options) {
            const qsizetype from = direction == Direction::Forward ? 0 : text.size();
            return Bench::timeMs(
                [&] { sink += TextSearch::find(text, what, from, direction, options).position; });
        };
        auto indexOfTime = [&](Qt::CaseSensitivity cs) {
            return Bench::timeMs([&] { sink += QStringView(text).indexOf(what, 0, cs); });
        };
        const std::vector<Bench::Figures> f =
            Bench::inTurns(runs, {
                                     [&] { return indexOfTime(Qt::CaseSensitive); },
                                     [&] { return indexOfTime(Qt::CaseInsensitive); },
                                     [&] { return findTime(Direction::Forward, wholeCase); },
                                     [&] { return findTime(Direction::Forward, whole); },
                                     [&] { return findTime(Direction::Backward, whole); },
                                 });
        const Bench::Figures &floorCase = f[0], &floorFolded = f[1], &nextCase = f[2], &next = f[3],
                             &previous = f[4];
        const QString quoted = QStringLiteral("\"%1\"").arg(what);
        table.row(QStringLiteral("floor: QStringView::indexOf %1, match case").arg(quoted), floorCase,
                  QStringLiteral("ms"));
        table.row(QStringLiteral("floor: QStringView::indexOf %1, case ignored").arg(quoted), floorFolded,
                  QStringLiteral("ms"));
        table.row(QStringLiteral("Find Next %1, match case, whole words").arg(quoted), nextCase,
                  QStringLiteral("ms"),
                  Table::ratio(nextCase.median, floorCase.median, QStringLiteral("indexOf")),
                  Table::target(target, nextCase.median < 100));
        table.row(QStringLiteral("Find Next %1, case ignored, whole words").arg(quoted), next,
                  QStringLiteral("ms"),
                  Table::ratio(next.median, floorFolded.median, QStringLiteral("indexOf")),
                  Table::target(target, next.median < 100));
        table.row(QStringLiteral("Find Previous %1, case ignored, whole words").arg(quoted), previous,
                  QStringLiteral("ms"),
                  Table::ratio(previous.median, floorFolded.median, QStringLiteral("indexOf")),
                  Table::target(target, previous.median < 100));
        if (sink != -5 * qsizetype(runs))
            std::fprintf(stderr, "a search found something it should not have\n");
    }

    // Through the find bar: the view's text, the caret, the search and the status line.
    bar->setSearchText(QStringLiteral("telephone"));
    const Bench::Figures barNext = Bench::inTurns(runs, {[&] {
                                                      view->setSelStart(0);
                                                      return Bench::timeMs([&] { bar->findNext(); });
                                                  }})
                                       .front();
    if (bar->statusText() != QStringLiteral("Not found"))
        std::fprintf(stderr, "the find bar found something it should not have\n");
    table.row(QStringLiteral("Find Next through the find bar, case ignored"), barNext, QStringLiteral("ms"),
              QString(), Table::target(target, barNext.median < 100));

    repetitiveInputs(runs);
    return 0;
}
