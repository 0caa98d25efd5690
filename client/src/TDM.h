#pragma once
// TDM: the client's connection module. It holds the one connection to the server, the two
// datasets every SQL statement of the client runs on, and the address the member
// publishes. It connects when created, fetches the shared network settings on every
// connect, reconnects 2000 ms after a lost connection, handles the server's broadcasts and
// punches the member out when it is destroyed.
//
// It shows nothing and knows no window: what the member must see or answer is announced
// through signals, which the main window connects to; answers come back through
// AnswerContact and Reconnect. Connections to the question signals must be direct (the
// default on one thread), so that the answer is sent while the request is handled.
#include "OfficeContract.h"
#include "Outcome.h"
#include "middleware/AstaTypes.h"

#include <QObject>
#include <QString>

class TAstaClientSocket;
class TConfig;
class TAstaClientDataSet;
class QNetworkAccessManager;

class TDM : public QObject {
    Q_OBJECT
public:
    // Points the socket at config's IPAddr and the port and starts the first connect. The
    // port 0 stands for 9000 or the program's "Port=" parameter. The socket's events are
    // bound to the handlers below. config must outlive the module.
    explicit TDM(TConfig& config, QObject* parent = nullptr, quint16 port = 0);
    // Punches the member out while connected (DataModule1Destroy).
    ~TDM() override;

    // The member's settings: the logged-in member, the server address, the shared settings.
    TConfig& Config;
    // The connection, and the two datasets every statement of the client runs on (the
    // second one for statements issued while the first one's rows are read).
    TAstaClientSocket& socket() const { return *AstaClientSocket1; }
    TAstaClientDataSet& query1() const { return *Qry1; }
    TAstaClientDataSet& query2() const { return *Qry2; }
    // The address this client publishes to its colleagues; set on every connect.
    QString MyIPAddress;
    // How long the what-is-my-address page may take (ms).
    int HttpTimeout = 15000;

    // Asks the server for its shared settings (1700), stores the copy and reads it.
    void FetchServerSettings();
    // This computer's public address as the what-is-my-address page reports it; empty on
    // any failure.
    QString GetExternalIPAddress();

    // The what-is-my-address page: $KESTROVA_ADDRESS_PAGE_URL when set, else the public page.
    static QString AddressPageURL();
    // The server port: the number after "Port=" in the first program parameter that
    // contains it (letter case ignored), else 9000.
    static quint16 ServerPortFromParameters(const QStringList& parameters);

    // Socket events.
    void DataModuleCreate();
    void DataModule1Destroy();
    void AstaClientSocket1Connect(TAstaClientSocket* Sender);
    void AstaClientSocket1Disconnect(TAstaClientSocket* Sender);
    void AstaClientSocket1Error(TAstaClientSocket* Sender, asta::TErrorEvent ErrorEvent, int& ErrorCode);
    void AstaClientSocket1ServerBroadcast(TAstaClientSocket* Sender, const QString& S);
    void AstaClientSocket1CodedMessage(TAstaClientSocket* Sender, qint32 MsgID, const QString& S);

    // The person-to-person branch of the broadcast handler (every text but "SaveIniFile").
    void ContactMessage(const QString& S);
    // The member's answer to a contactAsked request: sends "YesKnock"/"NoKnock" (view 0) or
    // "YesScreen"/"NoScreen" (view 1) from the member logged in now to sender.
    void AnswerContact(const QString& sender, quint16 view, bool yes);
    // The member's answer to connectFailed: with a non-null address the socket moves
    // there and the address is stored as the server address (settingsNotWritten when the
    // per-user file cannot be written); then it connects again.
    void Reconnect(const QString& address = QString());

signals:
    // A connect succeeded and the shared settings are read: the log-in steps may run.
    void connected();
    // The server saved its shared settings anew and they are read again.
    void captureSettingsChanged();
    // A connect failed with text (error, address, port): the member may try again
    // (Reconnect) or leave the client unconnected.
    void connectFailed(const QString& text);
    // The notification sound before a contact question; fileName is a file that exists.
    void soundRequested(const QString& fileName);
    // The colleague sender asks to see the member's camera (view 0) or screen (view 1);
    // question is the text to put to the member. Answer with AnswerContact.
    void contactAsked(const QString& sender, quint16 view, const QString& question);
    // A present colleague consented: open a viewer on their view (0 camera, 1 desktop).
    void viewerRequested(const QString& employeeID, quint16 view);
    // A colleague refused a request; text says so.
    void contactRefused(const QString& text);
    // The punch-out at the end failed with text.
    void punchOutFailed(const QString& text);
    // The per-user settings file could not be written: what to show.
    void settingsNotWritten(const Outcome& outcome);

private:
    TAstaClientSocket* AstaClientSocket1;
    TAstaClientDataSet* Qry1;
    TAstaClientDataSet* Qry2;
    QNetworkAccessManager* m_http = nullptr;
};

