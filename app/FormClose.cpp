// SPDX-License-Identifier: GPL-3.0-or-later
// How the main window closes: the character let go, the book's settings and then the settings
// saved, each step able to stop the close; and the end of the session, which saves the same with
// no one there to ask.
#include "app/Lexora.h"

#include "app/ErrorBoundary.h"
#include "book/LexoraMemo.h"
#include "common/LexoraError.h"
#include "speech/CharacterControl.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

void TMainForm::closeStep(const std::function<void()> &step)
{
    if (!m_closeFailed)
        step();
    else
        ErrorBoundary::run(this, step);
}

bool TMainForm::FormClose()
{
    if (m_characterControl->AgentReady() && !m_characterControl->PuppetFile().isEmpty())
        closeStep([this] { m_characterControl->characterUnload(); });
    bool stay = false;
    closeStep([this, &stay] {
        const QString failed = saveBookSettings();
        if (failed.isEmpty())
            return;
        // While the session ends no one is there to answer: what can be saved is.
        if (m_sessionEnding || qApp->isSavingSession()) {
            std::fprintf(stderr, "Lexora Reader: %s\n", qPrintable(ErrorBoundary::boxText(failed)));
            return;
        }
        // The reading place is stored; only the new bookmarks are at stake, and the user decides.
        stay = !LoseBookmarksBox(
            tr("%1\n\nThe bookmarks of %2 have changed, and the change cannot be "
               "saved. Close anyway and lose it?")
                .arg(ErrorBoundary::boxText(failed), QFileInfo(LexoraMemo->FileName).fileName()),
            tr("&Close Anyway"));
    });
    if (stay)
        return false;
    closeStep([this] { SaveSettings(); });
    m_closed = true;
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Once the session has ended everything is saved; the window only goes.
    if (m_closed) {
        event->accept();
        return;
    }
    // A close request can arrive while a large book is being laid out; it is taken up once the
    // book is in place.
    // The window goes at once, so the user sees the close taken.
    if (LexoraMemo->isLoading()) {
        event->ignore();
        hide();
        QTimer::singleShot(100, this, [this] { close(); });
        return;
    }
    bool closed = false;
    const bool failed = !ErrorBoundary::run(this, [&] { closed = FormClose(); });
    if (closed) {
        event->accept();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    if (isHidden())
        show();
    // The failure was shown and the window stays open, so nothing is lost unseen; a user who closes
    // again has seen it and is not kept in a window that can never close. A user who chose to stay
    // has seen nothing fail.
    if (failed)
        m_closeFailed = true;
    event->ignore();
}

bool TMainForm::endSession(bool final)
{
    if (m_closed)
        return true;
    if (LexoraMemo->isLoading())
        return false;
    m_sessionEnding = true;
    const auto attempt = [](const std::function<void()> &step) {
        try {
            step();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Lexora Reader: %s\n", e.what());
        }
    };
    attempt([this] {
        const QString failed = saveBookSettings();
        if (!failed.isEmpty())
            throw LexoraError(failed);
    });
    attempt([this] { SaveSettings(); });
    m_sessionEnding = false;
    if (final)
        m_closed = true;
    return true;
}
