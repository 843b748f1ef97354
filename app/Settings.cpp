// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings: what the settings file remembers and how it is applied.
#include "app/Lexora.h"

#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/StringFns.h"
#include "common/WindowPlacement.h"
#include "speech/CharacterControl.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <cmath>

namespace {
const QString Main = QStringLiteral("Main");
constexpr qreal FirstRunPoints = 12;

// The values a first run starts from; a settings file that exists keeps the old defaults for what
// it lacks, so a reader's page never changes under them.
struct PageDefaults {
    qint32 fontHeight = 10;
    QString fontName = QStringLiteral("Courier");
};

PageDefaults pageDefaults(bool firstRun, const QScreen *screen)
{
    PageDefaults d;
    if (!firstRun)
        return d;
    // A book face at a book size: 12 points on the screen the window opens on.
    const QStringList families = QFontDatabase::families();
    d.fontName = QStringLiteral("DejaVu Serif");
    for (const QString &face : {QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")}) {
        if (families.contains(face)) {
            d.fontName = face;
            break;
        }
    }
    const qreal dpi = screen ? qBound<qreal>(72, screen->logicalDotsPerInchY(), 288) : 96;
    d.fontHeight = -qint32(std::lround(FirstRunPoints * dpi / 72.0));
    return d;
}
} // namespace

void TMainForm::LoadSettings()
{
    const QString settingsPath = GetWindowsDir() + QStringLiteral("/Lexora.ini");
    const QString defaultPuppet = firstRunCharacter(settingsPath);
    const bool firstRun = !QFileInfo::exists(settingsPath);
    const PageDefaults page = pageDefaults(firstRun, screen());
    IniFile = std::make_unique<TIniFile>(settingsPath);
    // Each key is applied before the next is read, but for the font's height, which goes to the view
    // with its face (alone it would first measure the old face at that height, for nothing), and the
    // four of the window's geometry, applied once all are read (below): the defaults of "Left", "Top"
    // and "Width" are the window's values at the moment they are read.
    const qint32 fontHeight = IniFile->ReadNumber(Main, QStringLiteral("FontHeight"), page.fontHeight);
    // A face name holds at most 31 characters; an empty one leaves the view's face as it is.
    const QString face = IniFile->ReadText(Main, QStringLiteral("FontName"), page.fontName).left(31);
    if (!face.isEmpty()) {
        QFont f = LexoraMemo->font();
        f.setFamily(face);
        LexoraMemo->setViewFont(f, fontHeight);
    } else {
        LexoraMemo->setLogicalFontHeight(fontHeight);
    }
    // A first run gives the text two thirds of the window, the contents the rest.
    const qint32 panelDefault = firstRun ? (width() - Splitter->handleWidth()) * 2 / 3 : 385;
    setLeftPanelWidth(IniFile->ReadNumber(Main, QStringLiteral("LeftPanelWidth"), panelDefault));
    // The geometry keys are read in their order, each default the window's value at that moment,
    // and applied together once read: a damaged value must never reach the window (a QRect at the
    // integer limit overflows), and the window comes up whole on a screen.
    const qint32 height = IniFile->ReadNumber(Main, QStringLiteral("Height"), 550);
    LexoraMemo->FileName = IniFile->ReadText(Main, QStringLiteral("FileName"), QString());
    m_characterControl->setPuppetFile(IniFile->ReadText(Main, QStringLiteral("Puppet"), defaultPuppet));
    // For a window, pos() is the frame's position, the one the file stores.
    const qint32 left = IniFile->ReadNumber(Main, QStringLiteral("Left"), x());
    const qint32 top = IniFile->ReadNumber(Main, QStringLiteral("Top"), y());
    const qint32 width = IniFile->ReadNumber(Main, QStringLiteral("Width"), outerSize().width());
    placeWindow(left, top, width, height);
    m_chosenFontHeight = LexoraMemo->logicalFontHeight();
    loadViewChoices();
    loadVoiceChoice();
}

void TMainForm::placeWindow(qint32 left, qint32 top, qint32 width, qint32 height)
{
    QList<QRect> areas;
    int primary = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            primary = int(areas.size());
        areas.append(screen->availableGeometry());
    }
    const QRect frame = WindowPlacement::placed(left, top, width, height, areas, primary);
    setOuterSize(frame.size());
    move(frame.topLeft());
    // A place on a screen that is unplugged now is kept for when it comes back, until the user moves
    // the window; one that no screen can ever have, or a window moved to fit its screen, is stored
    // as it came up.
    m_storedPos.reset();
    if (WindowPlacement::onAMissingScreen(left, top, width, height, areas)) {
        m_storedPos = QPoint(left, top);
        m_shownPos = frame.topLeft();
    }
}

int TMainForm::storedLeftPanelWidth() const
{
    // The contents keep their width whatever the window does, so the text's width in the normal
    // window is what the window has in addition taken off.
    int panel = !m_contentsShown ? width() - Splitter->handleWidth() - m_hiddenTreeWidth : leftPanelWidth();
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && normalGeometry().isValid())
        panel -= width() - normalGeometry().width();
    return qMax(LeftPanel->minimumWidth(), panel);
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
    IniFile->WriteNumber(Main, QStringLiteral("LeftPanelWidth"), storedLeftPanelWidth());
    IniFile->WriteText(Main, QStringLiteral("FileName"), LexoraMemo->FileName);
    // Full screen is not a size to come back to.
    const QSize size = isFullScreen() && m_normalFrame ? m_normalFrame->size() : outerSize();
    IniFile->WriteNumber(Main, QStringLiteral("Height"), size.height());
    IniFile->WriteText(Main, QStringLiteral("Puppet"), m_characterControl->PuppetFile());
    const QPoint position = storedPosition();
    IniFile->WriteNumber(Main, QStringLiteral("Left"), position.x());
    IniFile->WriteNumber(Main, QStringLiteral("Width"), size.width());
    IniFile->WriteNumber(Main, QStringLiteral("Top"), position.y());
    saveViewChoices();
    saveVoiceChoice();
}
