#include "TDM.h"

#include "ClientLogging.h"
#include "Config.h"
#include "DataFns.h"
#include "Guarded.h"
#include "VelmoraFile.h"
#include "VelmoraNet.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientDataSet.h"
#include "middleware/AstaClientSocket.h"
#include "middleware/SocketErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {
// A public page that answers a plain GET with "Current IP Address: a.b.c.d</body>".
const char* const defaultAddressPage = "http://checkip.dyndns.org/";
} // namespace

TDM::TDM(TConfig& config, QObject* parent, quint16 port)
    : QObject(parent)
    , Config(config)
    , AstaClientSocket1(new TAstaClientSocket(this))
    , Qry1(new TAstaClientDataSet(this))
    , Qry2(new TAstaClientDataSet(this))
{
    setObjectName(QStringLiteral("DM"));
    AstaClientSocket1->setObjectName(QStringLiteral("AstaClientSocket1"));
    Qry1->setObjectName(QStringLiteral("Qry1"));
    Qry2->setObjectName(QStringLiteral("Qry2"));
    Qry1->AstaClientSocket = AstaClientSocket1;
    Qry2->AstaClientSocket = AstaClientSocket1;
    AstaClientSocket1->Port = port ? port : ServerPortFromParameters(QCoreApplication::arguments().mid(1));
    AstaClientSocket1->AppName = QStringLiteral("Kestrova");

    // Every socket event runs guarded: what escapes a handler is shown, never lost in Qt.
    AstaClientSocket1->OnConnect
        = [this](TAstaClientSocket* s) { RunGuarded([&] { AstaClientSocket1Connect(s); }); };
    AstaClientSocket1->OnDisconnect
        = [this](TAstaClientSocket* s) { RunGuarded([&] { AstaClientSocket1Disconnect(s); }); };
    AstaClientSocket1->OnError
        = [this](TAstaClientSocket* s, asta::TErrorEvent e, int& code, const QString& message) {
              qCInfo(lcClientDM).noquote() << "socket error" << code << message;
              RunGuarded([&] { AstaClientSocket1Error(s, e, code); });
              code = 0;
          };
    AstaClientSocket1->OnServerBroadcast = [this](TAstaClientSocket* s, const QString& text) {
        RunGuarded([&] { AstaClientSocket1ServerBroadcast(s, text); });
    };
    AstaClientSocket1->OnCodedMessage = [this](TAstaClientSocket* s, qint32 id, const QString& text) {
        RunGuarded([&] { AstaClientSocket1CodedMessage(s, id, text); });
    };
    DataModuleCreate();
}

TDM::~TDM()
{
    // The program is ending: events that arrive while the punch-out waits for its answers
    // (a connect, a request from a colleague) start nothing any more.
    AstaClientSocket1->OnConnect = nullptr;
    AstaClientSocket1->OnDisconnect = nullptr;
    AstaClientSocket1->OnError = nullptr;
    AstaClientSocket1->OnServerBroadcast = nullptr;
    AstaClientSocket1->OnCodedMessage = nullptr;
    DataModule1Destroy();
}

quint16 TDM::ServerPortFromParameters(const QStringList& parameters)
{
    for (const QString& p : parameters) {
        const qsizetype at = p.indexOf(QStringLiteral("Port="), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        bool ok = false;
        const uint port = p.mid(at + 5).trimmed().toUInt(&ok);
        if (ok && port > 0 && port <= 65535)
            return quint16(port);
        qCWarning(lcClientDM) << "ignoring the parameter" << p << ": no port number";
        break;
    }
    return 9000;
}

QString TDM::AddressPageURL()
{
    const QString url = qEnvironmentVariable("KESTROVA_ADDRESS_PAGE_URL");
    return url.isEmpty() ? QString::fromLatin1(defaultAddressPage) : url;
}

void TDM::DataModuleCreate()
{
    AstaClientSocket1->Address = Config.IPAddr;
    AstaClientSocket1->setActive(true);
}

void TDM::DataModule1Destroy()
{
    try {
        PunchOut(*this);
    } catch (const Exception& e) {
        emit punchOutFailed(e.message());
    } catch (const std::exception& e) {
        emit punchOutFailed(QString::fromLocal8Bit(e.what()));
    }
}

void TDM::AstaClientSocket1Connect(TAstaClientSocket*)
{
    qCInfo(lcClientDM) << "connected to" << AstaClientSocket1->Address << AstaClientSocket1->Port;
    FetchServerSettings();
    emit connected();
}

void TDM::AstaClientSocket1Disconnect(TAstaClientSocket*)
{
    qCInfo(lcClientDM) << "connection lost; reconnecting in 2000 ms";
    AstaClientSocket1->StartReconnectTimer(2000);
}

void TDM::AstaClientSocket1Error(TAstaClientSocket*, asta::TErrorEvent, int& ErrorCode)
{
    const int code = ErrorCode;
    ErrorCode = 0; // a socket error never becomes an exception
    if (code == asta::WSAECONNABORTED)
        return;
    const QString text = Translate(QCoreApplication::translate("TDM", "Design time socket Error "))
        + QString::number(code) + QStringLiteral("\r\n")
        + Translate(QCoreApplication::translate("TDM", "Unable to Connect to ")) + AstaClientSocket1->Address
        + Translate(QCoreApplication::translate("TDM", " Port ")) + QString::number(AstaClientSocket1->Port)
        + QStringLiteral("\n")
        + Translate(QCoreApplication::translate("TDM", "Is the Kestrova Server running?"));
    emit connectFailed(text);
}

void TDM::Reconnect(const QString& address)
{
    if (!address.isNull()) {
        AstaClientSocket1->Address = address;
        Config.IPAddr = address;
        const Outcome written = Config.WriteLocalFile();
        if (!written.ok)
            emit settingsNotWritten(written);
    }
    AstaClientSocket1->setActive(true);
}

void TDM::AstaClientSocket1ServerBroadcast(TAstaClientSocket*, const QString& S)
{
    if (S == QStringLiteral("SaveIniFile")) {
        FetchServerSettings();
        emit captureSettingsChanged();
        return;
    }
    ContactMessage(S);
}

void TDM::AstaClientSocket1CodedMessage(TAstaClientSocket*, qint32 MsgID, const QString&)
{
    // Messages the server sends to this client alone carry nothing the client acts on.
    qCDebug(lcClientDM) << "coded message" << MsgID << "ignored";
}

void TDM::FetchServerSettings()
{
    TAstaParamList request;
    request.Add(QString(), asta::ftString, QString());
    TAstaParamList reply;
    try {
        reply = AstaClientSocket1->SendCodedParamList(office::ServerSettingsParamList, request);
    } catch (const ESocketError& e) {
        // No reply: go on with the settings in Config.
        qCWarning(lcClientDM).noquote() << "no reply to the settings request:" << e.message();
        return;
    } catch (const EDatabaseError& e) {
        qCWarning(lcClientDM).noquote() << "the server refused the settings request:" << e.message();
        return;
    }
    if (reply.Count() > 0)
        SaveTextToFile(reply[0].AsString(), Config.ServerSettingsFolder + TConfig::SettingsFileName);
    Config.ReadServerSettings();
    QCoreApplication::processEvents();
}

QString TDM::GetExternalIPAddress()
{
    if (!m_http)
        m_http = new QNetworkAccessManager(this);
    QNetworkRequest request { QUrl(AddressPageURL()) };
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(
        QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setTransferTimeout(HttpTimeout);
    QPointer<QNetworkReply> reply = m_http->get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (!reply)
        return QString();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcClientDM).noquote()
            << "address page" << AddressPageURL() << "failed:" << reply->errorString();
        return QString();
    }
    const QString address = AddressFromPage(QString::fromUtf8(reply->readAll()));
    // The page is outside our control: only a plain IPv4 address is published.
    QHostAddress parsed;
    if (address.isEmpty() || !parsed.setAddress(address)
        || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        qCWarning(lcClientDM) << "address page" << AddressPageURL() << "reported no address";
        return QString();
    }
    return address;
}
