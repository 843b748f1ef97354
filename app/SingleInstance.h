// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

// Keeps one running reader per user and settings file. Two readers on one settings file would each
// write it, and the bookmark files of their books, on closing, and the last one to close would
// silently undo the other's changes. The first launch holds a lock file and listens on a local
// (Unix domain) socket; a later launch hands its book over that socket to the running reader and
// ends. Both are the system's own, without Qt Network, whose libraries (Kerberos, the proxy
// library and their kin) a start would otherwise load only for this.
//
// Both live in a folder no other user can reach: $XDG_RUNTIME_DIR when it is a folder of ours open to
// us alone (mode 0700, not a link), else "lexora-reader" in the cache folder ($XDG_CACHE_HOME or
// ~/.cache), made with mode 0700 and checked the same way. In a shared folder such as /tmp another
// user could hold the lock first (no reader would start) or listen on the socket (and learn every
// book opened). Their names carry the user id and a short hash of the settings file's path (after
// resolving "..", and symbolic links of its folder), so that readers with another settings file
// (another XDG_CONFIG_HOME) never meet.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Start {
        Running,    // this process is the reader; launches that follow arrive as launchedAgain
        HandedOver, // the running reader took the book; this process should end
        NoAnswer,   // a reader holds the settings file but did not answer in time
    };
    Q_ENUM(Start)

    explicit SingleInstance(const QString &settingsPath, QObject *parent = nullptr);
    // Stops listening and releases the lock, so that the next launch becomes the reader.
    ~SingleInstance() override;

    // Becomes the running reader, or hands bookPath (absolute, or empty for none) to the one that
    // runs. Runs the event loop while it waits. A reader that is closing down is waited for; one
    // that does not take the book within answerTimeout gives NoAnswer. When the lock file cannot
    // be made at all (no private folder, or an unwritable one) this process runs on its own: Running.
    Start start(const QString &bookPath, std::chrono::milliseconds answerTimeout = std::chrono::seconds(5));

    // Launches are answered as soon as the event loop runs, but delivered only from this call on:
    // the main window does not exist yet while it loads the remembered book, and that load runs the
    // event loop. The ones that came before are delivered first, in the order they came.
    void deliverLaunches();

    // The folder of the lock file and the socket; empty when there is no private one.
    static QString privateFolder();
    const QString &lockFilePath() const { return m_lockPath; }
    // The socket's full path.
    const QString &serverName() const { return m_serverName; }

signals:
    // Another launch with the same settings file handed over bookPath (empty when it named none).
    void launchedAgain(const QString &bookPath);

private:
    enum class Attempt { NoServer, Dropped, Silent, Acknowledged };
    enum class Lock { Taken, Held, Failed };
    Lock tryLock();
    void unlock();
    Attempt handOverOnce(const QByteArray &message, std::chrono::milliseconds timeout);
    void listen();
    void stopListening();
    void acceptLaunches();
    // Reads the launch's book, then its confirmation; what was read is kept between calls.
    void readLaunch(int fd);
    void endLaunch(int fd);
    void deliver(const QString &bookPath);

    // A later launch connected to this reader.
    struct Launch {
        QSocketNotifier *notifier = nullptr; // readable; a child of this object
        QByteArray received;                 // not yet taken
        std::optional<QString> book;         // once read and acknowledged
    };

    QString m_folder;
    QString m_lockPath;
    QString m_serverName;
    int m_lockFd = -1; // the lock file, open and locked while this process is the reader
    int m_listenFd = -1;
    QSocketNotifier *m_listener = nullptr;
    std::map<int, Launch> m_launches; // by socket
    bool m_delivering = false;
    QStringList m_pending;
};
