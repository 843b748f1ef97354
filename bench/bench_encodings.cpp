// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a book in another encoding against opening an old one: detection plus decoding (with the
// line index) of a 32 MB Windows-1251 book, against the decoding every book had before encodings
// were told apart, of a 32 MB Latin-1 book (lesmis.txt repeated ten times, with an accented letter
// now and then so that it is not plain ASCII), with the ratio of the two. Also what telling the
// encoding costs alone, what it adds to the old books, and the form and size of the store each book
// is held in: the Russian book must be held one byte a character, through its code page.
//
// Usage: bench_encodings [runs]
#include "BenchTable.h"

#include "book/BookText.h"
#include "book/TextSearch.h"
#include "common/CodePage.h"
#include "common/ProcessMemory.h"

#include <QCoreApplication>
#include <QStringEncoder>

using Bench::Table;

namespace {

// Paragraphs of our own, repeated to the size asked for.
QByteArray windows1251Book(qsizetype size)
{
    const QString paragraphs = QString::fromUtf8(
        "Поздним осенним вечером старый учитель вернулся домой из города. Дождь шёл с самого утра, и "
        "дорога превратилась в грязную реку. Он снял мокрое пальто, зажёг лампу на столе и долго смотрел "
        "на письмо, которое лежало там с прошлой недели.\n\n"
        "Письмо было от сына. Сын писал, что приедет весной, что работа идёт хорошо и что он часто "
        "вспоминает их маленький дом у реки. Учитель улыбнулся, поставил чайник и сел у окна. За окном "
        "шумел ветер, и в саду качались голые ветви яблонь.\n\n"
        "— Весной, — повторил он вслух. — Значит, ещё полгода.\n\n");
    QStringEncoder encoder("windows-1251");
    const QByteArray one = encoder.encode(QStringLiteral("ГЛАВА %1\n\n") + paragraphs.repeated(20));
    QByteArray book;
    book.reserve(size + one.size());
    while (book.size() < size)
        book += one;
    book.truncate(size);
    return book;
}

// lesmis.txt ten times, with every 97th "e" an "é" in Latin-1.
QByteArray latin1Book()
{
    QByteArray book = Bench::lesmisBytes().repeated(10);
    int seen = 0;
    for (char &c : book) {
        if (c == 'e' && ++seen % 97 == 0)
            c = char(0xE9);
    }
    return book;
}

// The time of work on a fresh copy of bytes (made, with its pages, before the clock starts).
double timeOnCopy(const QByteArray &bytes, const std::function<void(QByteArray)> &work)
{
    QByteArray copy(bytes.constData(), bytes.size());
    Bench::coldHeap();
    return Bench::timeMs([&] { work(std::move(copy)); });
}

QString formOf(const TextStore &store)
{
    if (!store.isCompact())
        return QStringLiteral("UTF-16");
    if (const CodePage *page = store.codePage())
        return QStringLiteral("one byte a character, %1 code page").arg(TextEncoding::name(page->encoding()));
    return QStringLiteral("one byte a character, Latin-1");
}

double megabytesOf(const TextStore &store)
{
    return double(store.size()) * (store.isCompact() ? 1 : 2) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    ProcessMemory::useOneArena();
    QCoreApplication app(argc, argv);
    const int runs = Bench::runs(argc, argv, 7);
    const QByteArray ascii = Bench::lesmisBytes().repeated(10);
    if (ascii.isEmpty())
        return 1;
    const QByteArray latin1 = latin1Book();
    const QByteArray cyrillic = windows1251Book(latin1.size());
    // The same with CR LF breaks, as most e-texts have them: the bytes move up as the breaks fold.
    QByteArray cyrillicCrLf = cyrillic;
    cyrillicCrLf.replace("\n", "\r\n");
    cyrillicCrLf.truncate(cyrillic.size());

    const std::vector<Bench::Figures> f = Bench::inTurns(
        runs,
        {
            [&] {
                return timeOnCopy(latin1, [](QByteArray b) { (void)BookText::decodeStore(std::move(b)); });
            },
            [&] {
                return timeOnCopy(cyrillic, [](QByteArray b) { (void)BookText::decodeBook(std::move(b)); });
            },
            [&] { return Bench::timeMs([&] { (void)BookText::detectEncoding(cyrillic); }); },
            [&] {
                return timeOnCopy(cyrillicCrLf,
                                  [](QByteArray b) { (void)BookText::decodeBook(std::move(b)); });
            },
            [&] {
                return timeOnCopy(latin1, [](QByteArray b) { (void)BookText::decodeBook(std::move(b)); });
            },
            [&] {
                return timeOnCopy(ascii, [](QByteArray b) { (void)BookText::decodeStore(std::move(b)); });
            },
            [&] { return timeOnCopy(ascii, [](QByteArray b) { (void)BookText::decodeBook(std::move(b)); }); },
        });
    const Bench::Figures &oldLatin1 = f[0], &newCyrillic = f[1], &detect = f[2], &newCyrillicCrLf = f[3],
                         &newLatin1 = f[4], &oldAscii = f[5], &newAscii = f[6];

    TextEncoding::Encoding found = TextEncoding::Encoding::Utf8;
    const TextStore cyrillicStore = BookText::decodeBook(cyrillic, &found);
    const TextStore latin1Store = BookText::decodeStore(latin1);

    // A find that meets nothing reads the whole book; in the code page's bytes it must go as fast as
    // in Latin-1 (many bytes a step), ignoring case.
    const QString absentRussian = QString::fromUtf8("Заглавие");
    const QString absentLatin1 = QStringLiteral("Zwischentitel");
    const std::vector<Bench::Figures> finds =
        Bench::inTurns(runs, {
                                 [&] {
                                     return Bench::timeMs([&] {
                                         (void)TextSearch::find(latin1Store.chars(), absentLatin1, 0,
                                                                TextSearch::Direction::Forward);
                                     });
                                 },
                                 [&] {
                                     return Bench::timeMs([&] {
                                         (void)TextSearch::find(cyrillicStore.chars(), absentRussian, 0,
                                                                TextSearch::Direction::Forward);
                                     });
                                 },
                             });

    Table table(QStringLiteral("Book encodings (median of %1 runs)").arg(runs));
    table.section(
        QStringLiteral("Encodings: 32 MB books, %1 MB each").arg(double(latin1.size()) / 1e6, 0, 'f', 1));
    table.row(QStringLiteral("floor: Latin-1 book, the old decoding (decodeStore)"), oldLatin1,
              QStringLiteral("ms"));
    table.row(QStringLiteral("Windows-1251 book: detection + decoding (decodeBook)"), newCyrillic,
              QStringLiteral("ms"),
              Table::ratio(newCyrillic.median, oldLatin1.median, QStringLiteral("old Latin-1")),
              Table::target(QStringLiteral("≤ 1.5×"), newCyrillic.median <= 1.5 * oldLatin1.median));
    table.row(QStringLiteral("  detection alone (found %1)").arg(TextEncoding::name(found)), detect,
              QStringLiteral("ms"));
    table.row(QStringLiteral("  the same with CR LF breaks"), newCyrillicCrLf, QStringLiteral("ms"),
              Table::ratio(newCyrillicCrLf.median, oldLatin1.median, QStringLiteral("old Latin-1")),
              Table::target(QStringLiteral("≤ 1.5×"), newCyrillicCrLf.median <= 1.5 * oldLatin1.median));
    table.value(
        QStringLiteral("  its store: %1").arg(formOf(cyrillicStore)), megabytesOf(cyrillicStore),
        QStringLiteral("MB"),
        Table::ratio(megabytesOf(cyrillicStore), megabytesOf(latin1Store), QStringLiteral("Latin-1 store")),
        Table::target(QStringLiteral("one byte a character"), cyrillicStore.isCompact()));
    table.value(QStringLiteral("  the Latin-1 book's store: %1").arg(formOf(latin1Store)),
                megabytesOf(latin1Store), QStringLiteral("MB"));
    table.row(QStringLiteral("  Find of a word it lacks, ignoring case"), finds[1], QStringLiteral("ms"),
              Table::ratio(finds[1].median, finds[0].median, QStringLiteral("the Latin-1 book")));
    table.row(QStringLiteral("  the same in the Latin-1 book"), finds[0], QStringLiteral("ms"));
    table.row(QStringLiteral("Latin-1 book: detection + the old decoding (decodeBook)"), newLatin1,
              QStringLiteral("ms"),
              Table::ratio(newLatin1.median, oldLatin1.median, QStringLiteral("old Latin-1")));
    table.row(QStringLiteral("floor: ASCII book (lesmis.txt × 10), the old decoding"), oldAscii,
              QStringLiteral("ms"));
    table.row(QStringLiteral("ASCII book: detection + the old decoding (decodeBook)"), newAscii,
              QStringLiteral("ms"),
              Table::ratio(newAscii.median, oldAscii.median, QStringLiteral("old ASCII")));
    return 0;
}
