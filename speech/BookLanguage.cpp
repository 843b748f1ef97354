// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/BookLanguage.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace BookLanguage {

namespace {

// The code returned whenever the language cannot be told: too few letters, no script holding most
// of them, or no clear winner among the Latin-script languages.
const QString English = QStringLiteral("en");

// One row of the Latin-script table: code is what guess returns and title what title returns, both
// read as Latin-1; the word list is read as UTF-8 and split on single spaces.
struct Language {
    const char *code;
    const char *title;
    // The most frequent short words, those shared with another language of the list left out.
    const char *words;
};

// The Latin-script languages told apart by their words.
const std::array<Language, 11> &latinLanguages()
{
    // Each language's place in this array is its index in wordLanguages and in Tally::wordHits, so
    // the count of 11 must match wordHits. On a tie latinLanguage keeps the lowest index, which
    // makes English the tie-winner.
    static const std::array<Language, 11> languages = {{
        {"en", "English",
         "the and of to that was his with had which but for not you her she have from they this were said "
         "what would when there been"},
        {"de", "German",
         "der die und das nicht ist ich sie ein eine mit dem den sich auf für von zu auch wie aber noch nur "
         "war wird bei"},
        {"fr", "French",
         "le la les et des est une que qui dans pas pour il elle du au sur avec ce mais ne se son sa vous "
         "nous plus"},
        {"es", "Spanish",
         "el los las que y en del por con una para se no lo su al como pero más sus le ya fue muy"},
        {"it", "Italian",
         "il che di non per una è del della sono gli lo le si ma come anche più nel alla questo ha"},
        {"nl", "Dutch", "het een en van dat niet ik zijn op te met die voor er maar ook als bij naar om dan"},
        {"pl", "Polish", "i w na nie się z że do to jest jak ale po co tak za od już go jego przez"},
        {"cs", "Czech", "se na že je v to s do ale jak by ze bylo jsem jsou byl tak jeho když aby"},
        {"fi", "Finnish", "ja on ei se hän oli että mutta kun niin ovat olla minä sen joka myös"},
        {"pt", "Portuguese", "o os as que e de do da não em um uma para com por se mais como ao dos das"},
        {"sv", "Swedish", "och att det som en är på för med inte jag han av till den var hade men"},
    }};
    return languages;
}

// Each word to the language it belongs to alone.
const QHash<QString, int> &wordLanguages()
{
    // Built once, on first use. A word listed by two languages, such as "que" (French, Spanish and
    // Portuguese), is dropped, so that a hit always points to one language alone.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> byWord;
        QHash<QString, int> shared;
        const auto &languages = latinLanguages();
        for (int i = 0; i < int(languages.size()); ++i) {
            for (const QString &w : QString::fromUtf8(languages[size_t(i)].words).split(QLatin1Char(' '))) {
                // A word repeated within one language's own list is not a clash; only a word
                // already held by another index is marked shared.
                if (byWord.contains(w) && byWord.value(w) != i)
                    shared.insert(w, 1);
                byWord.insert(w, i);
            }
        }
        // Removal waits until every list is read: a word removed at once would come back when a
        // third language lists it.
        for (auto it = shared.cbegin(); it != shared.cend(); ++it)
            byWord.remove(it.key());
        return byWord;
    }();
    return table;
}

// Counts summed over every sampled stretch: letters per script, the Cyrillic marker letters, the
// Latin words read, and how many of those words hit each language.
struct Tally {
    qsizetype latin = 0, cyrillic = 0, greek = 0, han = 0, kana = 0, hangul = 0, arabic = 0, hebrew = 0;
    // Letters that only some of the Cyrillic languages use.
    qsizetype ukrainian = 0, serbian = 0, belarusian = 0, russian = 0, hardSign = 0;
    qsizetype words = 0;
    std::array<qsizetype, 11> wordHits{};

    // Letters outside every range in countLetter are counted nowhere, so they do not weigh against
    // a script's majority in guess.
    qsizetype letters() const { return latin + cyrillic + greek + han + kana + hangul + arabic + hebrew; }
};

// The script tests exclude one another, so each code point adds to at most one script count. A
// Cyrillic letter is lowered before the marker tests, so a capital І counts as і.
void countLetter(Tally &t, char32_t c)
{
    // The Latin letters with their accents, including those Vietnamese and Welsh add further on.
    if (c < 0x250 || (c >= 0x1e00 && c < 0x1f00)) {
        ++t.latin;
    } else if (c >= 0x370 && c < 0x400) {
        ++t.greek;
    } else if (c >= 0x400 && c < 0x530) {
        ++t.cyrillic;
        const char32_t lower = QChar::toLower(c);
        if (lower == U'і' || lower == U'ї' || lower == U'є' || lower == U'ґ')
            ++t.ukrainian;
        else if (lower == U'ђ' || lower == U'ј' || lower == U'љ' || lower == U'њ' || lower == U'ћ' ||
                 lower == U'џ')
            ++t.serbian;
        else if (lower == U'ў')
            ++t.belarusian;
        else if (lower == U'ы' || lower == U'э')
            ++t.russian;
        else if (lower == U'ъ')
            ++t.hardSign;
    } else if (c >= 0x590 && c < 0x600) {
        ++t.hebrew;
    } else if (c >= 0x600 && c < 0x700) {
        ++t.arabic;
    } else if (c >= 0x3040 && c < 0x3100) {
        ++t.kana;
    } else if ((c >= 0x4e00 && c < 0xa000) || (c >= 0x3400 && c < 0x4dc0)) {
        ++t.han;
    } else if ((c >= 0xac00 && c < 0xd7b0) || (c >= 0x1100 && c < 0x1200)) {
        ++t.hangul;
    }
}

// Reads text from index from up to, not including, to. Each letter goes to countLetter; a run of
// Latin letters, lowered, makes a word that is looked up when a non-letter ends it. For "The cat."
// words becomes 2, and only "the" is an English hit.
void countStretch(Tally &t, BookChars text, qsizetype from, qsizetype to)
{
    const QHash<QString, int> &words = wordLanguages();
    QString word;
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        ++t.words;
        const auto it = words.constFind(word);
        if (it != words.cend())
            ++t.wordHits[size_t(it.value())];
        word.clear();
    };
    for (qsizetype i = from; i < to; ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair is joined only when both halves lie inside the stretch; a lone half is
        // not a letter, so it ends the word.
        if (QChar::isHighSurrogate(c) && i + 1 < to && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        // Kana and Han count as letters though Qt calls some of them other letters or marks.
        if (!QChar::isLetter(c) && !(c >= 0x3040 && c < 0xa000)) {
            endWord();
            continue;
        }
        countLetter(t, c);
        // Only Latin letters join the word, since the word table holds Latin-script words alone.
        if (c < 0x250 || (c >= 0x1e00 && c < 0x1f00))
            word.append(QChar(QChar::toLower(c)));
    }
    // Counts the word still open at the stretch's end, so a stretch that ends mid-word adds the
    // fragment as a word.
    endWord();
}

// share(n) holds when n is at least one two-hundredth of the Cyrillic letters: with 10,000 of
// them, 50 of і, ї, є or ґ give "uk". Checks run in order, so Ukrainian beats Serbian when both
// pass. Bulgarian needs ы and э under one in 500 and ъ at one in 100 or more: 19 and 100 in 10,000
// give "bg".
QString cyrillicLanguage(const Tally &t)
{
    // A few of a language's own letters in every hundred decide; Russian has none of these.
    const auto share = [&t](qsizetype n) { return n * 200 >= t.cyrillic; };
    if (share(t.ukrainian))
        return QStringLiteral("uk");
    if (share(t.serbian))
        return QStringLiteral("sr");
    if (share(t.belarusian))
        return QStringLiteral("be");
    if (t.russian * 500 < t.cyrillic && t.hardSign * 100 >= t.cyrillic)
        return QStringLiteral("bg");
    return QStringLiteral("ru");
}

// best is the index with the most hits, the first one on a tie, since only a strictly larger count
// replaces it; runnerUp is the highest count among all the others.
QString latinLanguage(const Tally &t)
{
    size_t best = 0;
    for (size_t i = 1; i < t.wordHits.size(); ++i) {
        if (t.wordHits[i] > t.wordHits[best])
            best = i;
    }
    qsizetype runnerUp = 0;
    for (size_t i = 0; i < t.wordHits.size(); ++i) {
        if (i != best)
            runnerUp = qMax(runnerUp, t.wordHits[i]);
    }
    const qsizetype hits = t.wordHits[best];
    // Clear only when its words are frequent, as a language's most common words are, and well
    // ahead of any other language's.
    if (hits < 5 || 2 * hits < 3 * runnerUp || hits * 20 < t.words)
        return English;
    return QString::fromLatin1(latinLanguages()[best].code);
}

} // namespace

// Scripts are tried in a fixed order; the Latin word table is consulted only when Latin letters
// hold the majority.
QString guess(BookChars text)
{
    Tally t;
    const qsizetype n = text.size();
    if (n <= SampleChars) {
        countStretch(t, text, 0, n);
    } else {
        // Four stretches from the start to the end, so that a foreword in another language does not
        // decide alone.
        constexpr int stretches = 4;
        // 65,536 / 4 gives 16,384 characters a stretch.
        const qsizetype length = SampleChars / stretches;
        for (int k = 0; k < stretches; ++k) {
            // The first stretch starts at 0 and the last ends exactly at n. For n = 100,000 the
            // starts are 0, 27,872, 55,744 and 83,616; since n exceeds four lengths, the stretches
            // never overlap.
            const qsizetype from = (n - length) * k / (stretches - 1);
            countStretch(t, text, from, from + length);
        }
    }
    const qsizetype letters = t.letters();
    // Fewer than 20 counted letters, empty text included, is too little to tell.
    if (letters < 20)
        return English;
    // Strictly more than half of the counted letters: 100 letters need 51.
    const auto most = [letters](qsizetype count) { return count * 2 > letters; };
    // Japanese writes Han characters among its kana; Chinese has no kana.
    if (t.kana * 20 > letters && most(t.kana + t.han))
        return QStringLiteral("ja");
    if (most(t.hangul))
        return QStringLiteral("ko");
    if (most(t.han))
        return QStringLiteral("cmn");
    if (most(t.cyrillic))
        return cyrillicLanguage(t);
    if (most(t.greek))
        return QStringLiteral("el");
    if (most(t.arabic))
        return QStringLiteral("ar");
    if (most(t.hebrew))
        return QStringLiteral("he");
    if (most(t.latin))
        return latinLanguage(t);
    return English;
}

// The non-Latin codes are looked up first, then the Latin table; "en" is found there as English,
// and an unknown code comes back unchanged.
QString title(const QString &code)
{
    static const QHash<QString, QString> others = {{QStringLiteral("ru"), QStringLiteral("Russian")},
                                                   {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
                                                   {QStringLiteral("sr"), QStringLiteral("Serbian")},
                                                   {QStringLiteral("be"), QStringLiteral("Belarusian")},
                                                   {QStringLiteral("bg"), QStringLiteral("Bulgarian")},
                                                   {QStringLiteral("el"), QStringLiteral("Greek")},
                                                   {QStringLiteral("ja"), QStringLiteral("Japanese")},
                                                   {QStringLiteral("ko"), QStringLiteral("Korean")},
                                                   {QStringLiteral("cmn"), QStringLiteral("Chinese")},
                                                   {QStringLiteral("ar"), QStringLiteral("Arabic")},
                                                   {QStringLiteral("he"), QStringLiteral("Hebrew")}};
    if (others.contains(code))
        return others.value(code);
    for (const Language &language : latinLanguages()) {
        if (code == QLatin1String(language.code))
            return QString::fromLatin1(language.title);
    }
    return code;
}

} // namespace BookLanguage
