// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/UAboutBox.h"

#include "common/LexoraVersion.h"
#include "dialogs/ProgramIcon.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {
// The program icon drawn at the image's size in device pixels, stretched to fill it.
QPixmap programIconPixmap(QSize size, qreal devicePixelRatio)
{
    // The image is scaled to the size in device pixels and may be stretched. For example, a 65×57
    // label at ratio 2 gets a 130×114 image, which setDevicePixelRatio makes count as 65×57 again.
    QPixmap pixmap = QPixmap::fromImage(ProgramIcon::largest().scaled(
        size * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : FixedDialog(QStringLiteral("About"), QSize(298, 197), parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    // An outer lowered and an inner raised edge: the etched look.
    Panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel->setGeometry(8, 8, 281, 145);

    // The label is a child of Panel, so its geometry is measured from the panel's corner and not
    // the dialog's.
    ProgramIcon = new QLabel(Panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 65, 57);
    // With scaled contents the label stretches the pixmap to whatever size the label ends up with;
    // the pixmap is already made at its starting size.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(programIconPixmap(ProgramIcon->size(), devicePixelRatioF()));

    // Each label is parented to Panel and asked for a height of 13. placeLabel widens or heightens
    // it to its text, so narrow widths such as VersionLabel's 15 still show the whole version.
    const auto label = [this](const char *name, const QString &text, int x, int y, int width) {
        auto *l = new QLabel(text, Panel);
        l->setObjectName(QString::fromLatin1(name));
        placeLabel(l, x, y, width, 13);
        return l;
    };
    ProductName = label("ProductName", QStringLiteral("Product Name"), 88, 16, 68);
    Version = label("Version", QStringLiteral("Version"), 88, 40, 35);
    NameLabel = label("NameLabel", QStringLiteral("Lexora Reader"), 184, 16, 88);
    VersionLabel = label("VersionLabel", QStringLiteral(LEXORA_VERSION), 184, 40, 15);
    EngineCaption = label("EngineCaption", QStringLiteral("Speech engine"), 8, 80, 96);
    // Its text comes from speechEngineText, so the box and any other user of that function show
    // the same engine name.
    EngineLabel = label("EngineLabel", speechEngineText(), 112, 80, 161);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 164, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

// OK only hides the box; it does not end it with accept(), so no result is set.
void TAboutBox::OKButtonClick()
{
    hide();
}

QString TAboutBox::speechEngineText()
{
    // ESPEAKNG_VERSION is a string literal known when the program is built, joined after the
    // engine's name.
    return QStringLiteral("eSpeak NG ") + QStringLiteral(ESPEAKNG_VERSION);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // Without a cancel button Escape has nothing to press.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the event and returning keeps it from QDialog's key handling, which would call
        // reject() on Escape and so hide the box.
        event->accept();
        return;
    }
    // Every other key goes on to QDialog, including Enter, which presses the default OK button.
    FixedDialog::keyPressEvent(event);
}
