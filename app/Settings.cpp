// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's settings: what the settings file remembers and how it is applied.
#include "app/Lexora.h"

#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/StringFns.h"

void TMainForm::LoadSettings()
{
    IniFile = std::make_unique<TIniFile>(GetWindowsDir() + QStringLiteral("/Lexora.ini"));
    const QString main = QStringLiteral("Main");
    LexoraMemo->setLogicalFontHeight(IniFile->ReadNumber(main, QStringLiteral("FontHeight"), 10));
    const QString face = IniFile->ReadText(main, QStringLiteral("FontName"), QStringLiteral("Courier")).left(31);
    if (!face.isEmpty()) {
        QFont f = LexoraMemo->font();
        f.setFamily(face);
        LexoraMemo->setFont(f);
    }
    setLeftPanelWidth(IniFile->ReadNumber(main, QStringLiteral("LeftPanelWidth"), 385));
    resize(width(), IniFile->ReadNumber(main, QStringLiteral("Height"), 550));
    LexoraMemo->FileName = IniFile->ReadText(main, QStringLiteral("FileName"), QString());
    PuppetFile = IniFile->ReadText(main, QStringLiteral("Puppet"), QString());
    move(IniFile->ReadNumber(main, QStringLiteral("Left"), x()), y());
    move(x(), IniFile->ReadNumber(main, QStringLiteral("Top"), y()));
    resize(IniFile->ReadNumber(main, QStringLiteral("Width"), width()), height());
}

void TMainForm::SaveSettings()
{
    const QString main = QStringLiteral("Main");
    IniFile->WriteNumber(main, QStringLiteral("FontHeight"), LexoraMemo->logicalFontHeight());
    IniFile->WriteText(main, QStringLiteral("FontName"), LexoraMemo->font().family());
    IniFile->WriteNumber(main, QStringLiteral("LeftPanelWidth"), leftPanelWidth());
    IniFile->WriteText(main, QStringLiteral("FileName"), LexoraMemo->FileName);
    IniFile->WriteNumber(main, QStringLiteral("Height"), height());
    IniFile->WriteText(main, QStringLiteral("Puppet"), PuppetFile);
    IniFile->WriteNumber(main, QStringLiteral("Left"), x());
    IniFile->WriteNumber(main, QStringLiteral("Width"), width());
    IniFile->WriteNumber(main, QStringLiteral("Top"), y());
}
