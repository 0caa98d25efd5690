#pragma once
// The real server program for benchmarks: KestrovaHub copied into a temporary program
// folder whose office database (made by kestrova-initdb) holds a given number of
// employees "E00000", "E00001", ..., started offscreen on a free loopback port with
// temporary home and XDG folders.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class BenchServer {
public:
    BenchServer(const QString& serverBin, const QString& initdbBin, int employees);
    ~BenchServer();

    // Starts the server with the given switches and waits until it accepts connections.
    bool start(const QStringList& switches);
    // Ends the server this object started (by its PID) and waits for it.
    void stop();

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    static QString employeeId(int n);

private:
    QTemporaryDir m_temp;
    QString m_programFolder;
    QProcess m_process;
    quint16 m_port = 0;
};

// Waits, processing this thread's events, until condition holds or timeoutMs passed.
bool waitEvents(const std::function<bool()>& condition, int timeoutMs);
