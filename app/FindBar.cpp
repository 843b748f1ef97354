// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FindBar.h"

#include "book/LexoraMemo.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

void FindBar::showEvent(QShowEvent *event)
{
    // The icons come from the desktop's icon theme, which is looked up in the folders of every
    // theme the first time: done when the bar is first shown, not at every start.
    if (!m_iconsSet) {
        m_iconsSet = true;
        m_field->setClearButtonEnabled(true);
        m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    }
    QWidget::showEvent(event);
}

FindBar::FindBar(TLexoraMemo *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findText"));
    m_field->setPlaceholderText(tr("Find in the book"));
    m_field->setAccessibleName(tr("Find in the book"));
    m_field->installEventFilter(this);

    m_previous = new QToolButton(this);
    m_previous->setObjectName(QStringLiteral("findPrevious"));
    m_previous->setText(tr("&Previous"));
    m_previous->setToolTip(tr("Previous match (Shift+F3, Shift+Enter)"));
    m_next = new QToolButton(this);
    m_next->setObjectName(QStringLiteral("findNext"));
    m_next->setText(tr("&Next"));
    m_next->setToolTip(tr("Next match (F3, Enter)"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("findClose"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(tr("Close the find bar (Escape)"));
    m_close->setAccessibleName(tr("Close"));

    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_matchCase->setObjectName(QStringLiteral("findMatchCase"));
    m_wholeWords = new QCheckBox(tr("&Whole words"), this);
    m_wholeWords->setObjectName(QStringLiteral("findWholeWords"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    // The wrap note is longer than the room beside the check boxes in a narrow panel: it breaks
    // into a second line there rather than lose its end.
    m_status->setWordWrap(true);

    // A click on a button or a check box leaves the keyboard in the field, so typing goes on there.
    for (QWidget *w :
         {static_cast<QWidget *>(m_previous), static_cast<QWidget *>(m_next), static_cast<QWidget *>(m_close),
          static_cast<QWidget *>(m_matchCase), static_cast<QWidget *>(m_wholeWords)})
        w->setFocusPolicy(Qt::TabFocus);

    // Two rows, so that the bar fits the text panel at its usual width.
    auto *top = new QHBoxLayout;
    top->addWidget(m_field, 1);
    top->addWidget(m_previous);
    top->addWidget(m_next);
    top->addWidget(m_close);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_matchCase);
    bottom->addWidget(m_wholeWords);
    bottom->addWidget(m_status, 1);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    rows->addLayout(top);
    rows->addLayout(bottom);

    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_close, &QToolButton::clicked, this, &FindBar::dismiss);
    // What is looked for changed: the matches shown on the page change with it.
    const auto changed = [this] {
        showStatus(QString());
        m_view->viewport()->update();
    };
    connect(m_field, &QLineEdit::textChanged, this, changed);
    connect(m_matchCase, &QCheckBox::toggled, this, changed);
    connect(m_wholeWords, &QCheckBox::toggled, this, changed);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::dismiss);
    connect(m_view, &TLexoraMemo::cursorPositionChanged, this, &FindBar::followViewSelection);
}

QString FindBar::searchText() const
{
    return m_field->text();
}

void FindBar::setSearchText(const QString &text)
{
    m_field->setText(text);
}

TextSearch::Options FindBar::options() const
{
    TextSearch::Options o;
    o.setFlag(TextSearch::MatchCase, m_matchCase->isChecked());
    o.setFlag(TextSearch::WholeWords, m_wholeWords->isChecked());
    return o;
}

QString FindBar::statusText() const
{
    return m_status->text();
}

void FindBar::open()
{
    const bool keyboardHere = isVisible() && isAncestorOf(QApplication::focusWidget());
    if (!keyboardHere) {
        const int start = m_view->selStart();
        const QString suggested =
            TextSearch::suggestedText(m_view->chars(), start, start + m_view->selLength());
        if (!suggested.isEmpty())
            m_field->setText(suggested);
    }
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::dismiss()
{
    hide();
    showAllMatches(false);
    m_view->setMark(-1, 0);
    m_marked = {};
    m_view->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext()
{
    find(TextSearch::Direction::Forward);
}

void FindBar::findPrevious()
{
    find(TextSearch::Direction::Backward);
}

void FindBar::find(TextSearch::Direction direction)
{
    if (m_field->text().isEmpty()) {
        open();
        return;
    }
    show();
    const bool forward = direction == TextSearch::Direction::Forward;
    const int from = forward ? m_view->selStart() + m_view->selLength() : m_view->selStart();
    const TextSearch::Match match =
        TextSearch::find(m_view->chars(), m_field->text(), from, direction, options());
    if (!match.isValid()) {
        showStatus(tr("Not found"));
        return;
    }
    select(match);
    if (!match.wrapped)
        showStatus(QString());
    else if (forward)
        showStatus(tr("Passed the end; continued from the start"));
    else
        showStatus(tr("Passed the start; continued from the end"));
}

void FindBar::select(const TextSearch::Match &match)
{
    const int start = int(match.position);
    const int end = int(match.position + match.length);
    // A match out of sight is brought to the middle of the view, with the lines around it, rather
    // than to its edge; one already in sight leaves the view where it is.
    const QRect sight = m_view->viewport()->rect();
    const QRect endRect = m_view->positionRect(end);
    const bool inSight =
        sight.contains(m_view->positionRect(start)) && !endRect.isEmpty() && sight.contains(endRect);
    m_marked = match;
    m_view->setSelection(start, end);
    if (!inSight)
        m_view->centerCursor();
    // The view draws its own selection only while it has the focus, and the focus stays here.
    m_view->setMark(start, end - start);
}

bool FindBar::isMarked() const
{
    return m_marked.isValid() && m_view->selStart() == m_marked.position &&
           m_view->selLength() == m_marked.length;
}

void FindBar::followViewSelection()
{
    if (m_marked.isValid() && !isMarked()) {
        m_marked = {};
        m_view->setMark(-1, 0);
    }
}

void FindBar::showStatus(const QString &text)
{
    m_status->setText(text);
    // A screen reader follows the widget with the keyboard, the field, and says its description
    // when told it changed; a label beside it would be read only when the user went looking for it.
    // Qt tells on every call, so the same note twice in a row (Not found, and again) is heard twice.
    if (text.isEmpty() && m_field->accessibleDescription().isEmpty())
        return;
    m_field->setAccessibleDescription(text);
}

void FindBar::showAllMatches(bool on)
{
    if (!on) {
        m_view->setMatchFinder({});
        return;
    }
    m_view->setMatchFinder([this](int from, int to) {
        QVector<std::pair<int, int>> page;
        const QString what = m_field->text();
        for (const TextSearch::Match &m : TextSearch::findAll(m_view->chars(), what, from, to, options()))
            page.append({int(m.position), int(m.length)});
        return page;
    });
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // The matches on the page are shown while the keyboard is in the field, where they are looked for.
    if (watched == m_field && event->type() == QEvent::FocusIn)
        showAllMatches(true);
    else if (watched == m_field && event->type() == QEvent::FocusOut)
        showAllMatches(false);
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            if (mods == Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
