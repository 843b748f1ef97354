// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/EtextMarkers.h"

#include "book/BookText.h"

namespace EtextMarkers {

namespace {

const QString Anchor = QStringLiteral("GUTENBERG");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.unicode() == 0xa0;
}

// Reads the words of a marker line one by one, letter case and the width of the gaps between the
// words ignored.
class LineReader
{
public:
    LineReader(BookChars text, qsizetype start, qsizetype end) : m_text(text), m_at(start), m_end(end) {}

    qsizetype skipBlanks()
    {
        const qsizetype from = m_at;
        while (m_at < m_end && isBlank(m_text.at(m_at)))
            ++m_at;
        return m_at - from;
    }
    qsizetype skipStars()
    {
        const qsizetype from = m_at;
        while (m_at < m_end && m_text.at(m_at) == QLatin1Char('*'))
            ++m_at;
        return m_at - from;
    }
    // The word (capitals, ASCII) at the reading place, not followed by another letter.
    bool word(QLatin1StringView w)
    {
        if (m_end - m_at < w.size())
            return false;
        for (qsizetype i = 0; i < w.size(); ++i) {
            // ASCII letters only: the marker is English, and a letter that merely folds to one of
            // its letters (a long s, a dotless i) is no part of it.
            const char16_t c = m_text.at(m_at + i).unicode();
            const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
            if (upper != char16_t(uchar(w.at(i).toLatin1())))
                return false;
        }
        if (letterAt(m_at + w.size()))
            return false;
        m_at += w.size();
        return true;
    }

private:
    bool letterAt(qsizetype i) const
    {
        if (i >= m_end)
            return false;
        const QChar c = m_text.at(i);
        if (c.isHighSurrogate() && i + 1 < m_end && m_text.at(i + 1).isLowSurrogate())
            return QChar::isLetter(QChar::surrogateToUcs4(c, m_text.at(i + 1)));
        return c.isLetter();
    }

    BookChars m_text;
    qsizetype m_at;
    qsizetype m_end;
};

qsizetype lineStartBefore(BookChars text, qsizetype position, qsizetype floor)
{
    while (position > floor && text.at(position - 1) != BookText::LineBreakChar)
        --position;
    return position;
}

qsizetype lineEndFrom(BookChars text, qsizetype position)
{
    while (position < text.size() && text.at(position) != BookText::LineBreakChar)
        ++position;
    return position;
}

// The last character of the line [start, end) that is not blank, or a space when there is none.
QChar lastShown(BookChars text, qsizetype start, qsizetype end)
{
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return end > start ? text.at(end - 1) : QLatin1Char(' ');
}

// The first marker line whose "GUTENBERG" lies in [from, until); {line start, line end} or {-1, -1}.
// Each line is looked at once, so a text with the word on many lines costs no more than one pass.
std::pair<qsizetype, qsizetype> findMarkerLine(BookChars text, qsizetype from, qsizetype until,
                                               bool startLine)
{
    qsizetype floor = from;
    while (from < until) {
        const int hit = BookText::find(text, Anchor, int(from), int(until - from));
        if (hit < 0)
            break;
        const qsizetype start = lineStartBefore(text, hit, floor);
        const qsizetype end = lineEndFrom(text, hit);
        if (isMarkerLine(text, start, end, startLine))
            return {start, end};
        from = end + 1;
        floor = from;
    }
    return {-1, -1};
}

} // namespace

bool isMarkerLine(BookChars text, qsizetype start, qsizetype end, bool startLine)
{
    LineReader line(text, start, end);
    line.skipBlanks();
    if (line.skipStars() == 0)
        return false;
    line.skipBlanks();
    if (!line.word(startLine ? QLatin1StringView("START") : QLatin1StringView("END")) || !line.skipBlanks())
        return false;
    if (!line.word(QLatin1StringView("OF")) || !line.skipBlanks())
        return false;
    if (!(line.word(QLatin1StringView("THE")) || line.word(QLatin1StringView("THIS"))) || !line.skipBlanks())
        return false;
    if (!line.word(QLatin1StringView("PROJECT")) || !line.skipBlanks())
        return false;
    return line.word(QLatin1StringView("GUTENBERG"));
}

Body body(BookChars text, qsizetype searchEnd)
{
    Body found;
    const auto [startLine, startLineEnd] = findMarkerLine(text, 0, qMin(searchEnd, text.size()), true);
    if (startLine < 0)
        return found;
    found.start = qMin(startLineEnd + 1, text.size());
    // A long title runs on to the next line, which then closes the marker with its stars.
    if (lastShown(text, startLine, startLineEnd) != QLatin1Char('*') && found.start < text.size()) {
        const qsizetype nextEnd = lineEndFrom(text, found.start);
        if (lastShown(text, found.start, nextEnd) == QLatin1Char('*'))
            found.start = qMin(nextEnd + 1, text.size());
    }
    found.end = findMarkerLine(text, found.start, text.size(), false).first;
    return found;
}

} // namespace EtextMarkers
