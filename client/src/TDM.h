#pragma once
// TDM: the client's connection module. It holds the one connection to the server, the two
// datasets every SQL statement of the client runs on, and the address the member
// publishes. It connects when created, fetches the shared network settings and runs the
// main window's log-in steps on every connect, reconnects 2000 ms after a lost
// connection, asks the member what to do on a socket error, handles the server's
// broadcasts and punches the member out when it is destroyed.
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include "middleware/AstaTypes.h"

class TAstaClientSocket;
class TAstaClientDataSet;
class QNetworkAccessManager;

#include "ClientLogging.h"

class TDM : public QObject {
    Q_OBJECT
public:
    // Points the socket at Config->IPAddr and the port and starts the first connect. The
    // port 0 stands for 9000 or the program's "Port=" parameter. The socket's events are
    // bound to the handlers below.
    explicit TDM(QObject* parent = nullptr, quint16 port = 0);
    // Punches the member out while connected (DataModule1Destroy).
    ~TDM() override;

    TAstaClientSocket* AstaClientSocket1;
    TAstaClientDataSet* Qry1;
    TAstaClientDataSet* Qry2;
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

private:
    QNetworkAccessManager* m_http = nullptr;
};

// The message numbers the client uses.
constexpr qint32 ServerSettingsParamList = 1700;
constexpr qint32 ContactMessageID = 1900;

extern TDM* DM;
