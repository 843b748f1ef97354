// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSplitter>

// The splitter between the text and the contents, whose handle is a raised bar that can be seen and
// grabbed. Painted here rather than by a style sheet: a style sheet on the splitter would put every
// widget under it through the style-sheet style, at start and at each paint.
class PanelSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle *createHandle() override;
};
