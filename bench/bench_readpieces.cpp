// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what cutting and preparing one speech piece costs near the start and near the end of a
// real book, and of a book about ten times larger made by repeating it. The cost of a piece must
// not grow with the book or with the caret's distance from the start.
//
// Usage: bench_readpieces [runs | book.txt]   (default: lesmis.txt in $LEXORA_BOOKS or the shared books
// folder)

#include "BenchTable.h"

#include "app/Lexora.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"
#include "common/ProcessMemory.h"
#include "speech/CharacterControl.h"
#include "speech/ReadingChain.h"
#include "tests/support/BookFixture.h"
#include "tests/support/BookTextReference.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Speaks nothing: the benchmark measures the pieces, not the speech.
class SilentCharacter : public AgentCharacter
{
public:
    void setAutoPopupMenu(bool) override {}
    AgentRequestPtr Show(bool) override { return m_request; }
    AgentRequestPtr Hide() override { return m_request; }
    AgentRequestPtr Play(const QString &) override { return m_request; }
    AgentRequestPtr Speak(const QString &, const QString &) override { return m_request; }
    bool Visible() const override { return true; }
    void StopSpeaking() override {}

private:
    AgentRequestPtr m_request = std::make_shared<AgentRequest>();
};

// A sentence start at or after position: the character after the next period.
qint32 sentenceStart(const QString &text, qint32 position)
{
    const qsizetype p = text.indexOf(QLatin1Char('.'), position);
    return p < 0 ? position : qint32(p + 1);
}

struct Figures {
    double firstPiece;         // microseconds, the first cut after the caret was put there
    Bench::Figures samePiece;  // microseconds, repeated cuts of the piece at one caret
    Bench::Figures nextPieces; // microseconds, consecutive pieces read from that caret
};

Figures measure(TMainForm &form, qint32 caret, int runs)
{
    TLexoraMemo &memo = *form.lexoraMemo();
    std::vector<double> same;
    for (int i = 0; i < runs; ++i) {
        memo.setSelStart(caret);
        same.push_back(Bench::timeMs([&] { form.ReadNextPiece(); }) * 1000.0);
    }
    const double first = same.front();
    std::vector<double> chain;
    memo.setSelStart(caret);
    for (int i = 0; i < 200; ++i) {
        chain.push_back(Bench::timeMs([&] { form.ReadNextPiece(); }) * 1000.0);
        memo.setSelStart(form.readingChain().NextReadPos());
        QCoreApplication::processEvents();
    }
    return {first, Bench::figures(same), Bench::figures(chain)};
}

void report(const Bench::Table &table, TMainForm &form, const QString &name, const QString &text, int runs)
{
    const double loadMs = Bench::timeMs([&] {
        BookFixture::showText(form.lexoraMemo(), text);
        QCoreApplication::processEvents();
    });
    const qint32 length = qint32(text.size());
    const qint32 nearStart = sentenceStart(text, 2000);
    const qint32 nearEnd = sentenceStart(text, length - 60000);
    table.section(QStringLiteral("One speech piece: %1, %2 characters").arg(name).arg(length));
    table.value(QStringLiteral("the text set into the view"), loadMs, QStringLiteral("ms"));
    for (const auto &[where, caret] :
         {std::pair{QStringLiteral("start"), nearStart}, std::pair{QStringLiteral("end"), nearEnd}}) {
        const Figures f = measure(form, caret, runs);
        table.value(QStringLiteral("piece at the %1 (position %2), first cut").arg(where).arg(caret),
                    f.firstPiece, QStringLiteral("us"));
        table.row(QStringLiteral("piece at the %1, cut again at the same caret").arg(where), f.samePiece,
                  QStringLiteral("us"));
        table.row(QStringLiteral("reading on from the %1, per piece (200 pieces)").arg(where), f.nextPieces,
                  QStringLiteral("us"));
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
    const int runs = Bench::runs(argc, argv, 31);

    // A first argument that is not a number of runs names the book.
    QString bookPath =
        argc > 1 && QByteArray(argv[1]).toInt() == 0 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (bookPath.isEmpty())
        bookPath = Bench::booksDir() + QStringLiteral("/lesmis.txt");
    if (!QFileInfo::exists(bookPath)) {
        std::fprintf(stderr, "No book at %s; pass one as the argument or set LEXORA_BOOKS\n",
                     qPrintable(bookPath));
        return 1;
    }

    // The main window reads and may write its settings; keep them away from the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TMainForm form;
    form.show();
    SilentCharacter character;
    form.characterControl().setCharacter(QString(), &character);

    QString text = BookTextReference::readFile(bookPath);
    BookTextReference::cutHeader(text);
    const Bench::Table table(
        QStringLiteral("Speech pieces (median of %1 cuts at one caret, 200 reading on)").arg(runs));
    report(table, form, QFileInfo(bookPath).fileName(), text, runs);

    // About 32 MB of text: the size of the largest books anyone opens, and then some.
    const qsizetype copies = qMax<qsizetype>(1, qRound64(32.0 * 1024 * 1024 / double(text.size())));
    QString large;
    large.reserve(copies * text.size());
    for (qsizetype i = 0; i < copies; ++i)
        large += text;
    report(table, form, QFileInfo(bookPath).fileName() + QStringLiteral(" repeated %1 times").arg(copies),
           large, runs);

    form.characterControl().setCharacter(QString(), nullptr);
    return 0;
}
