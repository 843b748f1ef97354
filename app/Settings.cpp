// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings: what the settings file remembers and how it is applied.
#include "app/Lexora.h"

#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/StringFns.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <limits>

namespace {
const QString Main = QStringLiteral("Main");

// On a first run the reader has a voice out of the box: the character it ships.
QString firstRunPuppet(const QString &settingsPath)
{
    if (QFileInfo::exists(settingsPath))
        return QString();
    const QString shipped = shippedDataPath(QStringLiteral("characters/Lexi.acs"));
    return QFileInfo(shipped).isFile() ? shipped : QString();
}
} // namespace

void TMainForm::LoadSettings()
{
    const QString settingsPath = GetWindowsDir() + QStringLiteral("/Lexora.ini");
    const QString defaultPuppet = firstRunPuppet(settingsPath);
    IniFile = std::make_unique<TIniFile>(settingsPath);
    // Each key is applied before the next is read: the defaults of "Left", "Top" and "Width" are the
    // window's values at the moment they are read.
    LexoraMemo->setLogicalFontHeight(IniFile->ReadNumber(Main, QStringLiteral("FontHeight"), 10));
    // A face name holds at most 31 characters; an empty one leaves the view's face as it is.
    const QString face =
        IniFile->ReadText(Main, QStringLiteral("FontName"), QStringLiteral("Courier")).left(31);
    if (!face.isEmpty()) {
        QFont f = LexoraMemo->font();
        f.setFamily(face);
        // The height goes on again with the face: a cell height depends on the face's metrics.
        LexoraMemo->setViewFont(f, LexoraMemo->logicalFontHeight());
    }
    setLeftPanelWidth(IniFile->ReadNumber(Main, QStringLiteral("LeftPanelWidth"), 385));
    setOuterSize(QSize(outerSize().width(), IniFile->ReadNumber(Main, QStringLiteral("Height"), 550)));
    LexoraMemo->FileName = IniFile->ReadText(Main, QStringLiteral("FileName"), QString());
    PuppetFile = IniFile->ReadText(Main, QStringLiteral("Puppet"), defaultPuppet);
    // For a window, pos() is the frame's position, the one the file stores.
    move(IniFile->ReadNumber(Main, QStringLiteral("Left"), x()), y());
    move(x(), IniFile->ReadNumber(Main, QStringLiteral("Top"), y()));
    setOuterSize(
        QSize(IniFile->ReadNumber(Main, QStringLiteral("Width"), outerSize().width()), outerSize().height()));
    bringOntoScreen();
    m_chosenFontHeight = LexoraMemo->logicalFontHeight();
    loadViewChoices();
    loadVoiceChoice();
}

void TMainForm::bringOntoScreen()
{
    const QRect frame(pos(), outerSize());
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    QScreen *nearest = screens.first();
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (QScreen *screen : screens) {
        const QRect area = screen->availableGeometry();
        // Enough of the window to grab it with the mouse is enough.
        const QRect seen = area.intersected(frame);
        if (seen.width() >= qMin(frame.width(), 50) && seen.height() >= qMin(frame.height(), 30))
            return;
        const qint64 dx = qMax(0, qMax(area.left() - frame.right(), frame.left() - area.right()));
        const qint64 dy = qMax(0, qMax(area.top() - frame.bottom(), frame.top() - area.bottom()));
        if (dx * dx + dy * dy < nearestDistance) {
            nearestDistance = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    const QRect area = nearest->availableGeometry();
    m_storedPos = pos();
    m_shownPos =
        QPoint(qBound(area.left(), frame.left(), qMax(area.left(), area.right() - frame.width() + 1)),
               qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() - frame.height() + 1)));
    move(m_shownPos);
}

QPoint TMainForm::storedPosition() const
{
    if (isFullScreen() && m_normalFrame)
        return m_normalFrame->topLeft();
    // Until the user moves a window that was brought onto a screen, its stored place stays.
    if (m_storedPos && pos() == m_shownPos)
        return *m_storedPos;
    return pos();
}

void TMainForm::SaveSettings()
{
    IniFile->WriteNumber(Main, QStringLiteral("FontHeight"), LexoraMemo->logicalFontHeight());
    IniFile->WriteText(Main, QStringLiteral("FontName"), LexoraMemo->font().family());
    IniFile->WriteNumber(Main, QStringLiteral("LeftPanelWidth"), leftPanelWidth());
    IniFile->WriteText(Main, QStringLiteral("FileName"), LexoraMemo->FileName);
    // Full screen is not a size to come back to.
    const QSize size = isFullScreen() && m_normalFrame ? m_normalFrame->size() : outerSize();
    IniFile->WriteNumber(Main, QStringLiteral("Height"), size.height());
    IniFile->WriteText(Main, QStringLiteral("Puppet"), PuppetFile);
    const QPoint position = storedPosition();
    IniFile->WriteNumber(Main, QStringLiteral("Left"), position.x());
    IniFile->WriteNumber(Main, QStringLiteral("Width"), size.width());
    IniFile->WriteNumber(Main, QStringLiteral("Top"), position.y());
    saveViewChoices();
    saveVoiceChoice();
}
