// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/TextSearch.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TLexoraMemo;

// The find bar under the book text view: the text to look for, Match case and Whole words, Next and
// Previous, a close button, and a line that says when a search went round the end of the book or
// found nothing. It searches the view's text from the caret (TextSearch) and selects each match in
// the view, scrolled into sight and marked even while the view has no focus; the keyboard stays in
// the bar meanwhile. Enter and Shift+Enter in its field go to the next and previous match; Escape
// hides the bar and gives the keyboard back to the view.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(TLexoraMemo *view, QWidget *parent = nullptr);

    // Shows the bar with the keyboard in its field and the field's text selected. Unless the
    // keyboard was in the bar already, the field takes the view's selection, or else the word at
    // its caret (TextSearch::suggestedText); when there is neither, the last text stays.
    void open();
    // Hides the bar; the view gets the keyboard back and keeps the match selected.
    void dismiss();

    // Selects the next match after the view's selection (from the caret when nothing is selected),
    // or the previous one before it, going round the end of the text when needed. The bar is shown
    // if hidden, without taking the keyboard; with nothing to look for it is opened instead.
    void findNext();
    void findPrevious();

    QString searchText() const;
    void setSearchText(const QString &text);
    TextSearch::Options options() const;
    // What the last search said: empty after a plain find, else the wrap note or "Not found".
    QString statusText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void find(TextSearch::Direction direction);
    void select(const TextSearch::Match &match);
    void showStatus(const QString &text);
    // Drops the mark of the last match once the view's selection is something else.
    void followViewSelection();
    bool isMarked() const;
    // Has the view mark every match on its page (on), or none besides the current one (off).
    void showAllMatches(bool on);

    TLexoraMemo *m_view;
    QLineEdit *m_field;
    bool m_iconsSet = false;
    QCheckBox *m_matchCase;
    QCheckBox *m_wholeWords;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
    QLabel *m_status;
    TextSearch::Match m_marked; // the match marked in the view, if any
};
