// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/screen/WordBalloon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace {
constexpr int defaultTextWidth = 260;
constexpr int defaultLines = 4;
constexpr int maxTextWidth = 640;
constexpr int padding = 10;
constexpr int tailHeight = 14;
constexpr int radius = 12;
constexpr int gap = 2;
const QColor paper(255, 253, 240);
const QColor ink(40, 40, 48);
const QColor marker(255, 214, 102);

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
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("WordBalloon"));
    setFont(balloonFont());
    setStyle(BalloonStyle());
}

void WordBalloon::setStyle(const BalloonStyle &style)
{
    m_style = style;
    m_paper = style.background.isValid() ? style.background : paper;
    m_ink = style.foreground.isValid() ? style.foreground : ink;
    m_border = style.border.isValid() ? style.border : m_ink;
    QFont f = balloonFont();
    if (!style.fontFamily.isEmpty())
        f.setFamily(style.fontFamily);
    if (style.fontPixelSize > 0)
        f.setPixelSize(style.fontPixelSize);
    if (!style.fontFamily.isEmpty() || style.fontPixelSize > 0) {
        f.setWeight(QFont::Weight(qBound(100, style.fontWeight, 900)));
        f.setItalic(style.italic);
    }
    setFont(f);
    m_maxLines = style.lines > 0 ? style.lines : defaultLines;
    // The width the character asks for, in characters of average width.
    m_textWidth = style.charsPerLine > 0
                      ? qBound(80, style.charsPerLine * QFontMetrics(f).averageCharWidth(), maxTextWidth)
                      : defaultTextWidth;
    m_pageStart = 0;
    relayout();
}

void WordBalloon::setText(const QString &text)
{
    m_text = text;
    m_words.clear();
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
        const auto after = std::upper_bound(m_words.cbegin(), m_words.cend(), start,
                                            [](int s, const Word &w) { return s < w.start; });
        current = int(after - m_words.cbegin()) - 1;
    }
    if (current == m_current)
        return;
    m_current = current;
    const int pageEnd = m_lines.isEmpty() ? m_pageStart : m_lines.constLast().endWord;
    if (m_current >= 0 && (m_current < m_pageStart || m_current >= pageEnd)) {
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
    while (i < m_words.size() && lines.size() < m_maxLines) {
        Line line{i, i};
        int width = 0;
        while (i < m_words.size()) {
            const Word &w = m_words.at(i);
            const int advance = metrics.horizontalAdvance(m_text.mid(w.start, w.end - w.start));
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
    setFixedSize(m_textWidth + 2 * padding, lineCount * metrics.lineSpacing() + 2 * padding + tailHeight);
    updateShape();
    update();
}

void WordBalloon::placeBeside(const QRect &character)
{
    QScreen *screen = QGuiApplication::screenAt(character.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // Above the character with the tail pointing down at its head, or below it when there is no
    // room above; always inside the screen.
    m_tailDown = character.top() - height() - gap >= area.top();
    int y = m_tailDown ? character.top() - height() - gap : character.bottom() + gap;
    int x = character.center().x() - width() / 2;
    x = qBound(area.left(), x, qMax(area.left(), area.right() - width()));
    y = qBound(area.top(), y, qMax(area.top(), area.bottom() - height()));
    m_tailX = qBound(radius + 12, character.center().x() - x, width() - radius - 12);
    move(x, y);
    updateShape();
    update();
}

void WordBalloon::updateShape()
{
    const int bodyTop = m_tailDown ? 0 : tailHeight;
    const QRect body(0, bodyTop, width(), height() - tailHeight);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    QPolygon tail;
    if (m_tailDown)
        tail << QPoint(m_tailX - 9, body.bottom() - 1) << QPoint(m_tailX + 9, body.bottom() - 1)
             << QPoint(m_tailX + 2, height());
    else
        tail << QPoint(m_tailX - 9, body.top() + 1) << QPoint(m_tailX + 9, body.top() + 1)
             << QPoint(m_tailX + 2, 0);
    path.addPolygon(tail);
    setMask(QRegion(path.toFillPolygon().toPolygon()).united(QRegion(tail)));
}

void WordBalloon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int bodyTop = m_tailDown ? 0 : tailHeight;
    const QRectF body(0.5, bodyTop + 0.5, width() - 1.0, height() - tailHeight - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    QPolygonF tail;
    if (m_tailDown)
        tail << QPointF(m_tailX - 9, body.bottom() - 1) << QPointF(m_tailX + 9, body.bottom() - 1)
             << QPointF(m_tailX + 2, height() - 0.5);
    else
        tail << QPointF(m_tailX - 9, body.top() + 1) << QPointF(m_tailX + 9, body.top() + 1)
             << QPointF(m_tailX + 2, 0.5);
    path.addPolygon(tail);
    path = path.simplified();
    p.fillRect(rect(), m_border);
    p.setPen(QPen(m_border, 1.5));
    p.setBrush(m_paper);
    p.drawPath(path);

    const QFontMetrics metrics(font());
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    p.setClipRect(body.toRect().adjusted(padding - 2, padding - 2, -padding + 2, -padding + 2));
    int y = bodyTop + padding;
    for (const Line &line : std::as_const(m_lines)) {
        int x = padding;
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
            x += advance + space;
        }
        y += metrics.lineSpacing();
    }
}
