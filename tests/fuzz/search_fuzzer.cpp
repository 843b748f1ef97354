// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of Find: every search, in either form of the book, with or without case and
// whole words, forward and backward, must give what a brute-force search over the folded text
// gives. The inputs are drawn mostly from a small alphabet full of case pairs, foldings that change
// the character (the Kelvin sign, the long s, the micro sign, final sigma), letters beyond the basic
// plane and lone surrogates, so that matches and near misses are common.
#include "book/TextSearch.h"
#include "book/TextStore.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QChar>
#include <QList>
#include <cstdint>

namespace {

// What a byte of the input stands for. A byte past the alphabet is the Latin-1 character it is.
QString unitsFor(uint8_t b, bool latin1Only)
{
    static const char16_t latin1[] = {u'a', u'A', u'b',  u'B', 0xE9, 0xC9, 0xB5, 0xDF,
                                      u' ', u'1', u'\r', u'x', u'X', u'-', 0xFF, u'_'};
    static const char16_t wide[] = {0x212A, u'k',  0x17F, u's', u'S',   0x3A3,  0x3C3,  0x3C2,
                                    0x3BC,  0x130, 0x131, u'i', 0xD801, 0xDC00, 0xDC28, 0x4E00};
    if (b < 16)
        return QString(QChar(latin1[b]));
    if (b < 32 && !latin1Only) {
        // A letter of the Deseret alphabet, each case a surrogate pair, or a lone surrogate.
        if (b == 28)
            return QString::fromUcs4(U"\U00010400", 1);
        if (b == 29)
            return QString::fromUcs4(U"\U00010428", 1);
        return QString(QChar(wide[b - 16]));
    }
    return QString(QChar(QLatin1Char(char(b))));
}

// The text with each code point replaced by its simple case folding where that keeps its length.
QString folded(const QString &s)
{
    QString out = s;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s.at(i + 1).unicode()));
            if (QChar::requiresSurrogates(f)) {
                out[i] = QChar(QChar::highSurrogate(f));
                out[i + 1] = QChar(QChar::lowSurrogate(f));
            }
            ++i;
        } else if (!QChar::isSurrogate(c)) {
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            if (!QChar::requiresSurrogates(f))
                out[i] = QChar(char16_t(f));
        }
    }
    return out;
}

bool wordAt(const QString &t, qsizetype i)
{
    if (i < 0 || i >= t.size())
        return false;
    char32_t c = t.at(i).unicode();
    if (t.at(i).isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(t.at(i), t.at(i + 1));
    return QChar::isLetterOrNumber(c);
}

bool wordBefore(const QString &t, qsizetype i)
{
    if (i <= 0 || i > t.size())
        return false;
    char32_t c = t.at(i - 1).unicode();
    if (t.at(i - 1).isLowSurrogate() && i >= 2 && t.at(i - 2).isHighSurrogate())
        c = QChar::surrogateToUcs4(t.at(i - 2), t.at(i - 1));
    return QChar::isLetterOrNumber(c);
}

bool splitsPair(const QString &t, qsizetype i)
{
    return i > 0 && i < t.size() && t.at(i - 1).isHighSurrogate() && t.at(i).isLowSurrogate();
}

TextSearch::Match bruteForce(const QString &text, const QString &what, qsizetype from,
                             TextSearch::Direction direction, TextSearch::Options options)
{
    TextSearch::Match none;
    if (what.isEmpty() || what.size() > text.size())
        return none;
    const bool matchCase = options.testFlag(TextSearch::MatchCase);
    const QString t = matchCase ? text : folded(text);
    const QString w = matchCase ? what : folded(what);
    QList<qsizetype> starts;
    for (qsizetype p = 0; p + w.size() <= t.size(); ++p) {
        if (QStringView(t).mid(p, w.size()) != w)
            continue;
        // Half a character is no match.
        if (splitsPair(text, p) || splitsPair(text, p + w.size()))
            continue;
        if (options.testFlag(TextSearch::WholeWords) && (wordBefore(text, p) || wordAt(text, p + w.size())))
            continue;
        starts.append(p);
    }
    if (starts.isEmpty())
        return none;
    from = qBound<qsizetype>(0, from, text.size());
    if (direction == TextSearch::Direction::Forward) {
        for (qsizetype p : starts) {
            if (p >= from)
                return {p, w.size(), false};
        }
        return {starts.first(), w.size(), true};
    }
    for (qsizetype k = starts.size() - 1; k >= 0; --k) {
        if (starts[k] < from)
            return {starts[k], w.size(), false};
    }
    return {starts.last(), w.size(), true};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const uint8_t flags = data[0];
    const bool latin1Only = flags & 0x8;
    const qsizetype fromByte = qsizetype(data[1]) << 8 | data[2];
    const size_t patternLength = qMin<size_t>(data[3], size - 4);
    QString what;
    QString text;
    for (size_t i = 4; i < size; ++i)
        (i < 4 + patternLength ? what : text) += unitsFor(data[i], latin1Only);

    TextSearch::Options options;
    if (flags & 0x1)
        options |= TextSearch::MatchCase;
    if (flags & 0x2)
        options |= TextSearch::WholeWords;
    // A start just outside either end counts as that end.
    const qsizetype from = fromByte % (text.size() + 3) - 1;
    const TextStore store = TextStore::fromText(text);
    FUZZ_CHECK(!latin1Only || store.isCompact());
    for (const auto direction : {TextSearch::Direction::Forward, TextSearch::Direction::Backward}) {
        const TextSearch::Match expected = bruteForce(text, what, from, direction, options);
        for (const BookChars chars : {store.chars(), BookChars(text)}) {
            const TextSearch::Match got = TextSearch::find(chars, what, from, direction, options);
            if (got.position != expected.position) {
                std::fprintf(
                    stderr, "text %s\nwhat %s\nfrom %lld backward %d options %d: got %lld, expected %lld\n",
                    qPrintable(QString::fromLatin1(QByteArray(text.toUtf8().toPercentEncoding(" ")))),
                    qPrintable(QString::fromLatin1(QByteArray(what.toUtf8().toPercentEncoding(" ")))),
                    qint64(from), direction == TextSearch::Direction::Backward, int(options),
                    qint64(got.position), qint64(expected.position));
            }
            FUZZ_CHECK(got.position == expected.position);
            if (got.isValid()) {
                FUZZ_CHECK(got.length == expected.length);
                FUZZ_CHECK(got.wrapped == expected.wrapped);
            }
        }
    }
    return 0;
}
