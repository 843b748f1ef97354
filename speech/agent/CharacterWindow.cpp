// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/CharacterWindow.h"

#include "speech/agent/SpeakingCharacter.h"
#include "speech/agent/WordBalloon.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
// Pixels kept between the character and the right and bottom edges of the screen when it is first
// placed.
constexpr int screenMargin = 24;

// Packs the modifiers as bits: Shift 1, Control 2, Alt 4, so Control+Alt gives 6.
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

// A frameless tool window that stays on top and does not accept focus, so showing it leaves the
// keyboard with the window that had it. The window owns its balloon.
CharacterWindow::CharacterWindow(SpeakingCharacter *character)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_character(character), m_balloon(std::make_unique<WordBalloon>())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(character->definition().name);
    setObjectName(QStringLiteral("CharacterWindow"));
    setFixedSize(character->definition().size);

    // The menu's Hide action checks the character pointer before asking it to hide.
    m_ownMenu = new QMenu(this);
    m_ownMenu->addAction(tr("&Hide"), this, [this] {
        if (m_character)
            m_character->hideByUser();
    });

    connect(character, &SpeakingCharacter::lookChanged, this, &CharacterWindow::updateLook);
    connect(character, &SpeakingCharacter::visibilityChanged, this, &CharacterWindow::showCharacter);
    connect(character, &SpeakingCharacter::balloonChanged, this, &CharacterWindow::updateBalloon);
    // Sets the mask for the starting pose now, so the first show already has the character's
    // outline.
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
    // Only the first appearance places the window. Later shows keep wherever the user dragged it.
    if (!m_placed) {
        // First appearance: the lower right corner of the screen, clear of the main window's text.
        QScreen *screen = QGuiApplication::primaryScreen();
        // Without a primary screen, an 800 by 600 area at the origin is assumed.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        move(area.right() - width() - screenMargin, area.bottom() - height() - screenMargin);
        m_placed = true;
    }
    updateLook();
    show();
    raise();
    // The balloon is updated only after show(), because updateBalloon hides it while the window is
    // not visible.
    updateBalloon();
}

void CharacterWindow::updateLook()
{
    if (!m_character)
        return;
    setMask(maskFor(m_character->currentImage(), m_character->currentMouth(), m_character->mouthPosition()));
    update();
}

// Masks are cached per look. The key holds the image in bits 48 and up, the mouth plus one in bits
// 40 to 47 (so no mouth, -1, becomes 0), the mouth's x in bits 16 to 31 and its y in the low 16
// bits. For example, image 3 with no mouth at (0, 0) gives 3 << 48.
QRegion CharacterWindow::maskFor(int image, int mouth, const QPoint &mouthPosition)
{
    const quint64 key = (quint64(quint16(image)) << 48) | (quint64(quint8(mouth + 1)) << 40) |
                        (quint64(quint16(mouthPosition.x())) << 16) | quint64(quint16(mouthPosition.y()));
    const auto cached = m_masks.constFind(key);
    if (cached != m_masks.constEnd())
        return *cached;
    const CharacterDefinition &def = m_character->definition();
    // value() yields a null image for an index outside the list.
    QImage composed = def.images.value(image);
    if (mouth >= 0 && mouth < def.mouths.size()) {
        QPainter p(&composed);
        p.drawImage(mouthPosition, def.mouths.at(mouth));
    }
    // The opaque pixels of the frame, with the mouth drawn on, become the window's shape.
    QRegion region(QBitmap::fromImage(composed.createAlphaMask()));
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1); // an empty mask would show the whole window
    m_masks.insert(key, region);
    return region;
}

void CharacterWindow::paintEvent(QPaintEvent *)
{
    if (!m_character)
        return;
    const CharacterDefinition &def = m_character->definition();
    QPainter p(this);
    // Source mode makes the fill replace the pixels with transparency. SourceOver then blends the
    // frame and mouth on top.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, def.images.value(m_character->currentImage()));
    const int mouth = m_character->currentMouth();
    if (mouth >= 0 && mouth < def.mouths.size())
        p.drawImage(m_character->mouthPosition(), def.mouths.at(mouth));
}

void CharacterWindow::mousePressEvent(QMouseEvent *event)
{
    if (!m_character)
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::RightButton) {
        // A right click is reported as button 2. The window's own menu appears only when the
        // character asks for it.
        m_character->click(2, shiftState(event->modifiers()), global);
        if (m_character->autoPopupMenu())
            m_ownMenu->popup(global);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        m_pressGlobal = global;
        // The press is stored relative to the window's corner, so a drag keeps the grabbed point
        // under the pointer.
        m_pressOffset = global - pos();
    }
}

void CharacterWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint global = event->globalPosition().toPoint();
    // A drag starts only once the pointer has moved the platform's drag distance, measured as a
    // Manhattan length. A smaller move still ends as a click.
    if (!m_dragging && (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging)
        move(global - m_pressOffset);
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // A left press that never turned into a drag is reported as button 1 on release.
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!m_dragging && m_character)
        m_character->click(1, shiftState(event->modifiers()), event->globalPosition().toPoint());
    m_dragging = false;
}

void CharacterWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Keeps a shown balloon beside the window while it is dragged.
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
    // The text is replaced only when it changes. The highlighted word is passed on every call.
    if (m_balloon->text() != m_character->balloonText())
        m_balloon->setText(m_character->balloonText());
    m_balloon->setWord(m_character->balloonWordStart(), m_character->balloonWordLength());
    // Placing happens only when the balloon appears. Later moves go through moveEvent.
    if (!m_balloon->isVisible()) {
        placeBalloon();
        m_balloon->show();
    }
}

void CharacterWindow::placeBalloon()
{
    m_balloon->placeBeside(frameGeometry());
}
