// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/ReadingColors.h"

namespace ReadingColors {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Active, QPalette::Base).lightness() <
           palette.color(QPalette::Active, QPalette::Text).lightness();
}

QPalette forPage(const QPalette &desktop, bool night)
{
    if (isDark(desktop) == night)
        return desktop;
    // Night: a warm off-white on near black, softer on the eyes than pure white; the selection a
    // muted blue that the text stays readable on. Day: the classic black on white.
    const QColor page = night ? QColor(0x1c, 0x1c, 0x1e) : QColor(Qt::white);
    const QColor text = night ? QColor(0xdc, 0xd6, 0xc8) : QColor(Qt::black);
    const QColor selection = night ? QColor(0x3a, 0x5a, 0x85) : QColor(0x30, 0x8c, 0xc6);
    const QColor selectedText = Qt::white;
    QPalette palette = desktop;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, page);
        palette.setColor(group, QPalette::AlternateBase, page);
        palette.setColor(group, QPalette::Window, page);
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? text.darker(150) : text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Highlight, selection);
        palette.setColor(group, QPalette::HighlightedText, selectedText);
        palette.setColor(group, QPalette::PlaceholderText, text.darker(130));
    }
    return palette;
}

} // namespace ReadingColors
