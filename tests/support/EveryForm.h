// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/BookChars.h"

#include <QTest>
#include <algorithm>

// The rules that read a book must not tell apart the forms a store may hold it in.
namespace EveryForm {

inline bool fitsLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Calls check with text in every form a store may hold it in: UTF-16, and one byte a character
// when every character fits; a failure says which form it was in.
template <typename Check> void check(const QString &text, Check check)
{
    check(BookChars(text));
    if (QTest::currentTestFailed()) {
        qInfo("in the UTF-16 form");
        return;
    }
    if (!fitsLatin1(text))
        return;
    const QByteArray latin1 = text.toLatin1();
    check(BookChars(QLatin1StringView(latin1)));
    if (QTest::currentTestFailed())
        qInfo("in the one-byte form");
}

} // namespace EveryForm
