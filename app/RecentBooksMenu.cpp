// SPDX-License-Identifier: GPL-3.0-or-later
// File > Recent Books: the books opened last, each opening at its remembered place.
#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "common/IniFile.h"
#include "common/LexoraError.h"
#include "common/RecentBooks.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

void TMainForm::createRecentBooksMenu(QMenu *file)
{
    // After the File menu's own items and with an access key none of them has, so every key they had
    // does what it did.
    m_recentBooksMenu = file->addMenu(QStringLiteral("&Recent Books"));
    m_recentBooksMenu->setObjectName(QStringLiteral("recentBooksMenu"));
    connect(m_recentBooksMenu, &QMenu::aboutToShow, this, &TMainForm::fillRecentBooksMenu);
}

void TMainForm::fillRecentBooksMenu()
{
    m_recentBooksMenu->clear();
    const QStringList books = RecentBooks(*IniFile).books();
    for (int i = 0; i < books.size(); ++i) {
        const QString path = books.at(i);
        // Numbered access keys 1 to 9, then 0, as file menus do. A "&" of the name is shown as one,
        // not taken for an access key ("Tom & Jerry.txt").
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const QString caption = QStringLiteral("&%1 %2").arg(QString::number((i + 1) % 10), name);
        QAction *action = m_recentBooksMenu->addAction(caption);
        action->setData(path);
        action->setToolTip(QDir::toNativeSeparators(path));
        action->setStatusTip(QDir::toNativeSeparators(path));
        connect(action, &QAction::triggered, this,
                [this, path] { ErrorBoundary::run(this, [&] { openRecentBook(path); }); });
    }
    if (books.isEmpty())
        m_recentBooksMenu->addAction(tr("(none yet)"))->setEnabled(false);
}

void TMainForm::openRecentBook(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        RecentBooks(*IniFile).remove(path);
        throw LexoraError(tr("The book %1 is no longer there; it was taken off Recent Books")
                              .arg(QDir::toNativeSeparators(path)));
    }
    openBook(path);
}
