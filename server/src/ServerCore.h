#pragma once
// The server without its window: the middleware server socket, the request handlers
// (OfficeRequests), the session data module that serves the single-session model, the
// settings and the security file. main() makes one and starts it; the main window, when
// there is one, observes it through its signals and the requests' signals and only shows.
//
// start() runs the start-up in the order the person at the server sees it: the clients'
// database opens (on the "Path" folder when a parameter names one), the switches are read,
// the socket listens, the metadata answers are filled and the sessions of the threading
// model are made; then the settings are loaded and the security file is checked and its
// flag loaded. What those two have to tell goes out through `told`, in order. A step that
// fails ends the serving steps (the later ones do not run): the failure goes to the failure
// handler, the settings are loaded all the same and the security file is left alone.
#include "Config.h"
#include "OfficeRequests.h"
#include "Outcome.h"
#include "Security.h"
#include "TDataModule1.h"
#include "middleware/AstaServerSocket.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ServerCore : public QObject {
    Q_OBJECT
public:
    // parameters: the command line without the program name. programFolder: the session
    // module's folder before start-up moves it (empty: the executable's folder).
    explicit ServerCore(
        const QStringList& parameters, const QString& programFolder = QString(), QObject* parent = nullptr);
    ~ServerCore() override;
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // The start-up above. True when every serving step succeeded.
    bool start();
    // Ends the serving: the port closes, the clients are dropped and the session threads
    // end. What observes the core may go away then.
    void stop();

    // Called inside the catch block of a failing start-up step (the exception is the
    // current one). Unset: the failure is logged.
    void setFailureHandler(std::function<void()> handler) { m_failureHandler = std::move(handler); }

    TAstaServerSocket& socket() { return *m_socket; }
    OfficeRequests& requests() { return *m_requests; }
    TDataModule1& session() { return m_session; }
    TConfig& config() { return m_config; }
    const TSecure& secure() const { return m_secure; }
    // Whether start-up came as far as loading the security file.
    bool securityLoaded() const { return m_securityLoaded; }
    const QStringList& parameters() const { return m_parameters; }

    // The folder a "Path" parameter gives the clients' requests: the text after the first
    // '=' of the first parameter that holds "Path=" (letter case ignored), or empty text;
    // nullopt when no parameter holds "Path" at all.
    static std::optional<QString> PathParameter(const QStringList& parameters);

signals:
    // The clients' database is open; the next steps serve clients.
    void databaseOpened();
    // The socket listens on port.
    void listening(quint16 port);
    // The sessions of the threading model in force are made.
    void sessionsPrepared();
    // Something the person at the server is to be told (the settings, the security file).
    void told(const Outcome& outcome);
    // Every start-up step succeeded.
    void started();

private:
    static std::unique_ptr<TAstaServerSocket> makeSocket();
    void serve();
    void loadSettings();
    void checkSecurityFile();
    void tell(const Outcomes& outcomes);

    QStringList m_parameters;
    TConfig m_config;
    TSecure m_secure;
    bool m_securityLoaded = false;
    bool m_settingsLoaded = false;
    TDataModule1 m_session;
    // Made in this order and freed in the reverse: the socket's session threads end before
    // the handlers and the module they use.
    std::unique_ptr<TAstaServerSocket> m_socket;
    std::unique_ptr<OfficeRequests> m_requests;
    std::function<void()> m_failureHandler;
};
