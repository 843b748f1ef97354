// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <memory>

class QMenu;
class SpeakingCharacter;
struct CharacterFrame;
class WordBalloon;

// The character on the desktop: a frameless, always-on-top tool window shaped to the outline of
// the current picture, as its transparency gives it (a mask, since translucency alone shows black
// without a compositor). It
// never takes the keyboard focus, so the piece being read stays selected in the main window. A
// left drag moves it; a click is passed to the character with the button and the screen position
// (button 1 left, 2 right). With the character's automatic pop-up menu on, a right click offers
// its own menu.
class CharacterWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CharacterWindow(SpeakingCharacter *character);
    ~CharacterWindow() override;

    WordBalloon *balloon() const { return m_balloon.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void showCharacter(bool visible);
    void updateLook();
    void updateBalloon();
    void placeBalloon();
    QRegion maskFor(const CharacterFrame *frame, int mouth);

    QPointer<SpeakingCharacter> m_character;
    std::unique_ptr<WordBalloon> m_balloon;
    QMenu *m_ownMenu = nullptr;
    QCache<quint64, QRegion> m_masks{qsizetype(64) * 1024}; // cost: rectangles
    // The box of the current picture's visible pixels, which the balloon keeps clear of.
    QRect m_visible;
    bool m_placed = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
};
