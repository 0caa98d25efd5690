#pragma once
// Test support for the client: a temporary home for the settings files, a fake office
// server (the middleware's server socket over an in-memory SQLite copy of Employees and
// Audit) on a free loopback port, and a driver that acts on modal dialogs when they open.
#include "ClientSession.h"
#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "middleware/AstaServerHandler.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class TAstaServerSocket;
class TConfig;
class TDM;
class TMainForm;
class QDialog;
class QWidget;
struct sqlite3;

namespace clienttest {

using testsupport::waitFor;

// It is the server socket's handler: it runs the clients' SQL on the office database,
// relays 1900 texts as broadcasts and answers 1700 with settingsText.
class FakeOffice : private TAstaServerHandler {
public:
    FakeOffice();
    ~FakeOffice();

    // Starts listening (again) on port, or on a free port when 0.
    void start(quint16 port = 0);
    void stop();
    quint16 port() const { return m_port; }

    // Runs SQL on the office database directly (no recording).
    void exec(const QString& sql);
    // The first column of every row of a select, as text ("" for NULL).
    QStringList column(const QString& sql);
    QString value(const QString& sql);
    void addEmployee(const QString& id, const QString& name, int type, const QVariant& password = QString(),
        const QVariant& level = QString("0"));

    // Every SQL text the clients sent, in order; coded messages as "1900 " + text.
    QStringList statements;
    QStringList codedMessages;
    int settingsRequests = 0;
    // The text the 1700 reply carries; the reply has no items when replyWithoutItems. Its
    // stream ports are free ones, so tests running side by side do not share them.
    QString settingsText;
    bool replyWithoutItems = false;
    // A statement containing this text gets an error reply.
    QString failWhenContains;
    void broadcast(const QString& text);
    int clientCount() const;

private:
    TAstaResultSet SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& SQLString, asta::TAstaSelectSQLOptions Options, const TAstaParamList& Params) override;
    TAstaExecResult ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& DataBaseStr, const QString& SQLString, const TAstaParamList& ParamList) override;
    void CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg) override;
    TAstaParamList CodedParamList(
        TCustomWinSocket* ClientSocket, qint32 MsgID, const TAstaParamList& Params) override;
    // A statement containing failWhenContains fails.
    void recordStatement(const QString& sql);

    std::unique_ptr<TAstaServerSocket> m_server;
    sqlite3* m_db = nullptr;
    quint16 m_port = 0;
};

// Settings in a temporary home; the settings created and loaded by the fixture or the main
// form.
class ClientTest : public ::testing::Test {
protected:
    ClientTest();
    ~ClientTest() override;
    void SetUp() override;
    void TearDown() override;

    // Writes the per-user settings file before the settings load it.
    void writeLocalSettings(const QString& text);
    QString localSettingsFile() const;
    // Creates and loads the settings (tests without a main form).
    void loadConfig();
    // Creates the main form; config becomes its settings.
    void createMainForm();
    // Creates dm connected to the fake office (waits for the connect).
    void connectDM(bool waitConnected = true);
    // Runs the session over dm and shows dm's questions and messages: through the main
    // form when there is one.
    void attachDM();
    // Creates the main form (ShowTips off unless the settings file says otherwise), then dm,
    // and logs in through the log-in dialog; waits for the punch-in.
    void startLoggedIn(const QString& id, const QString& password);
    // As a logged-in member: the settings' EmployeeID, type and the published address.
    void logInAs(const QString& id, int type, const QString& address = "10.0.0.7");
    // Ends the session, the connection module (punch-out), the main form and the settings
    // in the program's order; TearDown does it at the latest.
    void endSession();

    QTemporaryDir home;
    FakeOffice office;
    std::unique_ptr<MessageBoxRecorder> boxes;
    // The member's settings (the main form's when there is one), the connection module,
    // the session over it (which goes with the module) and the main form; null until made.
    TConfig* config = nullptr;
    TDM* dm = nullptr;
    QPointer<ClientSession> session;
    TMainForm* mainForm = nullptr;

private:
    std::unique_ptr<TConfig> m_ownConfig;
};

// Fills the log-in dialog and presses OK.
void logInWith(QDialog* dialog, const QString& id, const QString& password);
// Runs action on the modal dialog with the objectName when it opens (once).
void whenDialogOpens(const QString& objectName, std::function<void(QDialog*)> action, int timeoutMs = 10000);
// The modal dialog open now with that objectName, or null.
QDialog* openDialog(const QString& objectName);
// The least width at which a window manager shows a window's whole title: the title in a
// bold title font beside the window's icon and its three buttons.
int widthForTitle(const QString& title);
// Answers every real (not recorded) modal box as it opens, with answer(box); keeps the
// title and width each box had when it opened.
class BoxDriver {
public:
    explicit BoxDriver(std::function<void(QWidget*)> answer);
    ~BoxDriver();
    QStringList titles;
    QList<int> widths;

private:
    std::unique_ptr<QObject> m_timer;
    QPointer<QWidget> m_seen;
};

} // namespace clienttest
