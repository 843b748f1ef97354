// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of a book's text rules on arbitrary file bytes: decoding straight into the store
// must give the same characters, encoding and line index as decoding to a string; the header cut
// and the long-run check must agree on both forms; the chapter scan must find exactly the headings
// a plain walk over the text finds, on both forms.
#include "book/BookText.h"
#include "book/TextStore.h"
#include "contents/ChapterScan.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/BookTextReference.h"

#include <cstdint>

namespace {

void checkLines(const TextStore &store, const QString &text)
{
    qsizetype line = 0;
    FUZZ_CHECK(store.lineStart(0) == 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A line's break is on that line.
        FUZZ_CHECK(store.lineAt(i) == line);
        if (text.at(i) == BookText::LineBreakChar) {
            FUZZ_CHECK(store.lineEnd(line) == i);
            ++line;
            FUZZ_CHECK(line < store.lineCount() && store.lineStart(line) == i + 1);
        }
    }
    FUZZ_CHECK(store.lineCount() == line + 1);
    FUZZ_CHECK(store.lineEnd(line) == text.size());
}

// The chapter rule written the slow, obvious way: from position 1, a case-blind "chapter" that is
// exactly "CHAPTER" or "Chapter" is a heading and the walk goes on two further; else one further.
QVector<qint32> headingsByWalk(const QString &text)
{
    QVector<qint32> found;
    const QString word = QStringLiteral("CHAPTER");
    qsizetype i = 1;
    while (i + word.size() <= text.size()) {
        const QStringView candidate = QStringView(text).mid(i, word.size());
        if (candidate.compare(word, Qt::CaseInsensitive) == 0) {
            if (candidate == word || candidate == QLatin1String("Chapter")) {
                found.append(qint32(i));
                i += 2;
                continue;
            }
        }
        ++i;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TextEncoding::Encoding asString{};
    TextEncoding::Encoding asStore{};
    const QString text = BookText::decode(bytes, &asString);
    TextStore store = BookText::decodeStore(bytes, &asStore);
    FUZZ_CHECK(asString == asStore);
    FUZZ_CHECK(store.chars().toString() == text);
    FUZZ_CHECK(!text.contains(QChar(0)) && !text.contains(QChar(10)));
    checkLines(store, text);

    FUZZ_CHECK(BookText::hasUnbreakableRun(store.chars(), 40) == BookText::hasUnbreakableRun(text, 40));
    const QVector<qint32> headings = ChapterScan::headings(store.chars());
    FUZZ_CHECK(headings == ChapterScan::headings(text));
    FUZZ_CHECK(headings == headingsByWalk(text));

    QString cutText = text;
    const bool cut = BookTextReference::cutHeader(cutText);
    FUZZ_CHECK(BookText::cutHeader(store) == cut);
    FUZZ_CHECK(store.chars().toString() == cutText);
    checkLines(store, cutText);
    return 0;
}
