// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness of the settings file's text rules: in any file, setting a key makes that key
// read back exactly what was written, and no other key of any section reads anything else than it
// did before, whatever the key, the value and the file hold (line breaks, "=", "[", blanks, byte
// order marks, lone CRs, bytes that are not UTF-8). That is what keeps every book's reading place
// its own.
#include "common/IniText.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

namespace {

QString textFrom(FuzzedDataProvider &input)
{
    return QString::fromStdString(input.ConsumeRandomLengthString(64));
}

// Sections are the program's own names, one of them spelt in another case as a hand may write it.
QString sectionFrom(FuzzedDataProvider &input)
{
    static const char *const sections[] = {"Main", "main", "View", "Voice", "Recent Books"};
    return QString::fromLatin1(sections[input.ConsumeIntegralInRange<int>(0, 4)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto match = input.ConsumeBool() ? IniText::KeyMatch::Exact : IniText::KeyMatch::AnyCase;
    const QString section = sectionFrom(input);
    const QString key = textFrom(input);
    const QString value = textFrom(input);
    const QString otherSection = sectionFrom(input);
    const QString otherKey = textFrom(input);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray file(rest.data(), qsizetype(rest.size()));

    const QByteArray written = IniText::withValue(file, section, key, value, match);
    if (!key.trimmed().isEmpty()) {
        const std::optional<QString> readBack = IniText::value(written, section, key, match);
        if (readBack != value) {
            std::fprintf(stderr, "section %s key %s value %s file %s written %s read %s\n",
                         section.toUtf8().toPercentEncoding().constData(),
                         key.toUtf8().toPercentEncoding().constData(),
                         value.toUtf8().toPercentEncoding().constData(), file.toPercentEncoding().constData(),
                         written.toPercentEncoding().constData(),
                         readBack ? readBack->toUtf8().toPercentEncoding().constData() : "(none)");
        }
        FUZZ_CHECK(readBack == value);
    } else
        FUZZ_CHECK(written == file);

    const bool sameSection = otherSection.compare(section, Qt::CaseInsensitive) == 0;
    const bool sameKey =
        match == IniText::KeyMatch::Exact ? otherKey == key : otherKey.compare(key, Qt::CaseInsensitive) == 0;
    if (!(sameSection && sameKey)) {
        for (const auto otherMatch : {IniText::KeyMatch::Exact, IniText::KeyMatch::AnyCase}) {
            // A key of the other kind that differs only in case may be the one just written.
            if (sameSection && otherMatch != match && otherKey.compare(key, Qt::CaseInsensitive) == 0)
                continue;
            FUZZ_CHECK(IniText::value(written, otherSection, otherKey, otherMatch) ==
                       IniText::value(file, otherSection, otherKey, otherMatch));
        }
    }
    return 0;
}
