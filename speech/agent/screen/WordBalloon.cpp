// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/screen/WordBalloon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// Pixel defaults used when the style gives no line count or width; padding separates the text from
// the body's edge on every side.
constexpr int defaultTextWidth = 260;
constexpr int defaultLines = 4;
// Upper bound for a width derived from the style's characters per line; setStyle also keeps it at
// 80 pixels or more.
constexpr int maxTextWidth = 640;
constexpr int padding = 10;
constexpr int radius = 12;
constexpr qreal tailHalfWidth = 9;
const QColor paper(255, 253, 240);
const QColor ink(40, 40, 48);
const QColor marker(255, 214, 102);

// Scales the application font by 1.1, for example 10 points to 11; a font sized in pixels reports
// no point size and gets 11 points instead.
QFont balloonFont()
{
    QFont f = QGuiApplication::font();
    f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 1.1 : 11);
    return f;
}
} // namespace

WordBalloon::WordBalloon()
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Together with WindowDoesNotAcceptFocus this keeps the focus in the window the user was in
    // when the balloon appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("WordBalloon"));
    setFont(balloonFont());
    // The default style fills in the colours, line count and width and runs the first layout, so
    // the body size and placement are set before any text arrives.
    setStyle(BalloonStyle());
}

void WordBalloon::setStyle(const BalloonStyle &style)
{
    m_style = style;
    m_paper = style.background.isValid() ? style.background : paper;
    m_ink = style.foreground.isValid() ? style.foreground : ink;
    // A border the style leaves out follows the ink colour, whichever colour that turned out to
    // be.
    m_border = style.border.isValid() ? style.border : m_ink;
    QFont f = balloonFont();
    if (!style.fontFamily.isEmpty())
        f.setFamily(style.fontFamily);
    if (style.fontPixelSize > 0)
        f.setPixelSize(style.fontPixelSize);
    // Weight and italic are applied only when the style names a family or a pixel size; the weight
    // is clamped to 100 through 900.
    if (!style.fontFamily.isEmpty() || style.fontPixelSize > 0) {
        f.setWeight(QFont::Weight(qBound(100, style.fontWeight, 900)));
        f.setItalic(style.italic);
    }
    setFont(f);
    // Width example: 40 characters per line at an average width of 7 gives 280 pixels; 200
    // characters would give 1400, capped at 640.
    m_maxLines = style.lines > 0 ? style.lines : defaultLines;
    // The width the character asks for, in characters of average width.
    m_textWidth = style.charsPerLine > 0
                      ? qBound(80, style.charsPerLine * QFontMetrics(f).averageCharWidth(), maxTextWidth)
                      : defaultTextWidth;
    // A new style can change the width and line count, so paging starts again from the first word.
    m_pageStart = 0;
    relayout();
}

void WordBalloon::setText(const QString &text)
{
    m_text = text;
    m_words.clear();
    // Words are runs of non-space characters kept as start and end offsets, so "  Hi there" gives
    // {2,4} and {5,10}; empty or all-space text gives no words.
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        const int start = i;
        while (i < n && !text.at(i).isSpace())
            ++i;
        if (i > start)
            m_words.append({start, i});
    }
    m_current = -1;
    m_pageStart = 0;
    relayout();
}

void WordBalloon::setWord(int start, int length)
{
    Q_UNUSED(length);
    // The word that holds start, or the last one before it: the engine may count a word from
    // punctuation in front of it.
    int current = -1;
    if (start >= 0) {
        // upper_bound finds the first word starting after start, and the one before it is the
        // result: with {2,4},{5,10}, start 4 gives word 0, and start 0 gives -1.
        const auto after = std::upper_bound(m_words.cbegin(), m_words.cend(), start,
                                            [](int s, const Word &w) { return s < w.start; });
        current = int(after - m_words.cbegin()) - 1;
    }
    if (current == m_current)
        return;
    m_current = current;
    // The page holds words from m_pageStart up to the last line's endWord; with no lines it is
    // empty, so any marked word turns it.
    const int pageEnd = m_lines.isEmpty() ? m_pageStart : m_lines.constLast().endWord;
    if (m_current >= 0 && (m_current < m_pageStart || m_current >= pageEnd)) {
        // The new page starts at the marked word itself, which also works when the word lies
        // before the current page.
        m_pageStart = m_current;
        relayout();
    }
    update();
}

QString WordBalloon::shownText() const
{
    QStringList lines;
    for (const Line &line : m_lines) {
        if (line.endWord > line.firstWord)
            lines << m_text.mid(m_words.at(line.firstWord).start,
                                m_words.at(line.endWord - 1).end - m_words.at(line.firstWord).start);
    }
    return lines.join(QLatin1Char('\n'));
}

QVector<WordBalloon::Line> WordBalloon::layoutPage(int firstWord) const
{
    const QFontMetrics metrics(font());
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    QVector<Line> lines;
    int i = firstWord;
    // Fills lines greedily; each line always takes its first word, so every pass makes progress
    // even when a single word is wider than the line.
    while (i < m_words.size() && lines.size() < m_maxLines) {
        Line line{i, i};
        int width = 0;
        while (i < m_words.size()) {
            const Word &w = m_words.at(i);
            const int advance = metrics.horizontalAdvance(m_text.mid(w.start, w.end - w.start));
            // For example, with width 200, a space of 4 and an advance of 70, needed is 274;
            // against a width of 260 the word moves to the next line.
            const int needed = line.endWord == line.firstWord ? advance : width + space + advance;
            // A word wider than a line gets a line of its own and is cut off at the edge.
            if (needed > m_textWidth && line.endWord > line.firstWord)
                break;
            width = needed;
            line.endWord = ++i;
        }
        lines.append(line);
    }
    return lines;
}

void WordBalloon::relayout()
{
    m_lines = layoutPage(m_pageStart);
    const QFontMetrics metrics(font());
    const int lineCount = qMax(1, int(m_lines.size()));
    // The body is always the full text width, and at least one line tall, so an empty balloon
    // still has a body.
    m_body = QSize(m_textWidth + 2 * padding, lineCount * metrics.lineSpacing() + 2 * padding);
    place();
}

void WordBalloon::pointAt(const QRect &area, const QRect &character, const QRect &visible)
{
    // From here on every relayout re-places the balloon against the same three rectangles.
    m_pointed = true;
    m_area = area;
    m_character = character;
    m_visible = visible;
    place();
}

void WordBalloon::place()
{
    if (m_pointed) {
        m_placement = placeBalloon(m_area, m_character, m_visible, m_body);
    } else {
        // Not yet by a character: the tail points down, as above one.
        m_placement = BalloonPlacement();
        // Until it is pointed, the window is the body plus the tail's length below it and is left
        // where it is.
        m_placement.body = QRect(QPoint(), m_body);
        m_placement.window = m_placement.body.adjusted(0, 0, 0, BalloonPlacement::tailLength);
        m_placement.tailBase = QPoint(BalloonPlacement::tailInset, m_body.height());
        m_placement.tailTip = m_placement.tailBase + QPoint(0, BalloonPlacement::tailLength);
    }
    setFixedSize(m_placement.window.size());
    if (m_pointed)
        move(m_placement.window.topLeft());
    // The mask uses no inset, while the painted outline is pulled in half a pixel so that its
    // 1.5-pixel pen stays inside the mask.
    setMask(QRegion(outline(0).toFillPolygon().toPolygon()));
    update();
}

QPainterPath WordBalloon::outline(qreal inset) const
{
    // The placement is in screen coordinates; subtracting the window's top-left turns it into the
    // widget's own.
    const QPoint origin = m_placement.window.topLeft();
    const QRectF body = QRectF(m_placement.body.translated(-origin)).adjusted(inset, inset, -inset, -inset);
    const QPointF base = m_placement.tailBase - origin;
    const QPointF tip = m_placement.tailTip - origin;
    // Out from the body towards the character, and along the body's edge.
    QPointF out;
    switch (m_placement.side) {
    case BalloonSide::Above:
        out = QPointF(0, 1);
        break;
    case BalloonSide::Below:
        out = QPointF(0, -1);
        break;
    case BalloonSide::Right:
        out = QPointF(-1, 0);
        break;
    case BalloonSide::Left:
        out = QPointF(1, 0);
        break;
    }
    // along is perpendicular to out: for Above, out is (0,1) and along is (1,0), so the tail's
    // base runs horizontally.
    const QPointF along(qAbs(out.y()), qAbs(out.x()));
    // The base starts a pixel inside the body, so that the two join without a seam.
    const QPolygonF tail{base - out - along * tailHalfWidth, base - out + along * tailHalfWidth,
                         tip - out * inset};
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    path.addPolygon(tail);
    path.closeSubpath();
    // Simplifying merges the body and the tail into a single outline, so the pen draws no line
    // where they meet.
    return path.simplified();
}

void WordBalloon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pixels inside the mask but outside the antialiased outline show the border colour.
    p.fillRect(rect(), m_border);
    p.setPen(QPen(m_border, 1.5));
    p.setBrush(m_paper);
    p.drawPath(outline(0.5));

    const QFontMetrics metrics(font());
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    const QRect body = m_placement.body.translated(-m_placement.window.topLeft());
    // The clip lets a text run 2 pixels into the padding, enough for the marker's margin, and cuts
    // off an overlong word at the body's edge.
    p.setClipRect(body.adjusted(padding - 2, padding - 2, -padding + 2, -padding + 2));
    int y = body.y() + padding;
    for (const Line &line : std::as_const(m_lines)) {
        int x = body.x() + padding;
        for (int i = line.firstWord; i < line.endWord; ++i) {
            const Word &w = m_words.at(i);
            const QString word = m_text.mid(w.start, w.end - w.start);
            const int advance = metrics.horizontalAdvance(word);
            if (i == m_current) {
                p.setPen(Qt::NoPen);
                p.setBrush(marker);
                p.drawRoundedRect(QRectF(x - 2, y, advance + 4, metrics.height()), 3, 3);
            }
            p.setPen(m_ink);
            p.drawText(x, y + metrics.ascent(), word);
            // Steps by the same advance plus one space that layoutPage measured, so each word
            // lands where the layout fitted it.
            x += advance + space;
        }
        y += metrics.lineSpacing();
    }
}
