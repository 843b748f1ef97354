// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"
#include "common/CodePage.h"

#include <QTest>
#include <algorithm>
#include <memory>

// The rules that read a book must not tell apart the forms a store may hold it in.
namespace EveryForm {

inline bool fitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// The first of a few code pages (Cyrillic, Central European, Greek) that holds every character of
// text; null when none does. Plain ASCII is in every one of them.
inline std::shared_ptr<const CodePage> pageFor(QStringView text)
{
    using TextEncoding::Encoding;
    for (const Encoding e : {Encoding::Windows1251, Encoding::Iso8859_2, Encoding::Windows1253}) {
        std::shared_ptr<const CodePage> page = CodePage::of(e);
        if (page && page->holds(text))
            return page;
    }
    return nullptr;
}

// Calls check with text in every form a store may hold it in: UTF-16, one byte a character when
// every character fits Latin-1, and the bytes of a code page that holds it (pageFor); a failure
// says which form it was in.
template <typename Check> void check(const QString &text, Check check)
{
    check(BookChars(text));
    if (QTest::currentTestFailed()) {
        qInfo("in the UTF-16 form");
        return;
    }
    if (fitsLatin1(text)) {
        const QByteArray latin1 = text.toLatin1();
        check(BookChars(QLatin1StringView(latin1)));
        if (QTest::currentTestFailed()) {
            qInfo("in the one-byte form");
            return;
        }
    }
    if (const std::shared_ptr<const CodePage> page = pageFor(text)) {
        const QByteArray bytes = page->bytesOf(text);
        check(BookChars(CodePageView(bytes.constData(), bytes.size(), page.get())));
        if (QTest::currentTestFailed())
            qInfo("in the one-byte form of the code page of %s",
                  qPrintable(TextEncoding::name(page->encoding())));
    }
}

} // namespace EveryForm
