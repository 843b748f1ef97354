// SPDX-License-Identifier: GPL-3.0-or-later
// View > Encoding: the encoding a book is read in, when the one its bytes were found to be in is
// wrong. It comes after every item the View menu has had, so that their places and access keys stay
// as they were. The choice is the reader's for one book: it is kept per book and read again at
// every open, and the status bar says which encoding the shown book is in.
#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "common/IniFile.h"
#include "common/LexoraError.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace {
const QString EncodingsSection = QStringLiteral("Encodings");
} // namespace

void TMainForm::createEncodingMenu()
{
    m_viewMenu->addSeparator();
    m_encodingMenu = m_viewMenu->addMenu(QStringLiteral("&Encoding"));
    m_encodingMenu->setObjectName(QStringLiteral("encodingMenu"));
    m_encodingGroup = new QActionGroup(this);
    const auto addItem = [this](const QString &caption, std::optional<TextEncoding::Encoding> encoding) {
        QAction *action = m_encodingMenu->addAction(caption);
        action->setCheckable(true);
        action->setData(encoding ? TextEncoding::name(*encoding) : QString());
        m_encodingGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, encoding] {
            ErrorBoundary::run(this, [this, encoding] { chooseEncoding(encoding); });
        });
    };
    addItem(tr("&Automatic"), std::nullopt);
    QString group;
    for (const TextEncoding::EncodingInfo &e : TextEncoding::encodings()) {
        if (!*e.group)
            continue;
        if (group != QLatin1String(e.group))
            m_encodingMenu->addSeparator();
        group = QLatin1String(e.group);
        addItem(tr("%1 (%2)").arg(QLatin1String(e.name), tr(e.group)), e.encoding);
    }
    m_encodingGroup->actions().constFirst()->setChecked(true);

    m_encodingLabel = new QLabel(this);
    m_encodingLabel->setObjectName(QStringLiteral("encodingLabel"));
    statusBar()->addPermanentWidget(m_encodingLabel);
    LexoraMemo->setEncodingChooser([this](const QString &path) { return chosenEncoding(path); });
    connect(LexoraMemo->document(), &BookDocument::loaded, this, &TMainForm::showEncoding);
    connect(LexoraMemo->document(), &BookDocument::loadFailed, this, &TMainForm::showEncoding);
}

std::optional<TextEncoding::Encoding> TMainForm::chosenEncoding(const QString &path) const
{
    TextEncoding::Encoding encoding;
    const QString stored = IniFile->ReadText(EncodingsSection, path, QString(), IniText::KeyMatch::Exact);
    if (path.isEmpty() || !TextEncoding::fromName(stored, &encoding))
        return std::nullopt;
    return encoding;
}

void TMainForm::chooseEncoding(std::optional<TextEncoding::Encoding> encoding)
{
    // Without a book there is nothing to read again and no book to keep the choice for.
    if (!LexoraMemo->isBookShown()) {
        showEncoding();
        return;
    }
    const QString path = LexoraMemo->FileName;
    // The bookmarks and the place are kept first: the tree is read again with the book.
    const QString failed = saveBookSettings();
    if (!failed.isEmpty()) {
        showEncoding();
        throw LexoraError(failed);
    }
    if (encoding)
        IniFile->WriteText(EncodingsSection, path, TextEncoding::name(*encoding), IniText::KeyMatch::Exact);
    else
        IniFile->DeleteKey(EncodingsSection, path, IniText::KeyMatch::Exact);
    const int caret = LexoraMemo->selStart();
    LexoraMemo->LoadBook([this, caret](bool loaded) {
        ErrorBoundary::run(this, [&] { bookReread(caret, loaded); });
        showEncoding();
    });
}

void TMainForm::bookReread(int caret, bool loaded)
{
    if (!loaded && !LexoraMemo->isBookShown())
        throw LexoraError(LexoraMemo->lastLoadError());
    LexoraMemo->setSelStart(caret);
    QTimer::singleShot(0, LexoraMemo, [memo = LexoraMemo] { memo->centerCursor(); });
    if (!loaded)
        reportDamagedBookmarks();
    // The bookmark file takes the form of the encoding now in use.
    SaveBooksettingsMenuItemClick();
}

void TMainForm::showEncoding()
{
    const bool shown = LexoraMemo->isBookShown();
    m_encodingLabel->setText(shown ? TextEncoding::name(LexoraMemo->encoding()) : QString());
    const std::optional<TextEncoding::Encoding> chosen =
        shown ? chosenEncoding(LexoraMemo->FileName) : std::nullopt;
    const QString name = chosen ? TextEncoding::name(*chosen) : QString();
    for (QAction *action : m_encodingGroup->actions())
        action->setChecked(action->data().toString() == name);
}
