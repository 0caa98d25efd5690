#include "ClientFixture.h"
#include "FindChild.h"
#include "ShowOutcome.h"

#include "ClientSession.h"
#include "Config.h"
#include "ConnectionPrompts.h"
#include "ExceptionFilterUnit.h"
#include "TCompletingComboBox.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TfrmLogin.h"
#include "crash/CrashReporter.h"
#include "errors/Exceptions.h"
#include "middleware/AstaClientSocket.h"
#include "middleware/AstaServerSocket.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

namespace clienttest {

namespace {
QString typeName(int sqliteType)
{
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return "ftInteger";
    case SQLITE_FLOAT:
        return "ftFloat";
    default:
        return "ftString";
    }
}
} // namespace

FakeOffice::FakeOffice()
{
    // Two ports that nothing listens on now (both probes held, so they differ).
    QTcpServer cameraProbe;
    QTcpServer desktopProbe;
    cameraProbe.listen(QHostAddress::Any, 0);
    desktopProbe.listen(QHostAddress::Any, 0);
    settingsText = QStringLiteral("[Options]\r\nUseLocalIPs=1\r\nCameraPort=%1\r\nDesktopPort=%2\r\n")
                       .arg(cameraProbe.serverPort())
                       .arg(desktopProbe.serverPort());
    sqlite3_open(":memory:", &m_db);
    exec("CREATE TABLE Employees (EmployeeID TEXT PRIMARY KEY NOT NULL, Name TEXT, Type INTEGER, Password "
         "TEXT, "
         "Level TEXT, IPAddress TEXT, LastIn TEXT, LastOut TEXT)");
    exec("CREATE TABLE Audit (EmployeeID TEXT, IPAddress TEXT, TimeStamp TEXT, Note TEXT)");
}

FakeOffice::~FakeOffice()
{
    stop();
    sqlite3_close(m_db);
}

void FakeOffice::exec(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error);
        sqlite3_free(error);
        throw EDatabaseError(text);
    }
}

QStringList FakeOffice::column(const QString& sql)
{
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    while (sqlite3_step(st) == SQLITE_ROW)
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    return out;
}

QString FakeOffice::value(const QString& sql)
{
    const QStringList rows = column(sql);
    return rows.isEmpty() ? QString() : rows.first();
}

void FakeOffice::addEmployee(
    const QString& id, const QString& name, int type, const QVariant& password, const QVariant& level)
{
    auto q = [](const QVariant& v) {
        return v.isNull() ? QString("NULL") : "'" + v.toString().replace("'", "''") + "'";
    };
    exec(QString("INSERT INTO Employees (EmployeeID,Name,Type,Password,Level) VALUES (%1,%2,%3,%4,%5)")
             .arg(q(id), q(name))
             .arg(type)
             .arg(q(password), q(level)));
}

void FakeOffice::start(quint16 port)
{
    m_server = std::make_unique<TAstaServerSocket>();
    m_server->ListenAddress = QHostAddress::LocalHost;
    m_server->setPort(port);
    m_server->setHandler(this);
    m_server->setActive(true);
    m_port = m_server->ListeningPort();
}

void FakeOffice::recordStatement(const QString& sql)
{
    statements.append(sql);
    if (!failWhenContains.isEmpty() && sql.contains(failWhenContains))
        throw EDatabaseError("Simulated failure of " + sql);
}

TAstaResultSet FakeOffice::SubmitSQL(QObject*, TCustomWinSocket*, const QString&, const QString& sql,
    asta::TAstaSelectSQLOptions, const TAstaParamList&)
{
    recordStatement(sql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    TAstaResultSet result;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i)
        result.Fields.append({ QString::fromUtf8(sqlite3_column_name(st, i)), "ftString", 0 });
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QList<QVariant> row;
        for (int i = 0; i < n; ++i) {
            const int t = sqlite3_column_type(st, i);
            if (first && t != SQLITE_NULL)
                result.Fields[i].TypeName = typeName(t);
            if (t == SQLITE_NULL)
                row.append(QVariant());
            else if (t == SQLITE_INTEGER)
                row.append(qint64(sqlite3_column_int64(st, i)));
            else
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        }
        first = false;
        result.Rows.append(row);
    }
    sqlite3_finalize(st);
    return result;
}

TAstaExecResult FakeOffice::ExecSQLParamList(
    QObject*, TCustomWinSocket*, const QString&, const QString& sql, const TAstaParamList&)
{
    recordStatement(sql);
    exec(sql);
    return { true, {} };
}

void FakeOffice::CodedMessage(TCustomWinSocket*, qint32 MsgID, const QString& Msg)
{
    codedMessages.append(QString::number(MsgID) + " " + Msg);
    if (MsgID == 1900)
        m_server->SendBroadcast(Msg);
}

TAstaParamList FakeOffice::CodedParamList(TCustomWinSocket*, qint32 MsgID, const TAstaParamList& Params)
{
    TAstaParamList reply = Params;
    if (MsgID != 1700)
        return reply;
    ++settingsRequests;
    if (replyWithoutItems)
        reply.Clear();
    else if (reply.Count() > 0)
        reply[0].setValue(settingsText);
    return reply;
}

void FakeOffice::stop()
{
    m_server.reset();
}

void FakeOffice::broadcast(const QString& text)
{
    m_server->SendBroadcast(text);
}

int FakeOffice::clientCount() const
{
    return m_server ? m_server->ClientCount() : 0;
}

ClientTest::ClientTest() = default;
ClientTest::~ClientTest() = default;

void ClientTest::SetUp()
{
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    static bool once = false;
    if (!once) {
        once = true;
        RegisterExpectedExceptionFilter();
        crash::CrashReporter::setReportHook([](const crash::CrashReport& r) {
            ADD_FAILURE() << "crash report: " << r.message.toStdString();
        });
    }
    boxes = std::make_unique<MessageBoxRecorder>(ui::mrOK);
    office.start();
}

void ClientTest::TearDown()
{
    endSession();
    office.stop();
    boxes.reset();
}

void ClientTest::endSession()
{
    delete dm;
    dm = nullptr;
    delete mainForm;
    mainForm = nullptr;
    m_ownConfig.reset();
    config = nullptr;
}

QString ClientTest::localSettingsFile() const
{
    return home.path() + "/data/Velmora/Kestrova.ini";
}

void ClientTest::writeLocalSettings(const QString& text)
{
    ASSERT_TRUE(testsupport::writeFile(localSettingsFile(), text.toUtf8()));
}

void ClientTest::loadConfig()
{
    m_ownConfig = std::make_unique<TConfig>(Program::Client);
    config = m_ownConfig.get();
    ShowOutcome(config->LoadFiles());
}

void ClientTest::createMainForm()
{
    mainForm = new TMainForm;
    config = &mainForm->config();
}

void ClientTest::connectDM(bool waitConnected)
{
    if (!config)
        loadConfig();
    config->IPAddr = "127.0.0.1";
    dm = new TDM(*config, nullptr, office.port());
    attachDM();
    dm->socket().ReplyTimeout = 5000;
    if (!waitConnected)
        return;
    ASSERT_TRUE(waitFor([this] { return dm->socket().Active(); }));
    // The connect handler (settings fetch) has run once the server answered it.
    ASSERT_TRUE(waitFor([this] { return office.settingsRequests > 0; }));
}

void ClientTest::attachDM()
{
    session = new ClientSession(*config, *dm, dm);
    if (mainForm)
        mainForm->observe(*session);
    else
        new ConnectionPrompts(*dm, dm);
}

void ClientTest::startLoggedIn(const QString& id, const QString& password)
{
    if (!QFile::exists(localSettingsFile()))
        writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    whenDialogOpens("frmLogin", [=](QDialog* d) { logInWith(d, id, password); });
    connectDM();
    const QString audit = "SELECT COUNT(*) FROM Audit WHERE Note='Punched in' AND EmployeeID='" + id + "'";
    ASSERT_TRUE(waitFor([&] { return office.value(audit) == "1"; }));
}

void logInWith(QDialog* dialog, const QString& id, const QString& password)
{
    auto* login = qobject_cast<TfrmLogin*>(dialog);
    ASSERT_TRUE(login);
    child<TCompletingComboBox>(login, "LoginID")->setEditText(id);
    child<QLineEdit>(login, "edtPassword")->setText(password);
    child<QPushButton>(login, "OKBtn")->click();
}

void ClientTest::logInAs(const QString& id, int type, const QString& address)
{
    config->EmployeeID = id;
    config->EmployeeType = quint16(type);
    dm->MyIPAddress = address;
}

QDialog* openDialog(const QString& objectName)
{
    QWidget* w = QApplication::activeModalWidget();
    auto* d = qobject_cast<QDialog*>(w);
    return d && d->objectName() == objectName && d->isVisible() ? d : nullptr;
}

void whenDialogOpens(const QString& objectName, std::function<void(QDialog*)> action, int timeoutMs)
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<int>(timeoutMs / 20);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action, deadline] {
        if (QDialog* d = openDialog(objectName)) {
            timer->stop();
            timer->deleteLater();
            action(d);
            return;
        }
        if (--*deadline <= 0) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "dialog " << objectName.toStdString() << " never opened";
        }
    });
    timer->start(20);
}

int widthForTitle(const QString& title)
{
    // Under Xvfb with a window manager, a 200 pixel box showed "Ke... ova" for "Kestrova":
    // the frame, the icon and the buttons took some 140 pixels, and title fonts are bold
    // and larger than the program's.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    return QFontMetrics(font).horizontalAdvance(title) + 140;
}

BoxDriver::BoxDriver(std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer;
    m_timer.reset(timer);
    QObject::connect(timer, &QTimer::timeout, [this, answer] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        // A box's own sizing when shown reaches its geometry through the event loop: it
        // is looked at one turn after it was first seen.
        if (m_seen != box) {
            m_seen = box;
            return;
        }
        m_seen = nullptr;
        titles.append(box->windowTitle());
        widths.append(box->width());
        answer(box);
    });
    timer->start(20);
}

BoxDriver::~BoxDriver() = default;

} // namespace clienttest
