#pragma once
// The real server program for benchmarks: KestrovaHub copied into a temporary program
// folder whose office database (made by kestrova-initdb) holds a given number of
// employees "E00000", "E00001", ..., started offscreen on a free loopback port with
// temporary home and XDG folders, in a session of its own (setsid).
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <sys/resource.h>

class BenchServer {
public:
    BenchServer(const QString& serverBin, const QString& initdbBin, int employees);
    ~BenchServer();

    // Before start: the server may open at most openFiles descriptors (0: no limit).
    void setOpenFilesLimit(rlim_t openFiles) { m_openFiles = openFiles; }
    // Before start: the server logs no warnings and its error output is discarded, so an
    // attack's rejected requests cost it no logging.
    void setQuiet() { m_quiet = true; }

    // Starts the server with the given switches and waits until it accepts connections.
    bool start(const QStringList& switches);
    // Ends the server this object started (by its PID) and waits for it.
    void stop();

    bool running() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    static QString employeeId(int n);

private:
    QTemporaryDir m_temp;
    QString m_programFolder;
    QProcess m_process;
    quint16 m_port = 0;
    rlim_t m_openFiles = 0;
    bool m_quiet = false;
};

// Waits, processing this thread's events, until condition holds or timeoutMs passed.
bool waitEvents(const std::function<bool()>& condition, int timeoutMs);
