// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/LexoraMemo.h"

#include "book/BookText.h"
#include "book/FontHeight.h"
#include "common/LexoraError.h"
#include "contents/LexoraTreeView.h"

#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

TLexoraMemo::TLexoraMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The view shows the book; only the program's own operations change its text, so every
    // position stored for it keeps pointing at the same place. The caret and keyboard selection
    // stay for reading and copying.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptDrops(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setPagePalette(palette());
    watchDocument();
}

void TLexoraMemo::setPagePalette(const QPalette &page)
{
    // The selection is hidden while another widget has the focus.
    QPalette pal = page;
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Inactive, QPalette::Text));
    setPalette(pal);
    // Under the splitter's style sheet the viewport paints with a palette of its own; it takes the page too.
    viewport()->setPalette(pal);
}

void TLexoraMemo::watchDocument()
{
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_textValid = false; });
}

bool TLexoraMemo::LoadBook()
{
    m_lastLoadError.clear();
    try {
        TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
        QString text;
        QTextDocument *built = nullptr;
        const QString path = FileName;
        const QFont viewFont = font();
        QThread *guiThread = thread();
        QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
        // Reading, decoding and laying out a large book take a good part of a second; they run
        // off this thread so that it goes on serving timers and paints (the speaking character
        // keeps moving) while input waits until the book is in place.
        runInBackground([&] {
            text = BookText::readFile(path, &encoding);
            // Cutting the string before it reaches the document gives the same text and positions
            // as cutting inside the view, at a fraction of the cost on large books.
            BookText::cutHeader(text);
            // A smaller book goes through setBookText, which picks its wrap mode itself.
            if (text.size() >= BackgroundBuildChars) {
                wrap = wrapModeFor(text);
                built = buildDocument(text, viewFont, wrap, guiThread);
            }
        });
        if (built) {
            useWrapMode(wrap, [&] { adoptDocument(built, text); });
        } else {
            setBookText(text);
        }
        m_shownFile = FileName;
        m_encoding = encoding;
        if (!ContentsTree)
            return true;
        ContentsTree->clearNodes();
        const QString bookmarks = BookText::bookmarkFileName(FileName);
        if (QFileInfo::exists(bookmarks))
            ContentsTree->LoadFromFile(bookmarks, m_encoding);
        else
            ContentsTree->AddNodes(this);
        return true;
    } catch (const LexoraError &e) {
        m_lastLoadError = e.message();
    } catch (const std::exception &e) {
        m_lastLoadError = QString::fromLocal8Bit(e.what());
    }
    return false;
}

QTextOption::WrapMode TLexoraMemo::wrapModeFor(QStringView text)
{
    return BookText::hasUnbreakableRun(text) ? QTextOption::WrapAnywhere
                                             : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void TLexoraMemo::useWrapMode(QTextOption::WrapMode wrap, const std::function<void()> &replaceText)
{
    // A change of wrap mode lays the shown text out again, and word wrap costs minutes on a text
    // with long runs: wrapping anywhere goes on before such a text comes in, word wrap only after
    // it has gone.
    if (wrap == QTextOption::WrapAnywhere)
        setWordWrapMode(wrap);
    replaceText();
    setWordWrapMode(wrap);
}

void TLexoraMemo::runInBackground(const std::function<void()> &job)
{
    std::exception_ptr failure;
    QThread *worker = QThread::create([&job, &failure] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop wait;
    connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    m_loading = true;
    emit loadingChanged(true);
    worker->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    m_loading = false;
    emit loadingChanged(false);
    if (failure)
        std::rethrow_exception(failure);
}

QTextDocument *TLexoraMemo::buildDocument(const QString &text, const QFont &font, QTextOption::WrapMode wrap,
                                          QThread *owner)
{
    auto *doc = new QTextDocument;
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(wrap);
    doc->setDefaultTextOption(option);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setPlainText(text);
    doc->setUndoRedoEnabled(true);
    doc->moveToThread(owner);
    return doc;
}

void TLexoraMemo::adoptDocument(QTextDocument *doc, const QString &text)
{
    doc->setParent(this);
    // The previous document is a child of this view, so setDocument deletes it.
    setDocument(doc);
    watchDocument();
    m_text = text;
    m_textValid = true;
}

bool TLexoraMemo::isBookShown() const
{
    return !FileName.isEmpty() && FileName == m_shownFile;
}

void TLexoraMemo::SaveBookmarks()
{
    if (!isBookShown() || !ContentsTree)
        return;
    ContentsTree->SaveToFile(BookText::bookmarkFileName(FileName), m_encoding);
    ContentsTree->viewport()->update();
}

void TLexoraMemo::setBookText(const QString &text)
{
    const QTextOption::WrapMode wrap = wrapModeFor(text);
    if (text.size() < BackgroundBuildChars) {
        useWrapMode(wrap, [&] {
            setPlainText(text);
            m_text = text;
            m_textValid = true;
        });
        return;
    }
    QTextDocument *built = nullptr;
    const QFont viewFont = font();
    QThread *guiThread = thread();
    runInBackground([&] { built = buildDocument(text, viewFont, wrap, guiThread); });
    useWrapMode(wrap, [&] { adoptDocument(built, text); });
}

const QString &TLexoraMemo::wholeText() const
{
    if (!m_textValid) {
        m_text = document()->toRawText();
        for (QChar &c : m_text) {
            if (c == QChar::ParagraphSeparator)
                c = BookText::LineBreakChar;
        }
        m_textValid = true;
    }
    return m_text;
}

int TLexoraMemo::textLength() const
{
    // The document counts one more position than there are characters: its final block end.
    return document()->characterCount() - 1;
}

int TLexoraMemo::findText(const QString &what, int start, int length) const
{
    return BookText::find(wholeText(), what, start, length);
}

int TLexoraMemo::selStart() const
{
    return textCursor().selectionStart();
}

void TLexoraMemo::setCursorKeepingScroll(const QTextCursor &cursor)
{
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    setTextCursor(cursor);
    verticalScrollBar()->setValue(v);
    horizontalScrollBar()->setValue(h);
}

void TLexoraMemo::setSelStart(int position)
{
    const int len = textLength();
    QTextCursor c(document());
    c.setPosition(position < 0 || position > len ? len : position);
    setCursorKeepingScroll(c);
}

int TLexoraMemo::selLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TLexoraMemo::setSelLength(int n)
{
    const int len = textLength();
    const int s = selStart();
    qint64 e = qint64(s) + n;
    if (e > len || e < 0)
        e = len;
    QTextCursor c(document());
    c.setPosition(s);
    c.setPosition(int(e), QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

QString TLexoraMemo::selText() const
{
    QString t = textCursor().selectedText();
    for (QChar &c : t) {
        if (c == QChar::ParagraphSeparator)
            c = BookText::LineBreakChar;
    }
    return t;
}

void TLexoraMemo::replaceSelection(const QString &text)
{
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
}

void TLexoraMemo::placeCaret(int position)
{
    const int len = textLength();
    QTextCursor c(document());
    c.setPosition(position < 0 || position > len ? len : position);
    setTextCursor(c);
    ensureCursorVisible();
}

void TLexoraMemo::GoToPosition(qint32 position)
{
    placeCaret(position);
    setFocus();
}

QString TLexoraMemo::CharsAt(qint32 first, qint32 last)
{
    const int s = selStart();
    setSelStart(first);
    setSelLength(last - first + 1);
    const QString result = selText();
    setSelStart(s);
    return result;
}

void TLexoraMemo::Replace(const QString &searchText, const QString &newText)
{
    const int s = selStart();
    const int len = int(wholeText().size());
    const int p = findText(searchText, s, len - s);
    if (p < 0)
        return;
    setSelStart(p);
    setSelLength(int(searchText.size()));
    replaceSelection(newText);
    setSelStart(s);
}

void TLexoraMemo::setLogicalFontHeight(int height)
{
    m_fontHeight = height;
    setFont(FontHeight::apply(font(), height));
}

void TLexoraMemo::setViewFont(const QFont &f, int logicalHeight)
{
    m_fontHeight = logicalHeight;
    setFont(FontHeight::apply(f, logicalHeight));
}

void TLexoraMemo::zoomBy(int steps)
{
    setLogicalFontHeight(FontHeight::zoomed(m_fontHeight, steps));
}

void TLexoraMemo::wheelEvent(QWheelEvent *event)
{
    // The view's own Ctrl+wheel zoom would change the font without the height the settings store.
    if (event->modifiers() & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        if (delta != 0)
            zoomBy(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void TLexoraMemo::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
    else
        QPlainTextEdit::contextMenuEvent(event);
}
