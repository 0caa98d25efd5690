#pragma once
// ClientSession: what follows every connect of the connection module, in the order the
// member sees it: the log-in (the menu is gone meanwhile; a cancelled log-in ends the
// program), the address this client publishes, the member's own windows (the log window
// and the capture windows, set up with the shared settings just fetched), the punch-in.
//
// It holds no window. The main window observes it: it sets logIn, which runs the log-in
// dialog, and acts on the signals, which must be connected directly (the default on one
// thread), so each step is done before the next one starts.
#include <QObject>
#include <functional>

class TConfig;
class TDM;

class ClientSession : public QObject {
    Q_OBJECT
public:
    // Runs the steps after every connect of dm. config is the member's settings, the ones
    // dm works with; both must outlive the session.
    ClientSession(TConfig& config, TDM& dm, QObject* parent = nullptr);

    TConfig& config() const { return m_config; }
    TDM& dm() const { return m_dm; }

    // Runs the log-in dialog; true when the member logged in. Without it nobody logs in
    // and the steps end with logInCancelled.
    std::function<bool()> logIn;

    // The steps after a successful connect (the shared settings are read by then).
    void AfterConnect();

signals:
    // The member is about to log in: no menu until loggedIn.
    void loggingIn();
    // The log-in was cancelled: the program ends.
    void logInCancelled();
    // The member logged in: the menu is back.
    void loggedIn();
    // The log window (when ShowLogPanels is on) and the capture windows are wanted, set
    // up with the current settings and running.
    void ownWindowsWanted();
    // The member is recorded as present.
    void present();

private:
    TConfig& m_config;
    TDM& m_dm;
};
