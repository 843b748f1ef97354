// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the bookmark file format: whatever a file's bytes are, reading them never
// fails other than by a fault, and the entries read, written back and read again are the same
// entries, in both encodings, so saving a tree read from any file loses nothing of what was shown.
// A tree made from the input is written and read back too: what is read is what was written.
#include "contents/BookmarkFormat.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>

namespace {

// A tree's entries taken from the input: each entry is a shape byte, a position byte and a caption
// of the bytes that follow. The shape's low bits step the level as a tree allows: back to the top,
// one deeper, the same, or one up; the first entry is always at the top.
QVector<BookmarkFormat::Entry> entriesFrom(QByteArrayView bytes)
{
    QVector<BookmarkFormat::Entry> entries;
    int level = 0;
    for (qsizetype i = 0; i + 2 <= bytes.size();) {
        const uint8_t shape = uint8_t(bytes[i]);
        const qsizetype captionLength = qMin<qsizetype>(shape >> 2, bytes.size() - i - 2);
        if (!entries.isEmpty()) {
            const int steps[] = {-level, 1, 0, level > 0 ? -1 : 0};
            level += steps[shape & 0x3];
        }
        BookmarkFormat::Entry e;
        e.level = level;
        e.position = qint32(int8_t(bytes[i + 1])) * 977;
        e.caption = QString::fromUtf8(bytes.sliced(i + 2, captionLength));
        entries.append(e);
        i += 2 + captionLength;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto encoding : {TextEncoding::Encoding::Utf8, TextEncoding::Encoding::Windows1252}) {
        const BookmarkFormat::ReadResult read = BookmarkFormat::read(bytes, encoding);
        const QByteArray written = BookmarkFormat::write(read.entries, encoding);
        const BookmarkFormat::ReadResult again = BookmarkFormat::read(written, encoding);
        FUZZ_CHECK(again.fault.kind == BookmarkFormat::Fault::None);
        FUZZ_CHECK(again.entries == read.entries);

        // A tree of our own, through the writer: the second write is the first, byte for byte.
        const QByteArray first = BookmarkFormat::write(entriesFrom(bytes), encoding);
        const BookmarkFormat::ReadResult back = BookmarkFormat::read(first, encoding);
        FUZZ_CHECK(back.fault.kind == BookmarkFormat::Fault::None);
        FUZZ_CHECK(back.entries.size() == entriesFrom(bytes).size());
        FUZZ_CHECK(BookmarkFormat::write(back.entries, encoding) == first);
    }
    return 0;
}
