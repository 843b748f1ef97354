// SPDX-License-Identifier: GPL-3.0-or-later
// The guess at a book's language that picks the voice reading it aloud: scripts of their own, the
// languages of the Latin script by their words, and English whenever it cannot be told.
#include "tests/support/EveryForm.h"

#include "speech/BookLanguage.h"
#include "tests/support/BookTextReference.h"

#include <QDir>
#include <QTest>

namespace {
// Ends in a carriage return, the line break these tests use, so repeated copies stay separate
// lines rather than running words together.
const QString Russian = QStringLiteral(
    "Была тёплая ночь. Он долго шёл по дороге и думал о том, что сказала ему мать. Ветер шумел в "
    "деревьях, и где-то далеко лаяла собака.\r");
// Also ends in a carriage return, so English.repeated(20) gives twenty separate lines before any
// text appended after it.
const QString English = QStringLiteral("It was a warm night. He walked along the road for a long time and "
                                       "thought of what his mother had said to him.\r");
} // namespace

class TestBookLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a text with the exact code guess must return; Chinese is expected as "cmn",
    // not "zh".
    void guess_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::newRow("Russian") << Russian << "ru";
        // Ukrainian and Russian share most Cyrillic letters, so only letters Russian lacks can
        // make this row come out "uk" instead of "ru".
        QTest::newRow("Ukrainian by its own letters")
            << QStringLiteral("Була тепла ніч. Він довго йшов дорогою і думав про те, що сказала йому мати. "
                              "Вітер шумів у деревах, і десь далеко гавкав собака.")
            << "uk";
        // A Cyrillic text must come out "bg" rather than "ru" by its hard signs and its lack of
        // Russian letters.
        QTest::newRow("Bulgarian: hard signs and no Russian letters")
            << QStringLiteral("Беше топла нощ. Той вървя дълго по пътя и мислеше за това, което му каза "
                              "майка му. Вятърът шумеше в дърветата.")
            << "bg";
        QTest::newRow("Greek") << QStringLiteral("Ήταν μια ζεστή νύχτα. Περπατούσε για ώρα στον δρόμο και "
                                                 "σκεφτόταν τι του είχε πει η μητέρα του.")
                               << "el";
        QTest::newRow("Chinese") << QStringLiteral(
                                        "那是一个温暖的夜晚。他在路上走了很久，想着母亲对他说的话。"
                                        "风在树间吹过，远处有一只狗在叫。")
                                 << "cmn";
        // Han characters alone would read as Chinese; the kana mixed in must turn the guess to
        // "ja".
        QTest::newRow("Japanese: kana among the Han characters")
            << QStringLiteral("それは暖かい夜だった。彼は長い間道を歩きながら、母が言ったことを考えていた。")
            << "ja";
        QTest::newRow("Korean") << QStringLiteral(
                                       "따뜻한 밤이었다. 그는 오랫동안 길을 걸으며 어머니가 한 말을 "
                                       "생각했다.")
                                << "ko";
        // Latin-script languages share letters, so this row and the ones after it need texts long
        // enough to hold each language's frequent words.
        QTest::newRow("German by its words")
            << QStringLiteral("Es war eine warme Nacht. Er ging lange auf der Straße und dachte an das, was "
                              "ihm die Mutter gesagt hatte. Der Wind rauschte in den Bäumen, und irgendwo "
                              "bellte ein Hund. Ich weiß nicht, ob er noch da war.")
            << "de";
        QTest::newRow("French by its words")
            << QStringLiteral("C'était une nuit chaude. Il marchait longtemps sur la route et pensait à ce "
                              "que sa mère lui avait dit. Le vent soufflait dans les arbres, et quelque part "
                              "un chien aboyait. Elle ne savait pas pourquoi.")
            << "fr";
        QTest::newRow("Spanish by its words")
            << QStringLiteral(
                   "Era una noche cálida. Él caminó mucho tiempo por el camino y pensaba en lo que "
                   "su madre le había dicho. El viento soplaba en los árboles, y en algún lugar "
                   "ladraba un perro. Ella no sabía por qué.")
            << "es";
        QTest::newRow("Italian by its words")
            << QStringLiteral("Era una notte calda. Camminava a lungo per la strada e pensava a ciò che sua "
                              "madre gli aveva detto. Il vento soffiava tra gli alberi, e da qualche parte "
                              "abbaiava un cane. Lei non sapeva perché.")
            << "it";
        QTest::newRow("Dutch by its words")
            << QStringLiteral(
                   "Het was een warme nacht. Hij liep lang over de weg en dacht aan wat zijn moeder "
                   "had gezegd. De wind ruiste in de bomen, en ergens blafte een hond. Ik weet niet "
                   "waarom. Het huis van zijn vader stond op de heuvel.")
            << "nl";
        QTest::newRow("Polish by its words")
            << QStringLiteral(
                   "To była ciepła noc. Długo szedł drogą i myślał o tym, co powiedziała mu matka. "
                   "Wiatr szumiał w drzewach, a gdzieś daleko szczekał pies. Nie wiedział, dlaczego "
                   "tak jest.")
            << "pl";
        QTest::newRow("Czech by its words")
            << QStringLiteral("Byla teplá noc. Dlouho šel po cestě a myslel na to, co mu řekla matka. Vítr "
                              "šuměl ve stromech a někde daleko štěkal pes. Nevěděl, že by to bylo jinak, "
                              "když jsem tam byl.")
            << "cs";
        QTest::newRow("Finnish by its words")
            << QStringLiteral(
                   "Oli lämmin yö. Hän käveli pitkään tietä ja ajatteli sitä, mitä äiti oli "
                   "sanonut. Tuuli kohisi puissa, ja jossain kaukana koira haukkui. Hän ei tiennyt, "
                   "että se oli totta, mutta niin oli.")
            << "fi";
        QTest::newRow("English") << English << "en";
        // A short Russian phrase between two English copies must not outweigh the English around
        // it.
        QTest::newRow("English with a few Russian words stays English")
            << English + QStringLiteral("He said: «Добрый вечер», and left. ") + English << "en";
        // Twenty English copies come first and a thousand Russian ones follow, so the language
        // that fills most of the book wins, not the one it starts with.
        QTest::newRow("a long Russian book with an English foreword")
            << English.repeated(20) + Russian.repeated(1000) << "ru";
        // Spanish words, but too few to decide on, so the fallback "en" is expected.
        QTest::newRow("a text too short to tell is English") << QStringLiteral("Hola, amigo.") << "en";
        // Latin letters alone do not name a language; without any of the frequent words the guess
        // falls back to English.
        QTest::newRow("Latin letters without frequent words are English")
            << QStringLiteral("Xyzzy plugh frobozz quux garply waldo fred thud grault corge.") << "en";
        // Ten copies give length but no letters at all, which must also fall back to "en".
        QTest::newRow("digits and punctuation only")
            << QStringLiteral("1234 5678 -- !!! ...").repeated(10) << "en";
        // A null QString must still give "en" rather than fail.
        QTest::newRow("empty") << QString() << "en";
    }
    void guess()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        // EveryForm::check hands the text to the lambda as BookChars, so every form it builds must
        // give the same language; a failing QCOMPARE returns from the lambda and QTest records the
        // failure.
        EveryForm::check(text, [&](BookChars chars) { QCOMPARE(BookLanguage::guess(chars), language); });
    }

    // The old e-texts are English, whatever their headers and footnotes hold.
    void realBooksAreEnglish()
    {
        // Skipped when the variable is unset or names no directory, so the test passes without the
        // shared books.
        const QString dir = qEnvironmentVariable("LEXORA_BOOKS");
        if (dir.isEmpty() || !QDir(dir).exists())
            QSKIP("the shared books are not here");
        // Only .txt files directly in that directory are read; subdirectories are not searched.
        const QStringList books = QDir(dir).entryList({QStringLiteral("*.txt")}, QDir::Files);
        // A directory that exists but holds no .txt files fails instead of passing with nothing
        // checked.
        QVERIFY(!books.isEmpty());
        for (const QString &b : books) {
            QString text = BookTextReference::readFile(QDir(dir).filePath(b));
            // The header is cut before guessing; the footnotes stay in, and the book must still
            // come out English.
            BookTextReference::cutHeader(text);
            // The file name is the failure message, so a failing run names the book that was
            // misjudged.
            QVERIFY2(BookLanguage::guess(text) == QLatin1String("en"), qPrintable(b));
        }
    }
};

// The guiless main needs no display, as nothing here draws.
QTEST_GUILESS_MAIN(TestBookLanguage)
#include "tst_booklanguage.moc"
