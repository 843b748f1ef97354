// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TMainForm;

// The surroundings a test of the main window needs, made fresh and put back when it goes: a
// temporary folder that is the current folder (the window looks for its help document there) and
// holds the settings (XDG_CONFIG_HOME names its "config" folder), so that no test reads or writes
// the user's own; and the error boundary's messages collected instead of shown in a modal box that
// nobody would close.
class MainFormFixture
{
public:
    MainFormFixture();
    ~MainFormFixture();
    MainFormFixture(const MainFormFixture &) = delete;
    MainFormFixture &operator=(const MainFormFixture &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The settings folder. It holds an empty settings file, as after an earlier run; a test may
    // replace it or remove it (a first run).
    QString configPath() const;

    // Writes a small book into the folder: a legal header, then chapters "CHAPTER 1" to
    // "CHAPTER chapters" of sixty lines each. Returns its path.
    QString writeBook(const QString &name, int chapters) const;

    // Lets form finish reading the book it was asked for (Open Book, Recent Books, the remembered
    // book) and take the steps that follow; false when it was still reading after a minute.
    static bool settle(TMainForm &form);

    // The messages the error box would have shown, in order.
    const QStringList &errors() const { return m_errors; }
    QStringList takeErrors();

private:
    QTemporaryDir m_dir;
    QString m_previousCurrent;
    QByteArray m_previousConfig;
    bool m_hadConfig = false;
    QStringList m_errors;
};
