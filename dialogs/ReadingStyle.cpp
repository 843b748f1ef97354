// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ReadingStyle.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

using PageStyle = BookLayout::PageStyle;

ReadingStyleDialog::ReadingStyleDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Reading Style"));
    auto *form = new QFormLayout(this);

    m_margin = new QSpinBox(this);
    m_margin->setObjectName(QStringLiteral("marginBox"));
    m_margin->setRange(0, PageStyle::MaxMargin);
    m_margin->setSuffix(tr(" px"));
    form->addRow(tr("Page &margins:"), m_margin);

    m_lineSpacing = new QDoubleSpinBox(this);
    m_lineSpacing->setObjectName(QStringLiteral("lineSpacingBox"));
    m_lineSpacing->setRange(PageStyle::MinLineSpacing, PageStyle::MaxLineSpacing);
    m_lineSpacing->setDecimals(2);
    m_lineSpacing->setSingleStep(0.1);
    form->addRow(tr("&Line spacing:"), m_lineSpacing);

    // One below the shortest line allowed stands for no limit, so the box runs in one range.
    m_lineLength = new QSpinBox(this);
    m_lineLength->setObjectName(QStringLiteral("lineLengthBox"));
    // The range starts one below MinLineChars, and that least value is shown as the special text
    // "No limit" instead of a number.
    m_lineLength->setRange(PageStyle::MinLineChars - 1, PageStyle::MaxLineChars);
    m_lineLength->setSpecialValueText(tr("No limit"));
    m_lineLength->setSuffix(tr(" characters"));
    m_lineLength->setSingleStep(5);
    form->addRow(tr("Longest line (text &centred):"), m_lineLength);

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Restore Defaults only refills the boxes; nothing takes effect until OK, when the caller
    // reads style().
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { setStyle(PageStyle::comfortable()); });
    form->addRow(buttons);
}

void ReadingStyleDialog::setStyle(const PageStyle &style)
{
    // The style passes through bounded() before it fills the boxes, and each box's own range
    // clamps any value that still lies outside it.
    const PageStyle s = style.bounded();
    m_margin->setValue(s.margin);
    m_lineSpacing->setValue(s.lineSpacing);
    // A maxLineChars of 0 means no limit and is shown as the box's minimum; any other value is
    // shown as it is.
    m_lineLength->setValue(s.maxLineChars == 0 ? m_lineLength->minimum() : s.maxLineChars);
}

PageStyle ReadingStyleDialog::style() const
{
    PageStyle s;
    s.margin = m_margin->value();
    s.lineSpacing = m_lineSpacing->value();
    // This is the reverse of setStyle's mapping: the box's minimum gives 0 (no limit), and the
    // result is bounded once more before it is returned.
    s.maxLineChars = m_lineLength->value() == m_lineLength->minimum() ? 0 : m_lineLength->value();
    return s.bounded();
}
