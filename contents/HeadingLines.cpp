// SPDX-License-Identifier: GPL-3.0-or-later
#include "contents/HeadingLines.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace HeadingLines {

namespace {

constexpr QChar LineBreak = QChar(13);
// A heading that goes on after its number with a capital is a title ("Kapitel 3 Die Reise"); a
// longer line is running text that happens to start with the word.
constexpr qsizetype MaxTitledLine = 80;

// Each in the two forms headings are written in: capitalised and in capitals.
const QStringList &chapterWords()
{
    static const QStringList words = {
        QStringLiteral("ГЛАВА"),    QStringLiteral("Глава"),     QStringLiteral("KAPITEL"),
        QStringLiteral("Kapitel"),  QStringLiteral("CHAPITRE"),  QStringLiteral("Chapitre"),
        QStringLiteral("CAPÍTULO"), QStringLiteral("Capítulo"),  QStringLiteral("CAPITOLO"),
        QStringLiteral("Capitolo"), QStringLiteral("HOOFDSTUK"), QStringLiteral("Hoofdstuk"),
        QStringLiteral("ROZDZIAŁ"), QStringLiteral("Rozdział"),  QStringLiteral("KAPITOLA"),
        QStringLiteral("Kapitola"), QStringLiteral("LUKU"),      QStringLiteral("Luku")};
    return words;
}

const QStringList &partWords()
{
    static const QStringList words = {QStringLiteral("BOOK"),  QStringLiteral("Book"),
                                      QStringLiteral("PART"),  QStringLiteral("Part"),
                                      QStringLiteral("ЧАСТЬ"), QStringLiteral("Часть")};
    return words;
}

// Number words that follow a chapter word, in capitals; a short list per language.
const QSet<QString> &numberWords()
{
    static const QSet<QString> words = [] {
        struct Numbers {
            const char *language;
            const char *words;
        };
        const Numbers lists[] = {
            {"English", "ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN "
                        "FIFTEEN SIXTEEN SEVENTEEN EIGHTEEN NINETEEN TWENTY THIRTY FORTY FIRST SECOND THIRD "
                        "FOURTH FIFTH SIXTH SEVENTH EIGHTH NINTH TENTH ELEVENTH TWELFTH LAST"},
            {"Russian",
             "ПЕРВАЯ ВТОРАЯ ТРЕТЬЯ ЧЕТВЕРТАЯ ЧЕТВЁРТАЯ ПЯТАЯ ШЕСТАЯ СЕДЬМАЯ ВОСЬМАЯ ДЕВЯТАЯ ДЕСЯТАЯ "
             "ОДИННАДЦАТАЯ ДВЕНАДЦАТАЯ ТРИНАДЦАТАЯ ЧЕТЫРНАДЦАТАЯ ПЯТНАДЦАТАЯ ШЕСТНАДЦАТАЯ "
             "СЕМНАДЦАТАЯ ВОСЕМНАДЦАТАЯ ДЕВЯТНАДЦАТАЯ ДВАДЦАТАЯ ДВАДЦАТЬ ТРИДЦАТАЯ ТРИДЦАТЬ СОРОК "
             "ПОСЛЕДНЯЯ"},
            {"German", "EINS ZWEI DREI VIER FÜNF SECHS SIEBEN ACHT NEUN ZEHN ELF ZWÖLF"},
            {"French",
             "UN UNE PREMIER PREMIÈRE DEUX TROIS QUATRE CINQ SIX SEPT HUIT NEUF DIX ONZE DOUZE DERNIER"},
            {"Spanish", "UNO PRIMERO DOS TRES CUATRO CINCO SEIS SIETE OCHO NUEVE DIEZ ONCE DOCE ÚLTIMO"},
            {"Italian", "PRIMO DUE TRE QUATTRO CINQUE SEI SETTE OTTO NOVE DIECI UNDICI DODICI ULTIMO"},
            {"Dutch", "EEN EERSTE TWEE DRIE VIJF ZES ZEVEN NEGEN TIEN TWAALF"},
            {"Polish", "PIERWSZY DRUGI TRZECI CZWARTY PIĄTY SZÓSTY SIÓDMY ÓSMY DZIEWIĄTY DZIESIĄTY"},
            {"Czech", "PRVNÍ DRUHÁ TŘETÍ ČTVRTÁ PÁTÁ ŠESTÁ SEDMÁ OSMÁ DEVÁTÁ DESÁTÁ"},
            {"Finnish", "YKSI KAKSI KOLME NELJÄ VIISI KUUSI SEITSEMÄN KAHDEKSAN YHDEKSÄN KYMMENEN"}};
        QSet<QString> all;
        for (const Numbers &list : lists) {
            for (const QString &w : QString::fromUtf8(list.words).split(QLatin1Char(' ')))
                all.insert(w);
        }
        return all;
    }();
    return words;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.unicode() == 0xa0;
}

bool isRoman(QChar c)
{
    return QStringView(u"IVXLCDM").contains(c);
}

// Reads one heading line [at, end) of text.
class Line
{
public:
    Line(BookChars text, qsizetype start, qsizetype end)
        : m_text(text), m_start(start), m_at(start), m_end(end)
    {
    }

    void skipBlanks()
    {
        while (m_at < m_end && isBlank(m_text.at(m_at)))
            ++m_at;
    }
    qsizetype at() const { return m_at; }
    bool atEnd() const { return m_at >= m_end; }
    QChar current() const { return m_text.at(m_at); }

    // The word of words that stands here, followed by a blank; the reading place moves past it.
    QString word(const QStringList &words)
    {
        const QChar first = current();
        for (const QString &w : words) {
            if (w.at(0) != first || m_end - m_at <= w.size() || !isBlank(m_text.at(m_at + w.size())))
                continue;
            qsizetype i = 1;
            while (i < w.size() && m_text.at(m_at + i) == w.at(i))
                ++i;
            if (i == w.size()) {
                m_at += w.size();
                return w;
            }
        }
        return QString();
    }

    // A number, a roman numeral in capitals or a number word; the reading place moves past it.
    bool number()
    {
        const qsizetype from = m_at;
        while (m_at < m_end && m_text.at(m_at).isDigit())
            ++m_at;
        if (m_at > from)
            return m_at - from <= 4;
        while (m_at < m_end && isRoman(m_text.at(m_at)))
            ++m_at;
        if (m_at > from && (m_at == m_end || !m_text.at(m_at).isLetter()))
            return true;
        m_at = from;
        while (m_at < m_end && m_text.at(m_at).isLetter())
            ++m_at;
        const QString token = m_text.mid(from, m_at - from).toUpper();
        if (token == QLatin1String("THE")) { // "BOOK THE FIRST"
            skipBlanks();
            return !atEnd() && number();
        }
        return numberWords().contains(token);
    }

    // Whether what follows the number leaves the line a heading rather than running text.
    bool endsHeading()
    {
        skipBlanks();
        if (atEnd())
            return true;
        const QChar c = current();
        if (c.isLower() || c.isDigit())
            return false;
        return !c.isLetter() || m_end - m_start <= MaxTitledLine;
    }

private:
    BookChars m_text;
    qsizetype m_start;
    qsizetype m_at;
    qsizetype m_end;
};

// Calls take(start, end) for every logical line of text.
template <typename Take> void forEachLine(BookChars text, Take take)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start <= n) {
        qsizetype br;
        if (text.isOneByte()) {
            // A CR is its own byte in every one-byte form.
            const char *data = text.bytes().data();
            const void *p = start < n ? std::memchr(data + start, 13, size_t(n - start)) : nullptr;
            br = p ? static_cast<const char *>(p) - data : n;
        } else {
            br = text.utf16().indexOf(LineBreak, start);
            if (br < 0)
                br = n;
        }
        take(start, br);
        start = br + 1;
    }
}

// Where the heading of words on line [start, end) has its word; -1 when the line is none.
qint32 headingOn(BookChars text, qsizetype start, qsizetype end, const QStringList &words, QString *word)
{
    Line line(text, start, end);
    line.skipBlanks();
    if (line.atEnd())
        return -1;
    const qsizetype at = line.at();
    const QString w = line.word(words);
    if (w.isEmpty())
        return -1;
    line.skipBlanks();
    if (line.atEnd() || !line.number() || !line.endsHeading())
        return -1;
    if (word)
        *word = w;
    return qint32(at);
}

QVector<qint32> findOf(BookChars text, const QStringList &words)
{
    // Most lines are ruled out by their first letter, before any word is compared.
    QString initials;
    for (const QString &w : words) {
        if (!initials.contains(w.at(0)))
            initials.append(w.at(0));
    }
    QVector<qint32> found;
    forEachLine(text, [&](qsizetype start, qsizetype end) {
        qsizetype p = start;
        while (p < end && isBlank(text.at(p)))
            ++p;
        if (p < end && initials.contains(text.at(p))) {
            const qint32 at = headingOn(text, start, end, words, nullptr);
            if (at >= 0)
                found.append(at);
        }
    });
    return found;
}

} // namespace

QVector<qint32> find(BookChars text)
{
    const QVector<qint32> chapters = findOf(text, chapterWords());
    return chapters.isEmpty() ? findOf(text, partWords()) : chapters;
}

QString wordAt(BookChars text, qint32 position)
{
    if (position < 0 || position >= text.size())
        return QString();
    for (const QStringList *words : {&chapterWords(), &partWords()}) {
        Line line(text, position, text.size());
        const QString w = line.word(*words);
        if (!w.isEmpty())
            return w;
    }
    return QString();
}

QStringList captions(BookChars text, const QVector<qint32> &headings, qsizetype limit)
{
    QStringList out;
    QHash<QString, int> counts; // by the word in capitals, so "Глава" and "ГЛАВА" count together
    for (qsizetype i = 0; i < qMin(limit, headings.size()); ++i) {
        const QString word = wordAt(text, headings.at(i));
        const int n = ++counts[word.toUpper()];
        out.append(QStringLiteral("%1 %2").arg(word).arg(n));
    }
    return out;
}

bool isCaption(QStringView caption)
{
    const qsizetype space = caption.indexOf(QLatin1Char(' '));
    if (space < 1 || space + 1 >= caption.size())
        return false;
    const QStringView number = caption.sliced(space + 1);
    if (!std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const QStringView word = caption.first(space);
    return chapterWords().contains(word) || partWords().contains(word);
}

} // namespace HeadingLines
