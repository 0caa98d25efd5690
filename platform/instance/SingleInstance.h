#pragma once
// Guards a program against a second start in the same desktop session.
//
// The first instance holds a lock file named after its mutex in the session's runtime
// folder (XDG_RUNTIME_DIR, or the temporary folder without one) and a machine-wide one
// ("Global\" + mutex name) in /tmp; both stay held until the process ends. A second start
// finds the session lock taken, pokes the running instance through a local socket named
// after the registered message and ends. A lock left by a process that died is taken over.
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance {
public:
    SingleInstance(const QString& mutexName, const QString& messageName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True for the first instance (the locks are now held). False when another instance
    // holds the session lock; the running instance has then been poked. Needs no
    // application object.
    bool acquire();

    // The first instance listens for the pokes of later starts (needs the application
    // object). The running instance ignores them: a second start changes nothing for it.
    void listen();

    // Number of pokes received (for tests and diagnostics).
    int pokesReceived() const { return m_pokes; }

    static QString sessionFolder();
    QString sessionLockPath() const;
    QString globalLockPath() const;
    QString socketPath() const;

private:
    void poke() const;

    QString m_mutexName;
    QString m_messageName;
    std::unique_ptr<QLockFile> m_sessionLock;
    std::unique_ptr<QLockFile> m_globalLock;
    std::unique_ptr<QLocalServer> m_server;
    int m_pokes = 0;
};
