// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookText.h"

#include <QPlainTextEdit>
#include <functional>

class TLexoraTreeView;

// The book text view: holds the open book's text, loads a book and cuts its header, has the
// contents tree filled for it and offers positioning and extraction by text position. A text
// position is a QTextDocument position, in which every line break counts one; text read out of the
// view gives a CR (code 13) for every line break. Searches run over a cached copy of the text that
// any edit invalidates, so no search copies the whole text.
class TLexoraMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TLexoraMemo(QWidget *parent = nullptr);

    // Path of the open book; empty until the settings or Open Book set it.
    QString FileName;
    // The contents tree on the main window; not owned.
    TLexoraTreeView *ContentsTree = nullptr;
    // Text position at which the next speech piece starts.
    qint32 NextReadPos = 0;

    // Loads the book named by FileName, cuts its header and refills ContentsTree from the book's
    // bookmark file, or by the chapter scan when there is none. Returns false on any failure,
    // without a message; lastLoadError() then says why. When the book file itself cannot be read,
    // the text and tree are unchanged.
    bool LoadBook();
    QString lastLoadError() const { return m_lastLoadError; }

    // Writes ContentsTree to the book's bookmark file. Does nothing while the shown text is not the
    // book FileName names (no book loaded, or the last load of FileName failed), so a failed load
    // never writes another book's tree under this name. Throws when the file cannot be written.
    void SaveBookmarks();
    // True when the shown text is that of the book FileName names.
    bool isBookShown() const;
    // The encoding the shown book was decoded with; its bookmark file is read and written in it.
    TextEncoding::Encoding encoding() const { return m_encoding; }

    // Caret to position (the end for a position outside the text), scrolled into view, with focus.
    void GoToPosition(qint32 position);
    // Characters at positions first to last inclusive. The caret goes back where it was; a
    // selection that existed before is not restored.
    QString CharsAt(qint32 first, qint32 last);
    // Replaces the first occurrence of searchText at or after the caret; the caret goes back to its
    // old position. Nothing happens when searchText does not occur.
    void Replace(const QString &searchText, const QString &newText);

    // The text control's operations that the rest of the program relies on.
    // Replaces the whole text; the caret goes to 0. A large text is laid out on a worker thread
    // while this thread's event loop runs without user input (see isLoading()).
    void setBookText(const QString &text);
    // True while setBookText waits for a large book's document.
    bool isLoading() const { return m_loading; }
    const QString &wholeText() const;
    int findText(const QString &what, int start, int length) const;
    int selStart() const;
    void setSelStart(int position);
    int selLength() const;
    void setSelLength(int n);
    QString selText() const;
    void replaceSelection(const QString &text);
    void placeCaret(int position);

    // Font height in the settings file's logical convention (see book/FontHeight.h).
    int logicalFontHeight() const { return m_fontHeight; }
    void setLogicalFontHeight(int height);
    // Gives the view a whole font and the logical height it is to be stored with.
    void setViewFont(const QFont &font, int logicalHeight);
    // Text size steps larger (smaller for negative steps); Ctrl with the mouse wheel does the same.
    void zoomBy(int steps);

    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    // The colours of the page; the selection is hidden in them while the view has no focus.
    void setPagePalette(const QPalette &page);

signals:
    // A large book's document is being built (true) or is in place (false).
    void loadingChanged(bool loading);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Texts from this size on are laid out off the GUI thread.
    static constexpr qsizetype BackgroundBuildChars = qsizetype(256) * 1024;

    void watchDocument();
    // Runs job on a worker thread while this thread's event loop serves everything but user
    // input; rethrows what the job threw.
    void runInBackground(const std::function<void()> &job);
    // Word wrap, or wrapping anywhere for a text with runs too long to lay out word by word.
    static QTextOption::WrapMode wrapModeFor(QStringView text);
    // Runs replaceText, which puts a new text in, with the view switched to wrap.
    void useWrapMode(QTextOption::WrapMode wrap, const std::function<void()> &replaceText);
    static QTextDocument *buildDocument(const QString &text, const QFont &font, QTextOption::WrapMode wrap,
                                        QThread *owner);
    void adoptDocument(QTextDocument *doc, const QString &text);
    int textLength() const;
    void setCursorKeepingScroll(const QTextCursor &cursor);

    mutable QString m_text;
    mutable bool m_textValid = true;
    bool m_loading = false;
    QString m_shownFile;
    TextEncoding::Encoding m_encoding = TextEncoding::Encoding::Utf8;
    QString m_lastLoadError;
    int m_fontHeight = 0;
    QMenu *m_popupMenu = nullptr;
};
