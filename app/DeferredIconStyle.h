// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The desktop's own style, except that the icon of a menu bar's extension button (the arrow a bar
// too narrow for its menus shows) is only read when it is first drawn. Every menu bar asks for it
// when made, and reading it makes Qt try each image plugin on the system on the file (Qt SVG, JPEG
// and others are loaded): at every start, for a button that shows only in a narrow window.
class DeferredIconStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
