// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PanelSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

class RaisedHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A bar across the whole handle in the colours of a button, lit from the top left.
        const QRect bar = rect();
        QPainter p(this);
        p.fillRect(bar, palette().button());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(bar.topRight(), bar.bottomRight());
        p.drawLine(bar.bottomLeft(), bar.bottomRight());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(bar.topLeft(), bar.bottomLeft());
        p.drawLine(bar.topLeft(), bar.topRight());
    }
};

} // namespace

QSplitterHandle *PanelSplitter::createHandle()
{
    return new RaisedHandle(orientation(), this);
}
