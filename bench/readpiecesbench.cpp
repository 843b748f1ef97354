// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what cutting and preparing one speech piece costs near the start and near the end of a
// real book, and of a book about ten times larger made by repeating it. The cost of a piece must
// not grow with the book or with the caret's distance from the start.
//
// Usage: readpiecesbench [book.txt]   (default: lesmis.txt in $LEXORA_BOOKS or the shared books folder)

#include "app/Lexora.h"
#include "book/BookText.h"
#include "book/LexoraMemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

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

private:
    AgentRequestPtr m_request = std::make_shared<AgentRequest>();
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A sentence start at or after position: the character after the next period.
qint32 sentenceStart(const QString &text, qint32 position)
{
    const qsizetype p = text.indexOf(QLatin1Char('.'), position);
    return p < 0 ? position : qint32(p + 1);
}

struct Figures {
    double firstPiece; // microseconds, the first cut after the caret was put there
    double samePiece;  // microseconds, median over repeated cuts of the piece at one caret
    double nextPieces; // microseconds, median over consecutive pieces read from that caret
};

Figures measure(TMainForm &form, qint32 caret)
{
    TLexoraMemo &memo = *form.LexoraMemo;
    constexpr int Runs = 31;
    std::vector<double> same;
    double first = 0;
    for (int i = 0; i < Runs; ++i) {
        memo.setSelStart(caret);
        QElapsedTimer t;
        t.start();
        form.ReadNextPiece();
        same.push_back(t.nsecsElapsed() / 1000.0);
        if (i == 0)
            first = same.front();
    }
    std::vector<double> chain;
    memo.setSelStart(caret);
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        form.ReadNextPiece();
        chain.push_back(t.nsecsElapsed() / 1000.0);
        memo.setSelStart(memo.NextReadPos);
        QCoreApplication::processEvents();
    }
    return {first, median(same), median(chain)};
}

QString line(const QString &where, qint32 caret, const Figures &f)
{
    return QStringLiteral("  %1 (position %2): first piece %3 us; median %4 us per piece at the same caret, "
                          "%5 us per piece reading on\n")
        .arg(where)
        .arg(caret)
        .arg(f.firstPiece, 0, 'f', 1)
        .arg(f.samePiece, 0, 'f', 1)
        .arg(f.nextPieces, 0, 'f', 1);
}

void report(QTextStream &out, TMainForm &form, const QString &name, const QString &text)
{
    QElapsedTimer load;
    load.start();
    form.LexoraMemo->setBookText(text);
    QCoreApplication::processEvents();
    const double loadMs = load.elapsed();

    const qint32 length = qint32(text.size());
    const qint32 nearStart = sentenceStart(text, 2000);
    const qint32 nearEnd = sentenceStart(text, length - 60000);
    const Figures start = measure(form, nearStart);
    const Figures end = measure(form, nearEnd);
    out << name << ": " << length << " characters (set into the view in " << loadMs << " ms)\n"
        << line(QStringLiteral("near the start"), nearStart, start)
        << line(QStringLiteral("near the end  "), nearEnd, end);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QString bookPath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (bookPath.isEmpty()) {
        const QString folder = qEnvironmentVariableIsEmpty("LEXORA_BOOKS")
                                   ? QStringLiteral(LEXORA_BOOKS_DIR)
                                   : qEnvironmentVariable("LEXORA_BOOKS");
        bookPath = folder + QStringLiteral("/lesmis.txt");
    }
    if (!QFileInfo::exists(bookPath)) {
        out << "No book at " << bookPath << "; pass one as the argument or set LEXORA_BOOKS\n";
        return 1;
    }

    // The main window reads and may write its settings; keep them away from the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TMainForm form;
    form.show();
    SilentCharacter character;
    Character = &character;

    QString text = BookText::readFile(bookPath);
    BookText::cutHeader(text);
    report(out, form, QFileInfo(bookPath).fileName(), text);

    // About 32 MB of text: the size of the largest books anyone opens, and then some.
    const qsizetype copies = qMax<qsizetype>(1, qRound64(32.0 * 1024 * 1024 / text.size()));
    QString large;
    large.reserve(copies * text.size());
    for (qsizetype i = 0; i < copies; ++i)
        large += text;
    report(out, form, QFileInfo(bookPath).fileName() + QStringLiteral(" repeated %1 times").arg(copies),
           large);

    Character = nullptr;
    return 0;
}
