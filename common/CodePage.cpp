// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/CodePage.h"

#include "common/TextConverter.h"

#include <QChar>

#include <algorithm>
#include <mutex>

namespace {

// Whether a table can be a page: ASCII is itself, nothing else reads as ASCII (the rules that scan
// the bytes for line breaks and ASCII words depend on both), and no byte is half a surrogate pair.
bool usable(const CodePage::Units &units)
{
    // The first 128 bytes must map to themselves, so a byte below 0x80 always reads as that ASCII
    // character.
    for (unsigned b = 0; b < 0x80; ++b) {
        if (units[b] != b)
            return false;
    }
    // Bytes 0x80 to 0xFF must give a unit of at least 0x80 that is no surrogate, so no upper byte
    // reads as ASCII and each unit stands alone.
    return std::all_of(units.begin() + 0x80, units.end(),
                       [](char16_t u) { return u >= 0x80 && !QChar::isSurrogate(u); });
}

bool isIdentity(const CodePage::Units &units)
{
    for (unsigned b = 0; b < 256; ++b) {
        if (units[b] != b)
            return false;
    }
    return true;
}

} // namespace

CodePage::CodePage(TextEncoding::Encoding encoding, const Units &units) : m_encoding(encoding), m_units(units)
{
    for (unsigned b = 0; b < 256; ++b) {
        // A fold that lands beyond the basic plane would need two units, so that byte keeps its
        // own unit.
        const char32_t f = QChar::toCaseFolded(char32_t(units[b]));
        m_folded[b] = QChar::requiresSurrogates(f) ? units[b] : char16_t(f);
    }
    // Only the upper half goes into m_reverse, since byteOf answers units below 0x80 directly.
    for (unsigned b = 0x80; b < 0x100; ++b)
        m_reverse[b - 0x80] = {units[b], uchar(b)};
    // Stable, so that of equal units the first byte comes first.
    std::stable_sort(m_reverse.begin(), m_reverse.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

std::shared_ptr<const CodePage> CodePage::fromUnits(TextEncoding::Encoding encoding, const Units &units)
{
    if (!usable(units) || isIdentity(units))
        return nullptr;
    return std::shared_ptr<const CodePage>(new CodePage(encoding, units));
}

std::shared_ptr<const CodePage> CodePage::of(TextEncoding::Encoding encoding)
{
    using TextEncoding::Encoding;
    if (encoding == Encoding::Windows1252 || !TextEncoding::info(encoding).singleByte)
        return nullptr;
    // These statics are shared by every thread under the mutex; tried keeps a table that gave no
    // page from being built again on each call.
    static std::mutex mutex;
    static std::array<std::shared_ptr<const CodePage>, 64> made;
    static std::array<bool, 64> tried{};
    const auto at = size_t(encoding);
    // The encoding's value indexes the 64-entry arrays, so it must be below 64.
    Q_ASSERT(at < made.size());
    const std::lock_guard<std::mutex> lock(mutex);
    if (!tried[at]) {
        tried[at] = true;
        bool oneUnitEach = false;
        const Units units = TextConverter::byteTable(encoding, &oneUnitEach);
        // A table where some byte gives more than one unit leaves the slot null, as does one
        // fromUnits rejects.
        if (oneUnitEach)
            made[at] = fromUnits(encoding, units);
    }
    return made[at];
}

int CodePage::byteOf(char16_t unit) const
{
    if (unit < 0x80)
        return unit;
    // lower_bound finds the first entry not below unit; after the stable sort, if bytes 0x98 and
    // 0xA0 both give U+FFFD, it returns 0x98.
    const auto it = std::lower_bound(m_reverse.begin(), m_reverse.end(), unit,
                                     [](const auto &entry, char16_t u) { return entry.first < u; });
    return it != m_reverse.end() && it->first == unit ? it->second : -1;
}

bool CodePage::holds(QStringView text) const
{
    return std::all_of(text.begin(), text.end(), [this](QChar c) { return byteOf(c.unicode()) >= 0; });
}

QByteArray CodePage::bytesOf(QStringView text) const
{
    // Each unit becomes exactly one byte, so the result is as long as text.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = char(byteOf(text[i].unicode()));
    return bytes;
}

QString CodePage::toString(const char *bytes, qsizetype n) const
{
    // One unit per byte is written straight into the string's buffer through the table.
    QString text(n, Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(text.data());
    const auto *s = reinterpret_cast<const uchar *>(bytes);
    for (qsizetype i = 0; i < n; ++i)
        d[i] = m_units[s[i]];
    return text;
}
