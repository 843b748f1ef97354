// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/BookText.h"

#include "book/EtextMarkers.h"
#include "book/TextSearch.h"

namespace BookText {

namespace {

inline char16_t unitAt(QStringView t, qsizetype i)
{
    return t.utf16()[i];
}
inline char16_t unitAt(QLatin1StringView t, qsizetype i)
{
    return char16_t(uchar(t.data()[i]));
}
inline char16_t unitAt(CodePageView t, qsizetype i)
{
    return t.unit(i);
}

// Whether a character ends a run that the layout cannot break.
inline bool breaksRun(char16_t c)
{
    // Most characters are letters; the cheap test settles them before the Unicode one.
    return c <= 32 || (c >= 0x80 && QChar::isSpace(char32_t(c)));
}

template <typename Text> bool hasUnbreakableRunIn(Text text, qsizetype limit)
{
    // Rather than count every character, look at the last one of the first run that would be too
    // long and go back to a break: words being short, a few characters are read for every limit
    // of them, and none twice.
    limit = qMax<qsizetype>(limit, 0);
    const qsizetype n = text.size();
    qsizetype start = 0; // where a run may start
    qsizetype known = 0; // [start, known) is known to hold no break
    while (start + limit < n) {
        const qsizetype last = start + limit;
        qsizetype p = last;
        while (p >= known && !breaksRun(unitAt(text, p)))
            --p;
        if (p < known)
            return true;
        known = last + 1;
        start = p + 1;
    }
    return false;
}

// The first line break at or after from, or -1.
qsizetype indexOfBreak(BookChars text, qsizetype from)
{
    if (from >= text.size())
        return -1;
    if (!text.isOneByte())
        return text.utf16().indexOf(LineBreakChar, from);
    // A CR is its own byte in every one-byte form.
    const char *data = text.bytes().data();
    const void *br = std::memchr(data + from, 13, size_t(text.size() - from));
    return br ? static_cast<const char *>(br) - data : -1;
}

} // namespace

bool hasUnbreakableRun(BookChars text, qsizetype limit)
{
    return text.visit([&](auto t) { return hasUnbreakableRunIn(t, limit); });
}

int find(BookChars text, const QString &what, int start, int length)
{
    const qsizetype span = length < 0 ? -qsizetype(length) : qsizetype(length);
    if (start < 0)
        start = 0;
    if (what.isEmpty() || start >= text.size())
        return -1;
    const qsizetype rangeEnd = qMin<qsizetype>(text.size(), qsizetype(start) + span);
    if (text.isOneByte()) {
        // Qt's own search would widen the whole text first. Without surrogates in the text,
        // TextSearch's folding is that of QString::indexOf; searching only the range from its
        // start, it meets no match that does not fit and has nothing to wrap round to.
        const BookChars range =
            text.visit([&](auto t) { return BookChars(t.sliced(start, rangeEnd - start)); });
        const TextSearch::Match m = TextSearch::find(range, what, 0, TextSearch::Direction::Forward);
        return m.isValid() ? int(start + m.position) : -1;
    }
    const qsizetype p = text.utf16().indexOf(what, start, Qt::CaseInsensitive);
    if (p < 0 || p + what.size() > rangeEnd)
        return -1;
    return int(p);
}

namespace {
// Where the legal header's marker is, as the cut looks for it; -1 when it is not there.
int headerMarker(BookChars text)
{
    // The marker is looked for from position 1 and the text's first character survives the cut:
    // stored positions in existing bookmark files depend on this exact arithmetic.
    return find(text, QStringLiteral("*END*"), 1, int(text.size()) - 1);
}
} // namespace

bool cutHeader(TextStore &store)
{
    const BookChars text = store.chars();
    const int a = headerMarker(text);
    // A "*END*" that comes only after today's START line closes the old small print that such files
    // carry after the book, not a header: cutting through it would leave nothing of the book.
    const EtextMarkers::Body body = EtextMarkers::body(text, a < 0 ? text.size() : a);
    if (body.found()) {
        if (body.end >= 0)
            store.truncate(body.end);
        store.removeFront(body.start);
        return true;
    }
    if (a < 0)
        return false;
    // What the rule leaves is always an end of the text: the first character it keeps back (position
    // 0) is in the first line it then removes. So the cut is one prefix, found without copying.
    // After the first character the text goes on at a + 1; the first line ends with that
    // character when it is a break, else at the first break from a + 1 on.
    qsizetype next = a + 1;
    if (text.at(0) != LineBreakChar) {
        const qsizetype br = indexOfBreak(text, next);
        next = br < 0 ? text.size() : br + 1;
    }
    const qsizetype br = indexOfBreak(text, next);
    store.removeFront(br < 0 ? text.size() : br + 1);
    return true;
}

QString bookmarkFileName(const QString &bookPath)
{
    qsizetype i = bookPath.size() - 1;
    while (i >= 0) {
        const QChar c = bookPath.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            break;
        --i;
    }
    if (i >= 0 && bookPath.at(i) == QLatin1Char('.'))
        return bookPath.left(i) + QStringLiteral(".bmk");
    return bookPath + QStringLiteral(".bmk");
}

} // namespace BookText
