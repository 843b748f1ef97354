// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/character/CharacterDefinition.h"
#include "speech/agent/screen/BalloonPlacement.h"

#include <QPainterPath>
#include <QWidget>

// The balloon beside the character that shows the text being spoken, a few lines at a time, with
// the word being spoken marked. A long text is shown page by page as the words go past. Like the
// character, it never takes the focus. A character may give it its own colours, font and size.
class WordBalloon : public QWidget
{
    Q_OBJECT

public:
    WordBalloon();

    // Takes the character's colours, font, number of lines and width where the style gives them.
    void setStyle(const BalloonStyle &style);
    const BalloonStyle &style() const { return m_style; }

    void setText(const QString &text);
    // The word being spoken, by its place in the text; a negative start marks none.
    void setWord(int start, int length);
    // Places the balloon by the character, clear of its visible pixels (visible, in the
    // coordinates of its window character) and inside area, the available geometry of the screen
    // it is on; see placeBalloon(). The balloon stays placed by them as its lines grow or shrink.
    void pointAt(const QRect &area, const QRect &character, const QRect &visible);
    const BalloonPlacement &placement() const { return m_placement; }

    QString text() const { return m_text; }
    // The text shown now (the current page).
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Word {
        int start;
        int end;
    };
    struct Line {
        int firstWord;
        int endWord;
    };
    QVector<Line> layoutPage(int firstWord) const;
    void relayout();
    void place();
    // The body with its tail in the balloon's own coordinates, pulled in by inset pixels so that a
    // pen twice as wide stays inside the window's shape.
    QPainterPath outline(qreal inset) const;

    BalloonStyle m_style;
    QColor m_paper;
    QColor m_ink;
    QColor m_border;
    int m_maxLines = 4;
    int m_textWidth = 260;
    QString m_text;
    QVector<Word> m_words;
    int m_current = -1;
    int m_pageStart = 0;
    QVector<Line> m_lines;
    QSize m_body;
    bool m_pointed = false;
    QRect m_area;
    QRect m_character;
    QRect m_visible;
    BalloonPlacement m_placement;
};
