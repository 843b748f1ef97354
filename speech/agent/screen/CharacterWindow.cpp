// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/screen/CharacterWindow.h"

#include "speech/agent/character/SpeakingCharacter.h"
#include "speech/agent/screen/WordBalloon.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
// The gap in pixels between the window and the right and bottom edges of the screen area at its
// first appearance.
constexpr int screenMargin = 24;

// Packs the modifiers into flags: Shift is 1, Control 2 and Alt 4, so Shift+Alt gives 5.
short shiftState(Qt::KeyboardModifiers modifiers)
{
    short shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}
} // namespace

// A frameless, stay-on-top tool window that takes no focus, so it floats over other windows
// without receiving keyboard input.
CharacterWindow::CharacterWindow(SpeakingCharacter *character)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_character(character), m_balloon(std::make_unique<WordBalloon>())
{
    // Showing the window does not activate it, so the active window stays active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(character->definition().name);
    setObjectName(QStringLiteral("CharacterWindow"));
    // The fixed size matches the definition, since the masks and the painting draw the picture at
    // 0,0.
    setFixedSize(character->definition().size);

    m_balloon->setStyle(character->definition().balloon);

    // The menu is a child of the window, so it is deleted along with it.
    m_ownMenu = new QMenu(this);
    m_ownMenu->addAction(tr("&Hide"), this, [this] {
        if (m_character)
            m_character->hideByUser();
    });

    connect(character, &SpeakingCharacter::lookChanged, this, &CharacterWindow::updateLook);
    connect(character, &SpeakingCharacter::visibilityChanged, this, &CharacterWindow::showCharacter);
    connect(character, &SpeakingCharacter::balloonChanged, this, &CharacterWindow::updateBalloon);
    // Sets the mask for the current frame before the window is first shown.
    updateLook();
}

CharacterWindow::~CharacterWindow() = default;

void CharacterWindow::showCharacter(bool visible)
{
    if (!visible) {
        m_balloon->hide();
        hide();
        return;
    }
    // The position is set only on the first show; later shows keep wherever the user dragged the
    // window.
    if (!m_placed) {
        // First appearance: the lower right corner of the screen, clear of the main window's text.
        QScreen *screen = QGuiApplication::primaryScreen();
        // With no primary screen, an 800 by 600 area is assumed.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        move(area.right() - width() - screenMargin, area.bottom() - height() - screenMargin);
        m_placed = true;
    }
    // The mask is set before show(); the balloon comes after it, because updateBalloon() hides the
    // balloon while the window is not visible.
    updateLook();
    show();
    raise();
    updateBalloon();
}

void CharacterWindow::updateLook()
{
    if (!m_character)
        return;
    const QRegion mask = maskFor(m_character->currentFrame(), m_character->currentMouth());
    setMask(mask);
    update();
    // A pose that reaches further out (or no longer does) moves the balloon clear of it.
    if (mask.boundingRect() != m_visible) {
        m_visible = mask.boundingRect();
        if (m_balloon->isVisible())
            placeBalloon();
    }
}

QRegion CharacterWindow::maskFor(const CharacterFrame *frame, int mouth)
{
    // An empty mask would show the whole window.
    const QRegion nothing(0, 0, 1, 1);
    const CharacterDefinition &def = m_character->definition();
    if (!frame || !def.artwork)
        return nothing;
    // Where a mouth goes counts only when one is drawn; the readers keep it inside the picture.
    const QPoint at = mouth >= 0 ? frame->mouth : QPoint();
    // The cache key puts the image index in the top 32 bits, mouth + 1 in bits 24 to 31 (so -1
    // becomes 0), and the mouth point's x and y in 12 bits each; image 5, mouth 0 at (3,4) gives
    // 0x0000000501003004.
    const quint64 key = (quint64(quint32(frame->image)) << 32) | (quint64(quint8(mouth + 1)) << 24) |
                        (quint64(at.x() & 0xFFF) << 12) | quint64(at.y() & 0xFFF);
    if (const QRegion *cached = m_masks.object(key))
        return *cached;
    const QImage picture = def.artwork->picture(*frame, mouth);
    // The mask follows the picture's alpha channel.
    QRegion region = picture.isNull() ? QRegion() : QRegion(QBitmap::fromImage(picture.createAlphaMask()));
    if (region.isEmpty())
        region = nothing;
    // The cache cost is the region's rectangle count, at least 1, so intricate masks use more of
    // the cache's budget.
    m_masks.insert(key, new QRegion(region), qMax(1, region.rectCount()));
    return region;
}

void CharacterWindow::paintEvent(QPaintEvent *)
{
    if (!m_character)
        return;
    const CharacterDefinition &def = m_character->definition();
    QPainter p(this);
    // Source mode first clears the window to full transparency, then SourceOver blends the picture
    // onto it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const CharacterFrame *frame = m_character->currentFrame();
    if (frame && def.artwork)
        p.drawImage(0, 0, def.artwork->picture(*frame, m_character->currentMouth()));
}

void CharacterWindow::mousePressEvent(QMouseEvent *event)
{
    if (!m_character)
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::RightButton) {
        // The right button is reported as 2 (the left as 1 on release) and never starts a drag.
        m_character->click(2, shiftState(event->modifiers()), global);
        if (m_character->autoPopupMenu())
            m_ownMenu->popup(global);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        m_pressGlobal = global;
        // Stores the press point relative to the window's top-left, so the same point stays under
        // the cursor while dragging.
        m_pressOffset = global - pos();
    }
}

void CharacterWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // A drag starts only once the cursor has moved the platform's drag distance, so a slightly
    // shaky press still counts as a click.
    if (!m_dragging && (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging)
        move(global - m_pressOffset);
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A press that became a drag produces no click.
    if (!m_dragging && m_character)
        m_character->click(1, shiftState(event->modifiers()), event->globalPosition().toPoint());
    m_dragging = false;
}

void CharacterWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Keeps the balloon beside the window while it is dragged.
    if (m_balloon->isVisible())
        placeBalloon();
}

void CharacterWindow::updateBalloon()
{
    if (!m_character)
        return;
    // Pieces made only of line breaks have nothing to show.
    if (!m_character->isBalloonVisible() || !isVisible() || m_character->balloonText().trimmed().isEmpty()) {
        m_balloon->hide();
        return;
    }
    // The text is set again only when it has changed; the highlighted word is updated every time.
    if (m_balloon->text() != m_character->balloonText())
        m_balloon->setText(m_character->balloonText());
    m_balloon->setWord(m_character->balloonWordStart(), m_character->balloonWordLength());
    // A newly shown balloon is placed before it appears; one already showing is moved by
    // moveEvent() and updateLook().
    if (!m_balloon->isVisible()) {
        placeBalloon();
        m_balloon->show();
    }
}

void CharacterWindow::placeBalloon()
{
    // The screen that shows the character's visible middle, should its window straddle two.
    QScreen *on = QGuiApplication::screenAt(m_visible.translated(geometry().topLeft()).center());
    if (!on)
        on = screen();
    // With no screen found, an 800 by 600 area is assumed.
    const QRect area = on ? on->availableGeometry() : QRect(0, 0, 800, 600);
    m_balloon->pointAt(area, geometry(), m_visible);
}
