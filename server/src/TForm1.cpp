#include "TForm1.h"

#include "Config.h"
#include "FeedbackPrompt.h"
#include "OfficeRequests.h"
#include "Security.h"
#include "ShowOutcome.h"
#include "TAboutBox.h"
#include "TDM.h"
#include "TDataModule1.h"
#include "TfrmOptions.h"
#include "TfrmTables.h"
#include "VelmoraShell.h"
#include "VistaFuncs.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"
#include "help/HelpSystem.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "ServerLogging.h"

TForm1* Form1 = nullptr;

const QString TForm1::ProgramWebPage = QStringLiteral("https://www.velmora.com/derizo.html?exe");
const QString TForm1::VelmoraHomePage = QStringLiteral("https://www.velmora.com/?zqexe");
const QString TForm1::FeedbackMailLink
    = QStringLiteral("mailto:support@velmora.com?subject=Kestrova Feedback");
const QString TForm1::DefaultCaption = QStringLiteral("Kestrova Asta DBISAM Server");

namespace {

constexpr int RequestLogLimit = 200;
// The logs' hard bound: lines logged between selects (and socket errors) may make the
// request log grow beyond RequestLogLimit, but not without end.
constexpr int LogLineCap = 10000;

QWidget* tabWith(QWidget* child, const QString& name)
{
    auto* tab = new QWidget;
    tab->setObjectName(name);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return tab;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : TForm1(QCoreApplication::arguments().mid(1), parent)
{
}

TForm1::TForm1(const QStringList& parameters, QWidget* parent)
    : QMainWindow(parent)
    , m_parameters(parameters)
{
    m_logBatchTimer = new QTimer(this);
    m_logBatchTimer->setSingleShot(true);
    m_logBatchTimer->setInterval(LogBatchMs);
    connect(m_logBatchTimer, &QTimer::timeout, this, [this] { showLogBatch(true); });
    createComponents();
    createActions();
    createMenus();
    bindRequests();
    try {
        FormCreate();
    } catch (...) {
        // The later steps do not run; the failure goes where the application sends it: the
        // crash reporter and its filter of expected exceptions before FormCreate installed
        // AppException, AppException from then on.
        KestrovaApplication::handleCurrentException();
    }
    // DM and the menus read Config: a start-up that stopped early still gets it.
    if (!Config) {
        Config = new TConfig(Program::Server);
        Requests->setConfig(Config);
        try {
            ShowOutcome(Config->LoadFiles());
        } catch (...) {
            KestrovaApplication::handleCurrentException();
        }
    }
}

TForm1::~TForm1()
{
    // The socket first: its session threads end before the logs and datasets they write to.
    delete AstaServerSocket1;
    AstaServerSocket1 = nullptr;
    FormDestroy();
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized)) {
        mRequests->RefreshIfShown();
        ErrorMemo->RefreshIfShown();
    }
}

void TForm1::createComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(DefaultCaption);
    resize(363, 383);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    AstaServerSocket1 = new TAstaServerSocket(this);
    AstaServerSocket1->setObjectName(QStringLiteral("AstaServerSocket1"));
    AstaServerSocket1->setPort(9000);
    AstaServerSocket1->AstaServerName = QStringLiteral("TSServer");

    UserDataSet = new TAstaDataSet(this);
    UserDataSet->setObjectName(QStringLiteral("UserDataSet"));
    UserDataSet->AddField({ QStringLiteral("Address"), asta::ftString, 15, {}, {}, 0 });
    UserDataSet->AddField({ QStringLiteral("Activity"), asta::ftString, 25, {}, {}, 0 });
    UserDataSet->AddField({ QStringLiteral("Date"), asta::ftDateTime, 0,
        QStringLiteral("Asta Date Display Label"), QStringLiteral("MM/dd/yyyy hh:mm:ss"), 50 });

    Requests = new OfficeRequests(AstaServerSocket1, this);
    Requests->setObjectName(QStringLiteral("Requests"));
    DBMSDataSet = Requests->DBMSDataSet;
    TableDataSet = Requests->TableDataSet;
    ColumnDataSet = Requests->ColumnDataSet;

    mRequests = new TMemo;
    mRequests->setObjectName(QStringLiteral("mRequests"));
    mRequests->setFont(QFont(QStringLiteral("Arial"), 9));
    mRequests->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mRequests->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mRequests->MaxLines = LogLineCap;

    UserGrid = new QTableView;
    UserGrid->setObjectName(QStringLiteral("UserGrid"));
    UserGrid->setModel(UserDataSet);
    UserGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UserGrid->setColumnWidth(2, UserGrid->fontMetrics().averageCharWidth() * 50);

    ErrorMemo = new TMemo;
    ErrorMemo->setObjectName(QStringLiteral("ErrorMemo"));
    ErrorMemo->setLines({ QString() });
    ErrorMemo->MaxLines = LogLineCap;

    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    MemoTabsheet = tabWith(mRequests, QStringLiteral("MemoTabsheet"));
    ConnectedTabSheet = tabWith(UserGrid, QStringLiteral("ConnectedTabSheet"));
    TabSheet3 = tabWith(ErrorMemo, QStringLiteral("TabSheet3"));
    PageControl->addTab(MemoTabsheet, Translate(QCoreApplication::translate("TForm1", "Client Requests")));
    PageControl->addTab(
        ConnectedTabSheet, Translate(QCoreApplication::translate("TForm1", "Connected Users")));
    PageControl->addTab(TabSheet3, Translate(QCoreApplication::translate("TForm1", "Client Errors")));
    PageControl->setCurrentIndex(0);
    setCentralWidget(PageControl);
}

void TForm1::createActions()
{
    const auto action = [this](QAction*& member, const char* name, const char* caption, const char* hint,
                            void (TForm1::*command)()) {
        member = new QAction(Translate(QCoreApplication::translate("TForm1", caption)), this);
        member->setObjectName(QString::fromLatin1(name));
        member->setStatusTip(Translate(QCoreApplication::translate("TForm1", hint)));
        member->setToolTip(Translate(QCoreApplication::translate("TForm1", hint)));
        if (command)
            connect(member, &QAction::triggered, this, command);
    };
    action(Exit1, "Exit1", QT_TRANSLATE_NOOP("TForm1", "E&xit"),
        QT_TRANSLATE_NOOP("TForm1", "Close this application"), &TForm1::Exit1Click);
    action(Datamanger1, "Datamanger1", QT_TRANSLATE_NOOP("TForm1", "&Data manager"),
        QT_TRANSLATE_NOOP("TForm1", "View the Data Manager"), &TForm1::Datamanger1Click);
    action(Configuration1, "Configuration1", QT_TRANSLATE_NOOP("TForm1", "&Configuration"),
        QT_TRANSLATE_NOOP("TForm1", "View the program configuration options screen"),
        &TForm1::Configuration1Click);
    action(Contents1, "Contents1", QT_TRANSLATE_NOOP("TForm1", "&Contents"),
        QT_TRANSLATE_NOOP("TForm1", "Help index for using this software"), &TForm1::Contents1Click);
    action(Keywordsearch1, "Keywordsearch1", QT_TRANSLATE_NOOP("TForm1", "&Keyword search"),
        QT_TRANSLATE_NOOP("TForm1", "Search help file for a topic"), &TForm1::Keywordsearch1Click);
    action(Commonquestions1, "Commonquestions1", QT_TRANSLATE_NOOP("TForm1", "Common &questions"), "",
        &TForm1::Commonquestions1Click);
    action(Programwebpage1, "Programwebpage1", QT_TRANSLATE_NOOP("TForm1", "Kestrova web page"),
        QT_TRANSLATE_NOOP("TForm1", "Bring up Kestrova web page"), &TForm1::Programwebpage1Click);
    action(Velmorahomepage1, "Velmorahomepage1", QT_TRANSLATE_NOOP("TForm1", "Velmora home page"), "",
        &TForm1::Velmorahomepage1Click);
    action(Emailfeedback1, "Emailfeedback1", QT_TRANSLATE_NOOP("TForm1", "E-mail feedback"),
        QT_TRANSLATE_NOOP("TForm1", "E-mail in feedback on this software"), &TForm1::Emailfeedback1Click);
    action(About1, "About1", QT_TRANSLATE_NOOP("TForm1", "&About"),
        QT_TRANSLATE_NOOP("TForm1", "Show program information"), &TForm1::About1Click);
}

void TForm1::createMenus()
{
    File1 = menuBar()->addMenu(Translate(QCoreApplication::translate("TForm1", "&File")));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addAction(Exit1);

    View1 = menuBar()->addMenu(Translate(QCoreApplication::translate("TForm1", "&View")));
    View1->setObjectName(QStringLiteral("View1"));
    View1->addAction(Datamanger1);
    View1->addAction(Configuration1);

    Help1 = menuBar()->addMenu(Translate(QCoreApplication::translate("TForm1", "&Help")));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->addAction(Contents1);
    Help1->addAction(Keywordsearch1);
    Help1->addAction(Commonquestions1);
    N1 = Help1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Help1->addAction(Programwebpage1);
    Help1->addAction(Velmorahomepage1);
    Help1->addAction(Emailfeedback1);
    N2 = Help1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Help1->addAction(About1);
}

void TForm1::bindRequests()
{
    AstaServerSocket1->setHandler(Requests);
    // Called on the announcing thread: AddRequestLine queues the lines of other threads.
    connect(
        Requests, &OfficeRequests::requestLine, this, [this](const QString& line) { AddRequestLine(line); },
        Qt::DirectConnection);
    connect(
        Requests, &OfficeRequests::requestLogTrim, this, [this] { TrimRequestLog(); }, Qt::DirectConnection);
    connect(Requests, &OfficeRequests::clientError, this, &TForm1::showClientError, Qt::QueuedConnection);
    connect(
        Requests, &OfficeRequests::failure, this, [this](const QString& message) { LastError = message; });
    connect(Requests, &OfficeRequests::userActivity, this, &TForm1::AddUserActivity);
    // A box must not hold up the handler that reported the error.
    connect(Requests, &OfficeRequests::socketError, this, &TForm1::showSocketError, Qt::QueuedConnection);
    connect(Requests, &OfficeRequests::settingsNotWritten, this,
        [](const QString& message) { ShowOutcome(Outcome::failure(message)); });
}

std::optional<QString> TForm1::PathParameter(const QStringList& parameters)
{
    bool any = false;
    for (const QString& p : parameters)
        any = any || p.contains(QStringLiteral("Path"), Qt::CaseInsensitive);
    if (!any)
        return std::nullopt;
    for (const QString& p : parameters) {
        if (p.contains(QStringLiteral("Path="), Qt::CaseInsensitive))
            return p.mid(p.indexOf(u'=') + 1);
    }
    return QString();
}

void TForm1::FormCreate()
{
    SetVistaFonts(this);
    ApplyGlass();
    LastError.clear();
    if (!DataModule1)
        throw EDatabaseError(QStringLiteral("The session data module does not exist."));
    DataModule1->AstaDB->Close();
    if (const auto folder = PathParameter(m_parameters))
        DataModule1->AstaDB->setDirectory(*folder);
    DataModule1->AstaDB->Open();
    Requests->setSession(DataModule1);
    // The socket's default dataset is DataModule1's Query: the request handlers hand it
    // out themselves (ThreadedDBSupplyQuery). The middleware lists no data modules.
    KestrovaApplication::setExceptionHandler([this](const std::exception& e) { AppException(nullptr, e); });
    AstaServerSocket1->ParseCommandLine(m_parameters);
    Requests->ParseCommandLine(m_parameters);
    AstaServerSocket1->setActive(true);
    setWindowTitle(windowTitle() + QStringLiteral(" ") + QStringLiteral(" listening on port ")
        + QString::number(AstaServerSocket1->ListeningPort()));
    AstaServerSocket1->DataBaseName = QStringLiteral("DBISAM");
    FillDBMSInfo();
    FillTableList();
    AstaServerSocket1->PrepareSessions();
    switch (AstaServerSocket1->SessionModel()) {
    case asta::smSingleSession:
        setWindowTitle(windowTitle() + QStringLiteral(" using ") + DataModule1->AstaDB->Directory());
        break;
    case asta::smPooledSessions:
        setWindowTitle(windowTitle() + QStringLiteral(" ") + QString::number(AstaServerSocket1->Sessions())
            + QStringLiteral(" Sessions "));
        break;
    case asta::smPersistentSessions:
        setWindowTitle(windowTitle() + QStringLiteral(" Persistent Threaded Sessions"));
        break;
    }
    Config = new TConfig(Program::Server);
    Requests->setConfig(Config);
    ShowOutcome(Config->LoadFiles());
    Secure = new TSecure;
    ShowOutcome(CheckSecurityFile(Config->ServerSettingsFolder));
    ShowOutcome(LoadSecurity(*Secure, Config->ServerSettingsFolder));
    HelpSystem::setHelpFile(Config->AppFolder + QStringLiteral("Rodava.chm"));
}

void TForm1::FormDestroy()
{
    KestrovaApplication::setExceptionHandler(nullptr);
    delete Secure;
    Secure = nullptr;
    Requests->setConfig(nullptr);
    delete Config;
    Config = nullptr;
}

void TForm1::ApplyGlass()
{
    if (CompositingEnabled())
        ExtendGlass(this, QMargins(0, 0, 0, 24));
}

void TForm1::AppException(TCustomWinSocket* Sender, const std::exception& E)
{
    qCWarning(lcServerForm).noquote() << exceptionClassName(E) << exceptionMessage(E);
    LastError = exceptionMessage(E);
    if (dynamic_cast<const ESocketError*>(&E))
        ErrorMemo->Add(LastError);
    else
        LogError(Sender, LastError, Sender != nullptr);
}

void TForm1::LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send)
{
    // The socket is gone while the window is destroyed: nothing is sent then.
    Requests->LogError(ClientSocket, Text, Send && AstaServerSocket1);
}

void TForm1::showClientError(const QString& line)
{
    ErrorMemo->Add(line);
}

void TForm1::showSocketError(int code)
{
    ui::showMessage(QStringLiteral("Design time socket Error ") + QString::number(code) + u'\n');
}

void TForm1::AddUserActivity(const QString& Address, bool Connected)
{
    UserDataSet->AppendRecord(
        { Address, Connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"),
            QDateTime::currentDateTime() });
}

void TForm1::AddRequestLine(const QString& Line)
{
    if (QThread::currentThread() == thread()) {
        // Lines queued before this one come first.
        flushQueuedLines();
        addLineNow(Line);
    } else {
        queueForLog(TMemo::Clip(Line));
    }
}

void TForm1::TrimRequestLog()
{
    if (QThread::currentThread() == thread()) {
        flushQueuedLines();
        trimNow();
    } else {
        queueForLog(std::nullopt);
    }
}

void TForm1::queueForLog(std::optional<QString> line)
{
    bool post = false;
    {
        std::lock_guard lock(m_logQueueMutex);
        m_logQueue.push_back(std::move(line));
        post = !m_logBatching;
        m_logBatching = true;
    }
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { showLogBatch(false); }, Qt::QueuedConnection);
}

std::vector<std::optional<QString>> TForm1::takeQueuedForLog(bool endBatchIfEmpty)
{
    std::vector<std::optional<QString>> queued;
    std::lock_guard lock(m_logQueueMutex);
    if (m_logQueue.empty() && endBatchIfEmpty)
        m_logBatching = false;
    queued.swap(m_logQueue);
    return queued;
}

void TForm1::showQueued(const std::vector<std::optional<QString>>& queued)
{
    // Trimming keeps the newest lines, so only the last trim of a batch changes anything.
    const auto lastTrim = std::find(queued.rbegin(), queued.rend(), std::nullopt);
    const auto trimAt = lastTrim == queued.rend() ? queued.end() : std::prev(lastTrim.base());
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (*it)
            addLineNow(**it);
        else if (it == trimAt)
            trimNow();
    }
}

// A batch ends when its timer finds nothing new: the next line is posted again.
void TForm1::showLogBatch(bool endIfEmpty)
{
    const std::vector<std::optional<QString>> queued = takeQueuedForLog(endIfEmpty);
    if (queued.empty() && endIfEmpty)
        return;
    showQueued(queued);
    m_logBatchTimer->start();
}

void TForm1::flushQueuedLines()
{
    showQueued(takeQueuedForLog(false));
}

void TForm1::addLineNow(const QString& line)
{
    mRequests->Add(line);
}

void TForm1::trimNow()
{
    if (mRequests->Count() <= RequestLogLimit)
        return;
    mRequests->BeginUpdate();
    while (mRequests->Count() > RequestLogLimit)
        mRequests->Delete(0);
    mRequests->EndUpdate();
}

void TForm1::AstaServerSocket1ClientConnect(TAstaServerSocket*, TCustomWinSocket* Socket)
{
    Requests->ClientConnect(Socket);
}

void TForm1::AstaServerSocket1ClientDisconnect(TAstaServerSocket*, TCustomWinSocket* Socket)
{
    Requests->ClientDisconnect(Socket);
}

void TForm1::AstaServerSocket1ClientError(
    TAstaServerSocket*, TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int& ErrorCode)
{
    ErrorCode = Requests->ClientError(Socket, ErrorEvent, ErrorCode);
}

void TForm1::AstaServerSocket1ClientLogin(TAstaServerSocket*, const QString& UserName,
    const QString& Password, const QString& AppName, bool& Verified)
{
    Verified = Requests->ClientLogin(UserName, Password, AppName);
}

void TForm1::AstaServerSocket1ShowServerMessage(TAstaServerSocket*, const QString& Msg)
{
    Requests->ShowServerMessage(Msg);
}

void TForm1::AstaServerSocket1ThreadedDBSupplyQuery(QObject* Sender, TCustomWinSocket* ClientSocket,
    asta::TThreadDbAction DBAction, const QString& DataBaseStr, bool CreateNew, TAstaComponent& AQuery,
    asta::TAstaSelectSQLOptions SQLOptions)
{
    AQuery
        = Requests->ThreadedDBSupplyQuery(Sender, ClientSocket, DBAction, DataBaseStr, CreateNew, SQLOptions);
}

void TForm1::AstaServerSocket1ThreadedDBSupplySession(
    QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseString, TAstaComponent& ASession)
{
    ASession = Requests->ThreadedDBSupplySession(Sender, ClientSocket, DataBaseString);
}

void TForm1::AstaServerSocket1SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& DataBaseStr, const QString& SQLString,
    asta::TAstaSelectSQLOptions Options, TAstaResultSet& Result)
{
    Result = Requests->SubmitSQL(Sender, ClientSocket, AQuery, DataBaseStr, SQLString, Options, {});
}

void TForm1::AstaServerSocket1ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& DataBaseStr, const QString& SQLString, bool& TheResult,
    QString& ErrorMsg, TAstaParamList& ParamList)
{
    const TAstaExecResult outcome
        = Requests->ExecSQLParamList(Sender, ClientSocket, AQuery, DataBaseStr, SQLString, ParamList);
    TheResult = outcome.Result;
    if (!outcome.ErrorMsg.isEmpty())
        ErrorMsg = outcome.ErrorMsg;
}

void TForm1::AstaServerSocket1TransactionBegin(
    QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session, const QString& TransActionName)
{
    Requests->TransactionBegin(Sender, ClientSocket, Session, TransActionName);
}

void TForm1::AstaServerSocket1TransactionEnd(
    QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session, bool Success)
{
    Requests->TransactionEnd(Sender, ClientSocket, Session, Success);
}

void TForm1::AstaServerSocket1InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& TheDatabase, const QString& TheTable,
    const QString& TheAutoIncField, qint32& AutoIncrementValue)
{
    if (AQuery.has_value())
        AutoIncrementValue = Requests->InsertAutoIncrementFetch(
            Sender, ClientSocket, AQuery, TheDatabase, TheTable, TheAutoIncField);
}

void TForm1::AstaServerSocket1FetchBlobEvent(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& DataBaseStr, const QString& TableName, const QString& FieldName,
    const QString& WhereString, QByteArray& M)
{
    M = Requests->FetchBlob(Sender, ClientSocket, AQuery, DataBaseStr, TableName, FieldName, WhereString);
}

void TForm1::AstaServerSocket1ProviderConvertParams(QObject*, TDataSet& D, TAstaParamList& P, bool&)
{
    OfficeRequests::ProviderConvertParams(D, P);
}

void TForm1::AstaServerSocket1ProviderSetParams(QObject*, TDataSet& D, const TAstaParamList& P)
{
    OfficeRequests::ProviderSetParams(D, P);
}

void TForm1::AstaServerSocket1CodedParamList(
    TAstaServerSocket*, TCustomWinSocket* ClientSocket, qint32 MsgID, TAstaParamList& Params)
{
    Params = Requests->CodedParamList(ClientSocket, MsgID, Params);
}

void TForm1::AstaServerSocket1CodedMessage(
    TAstaServerSocket*, TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg)
{
    Requests->CodedMessage(ClientSocket, MsgID, Msg);
}

void TForm1::AstaServerSocket1FetchMetaData(TAstaServerSocket*, TCustomWinSocket* ClientSocket,
    asta::TAstaMetaData MetaRequest, const QString& DataBaseStr, const QString& Arg1, const QString& Arg2,
    TAstaResultSet& MetaData)
{
    MetaData = Requests->FetchMetaData(ClientSocket, MetaRequest, DataBaseStr, Arg1, Arg2);
}

void TForm1::FillDBMSInfo()
{
    Requests->FillDBMSInfo(AstaServerSocket1->AstaServerName, AstaServerSocket1->DataBaseName);
}

void TForm1::FillTableList()
{
    Requests->FillTableList();
}

void TForm1::FillColumnList(const QString& TableName)
{
    Requests->FillColumnList(TableName);
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Datamanger1Click()
{
    // The Data Manager works on the office database module, made at start-up.
    if (!DM || !Config)
        return;
    TfrmTables dialog(*DM, *Config);
    frmTables = &dialog;
    dialog.exec();
    raise();
    activateWindow();
}

void TForm1::Configuration1Click()
{
    // OK tells every connected client to fetch the shared settings again.
    TOptionsLinks links;
    links.BroadcastToClients = [this](const QString& text) { AstaServerSocket1->SendBroadcast(text); };
    TfrmOptions dialog(*Config, links);
    frmOptions = &dialog;
    dialog.exec();
    raise();
    activateWindow();
}

void TForm1::About1Click()
{
    TAboutBox box(Program::Server);
    box.exec();
    raise();
    activateWindow();
}

void TForm1::Contents1Click()
{
    HelpSystem::showFile(Config->AppFolder + QStringLiteral("Rodava.chm"), 0);
}

void TForm1::Keywordsearch1Click()
{
    HelpSystem::showSearch(Config->AppFolder + QStringLiteral("Rodava.chm"));
}

void TForm1::Commonquestions1Click()
{
    HelpSystem::showContext(2400);
}

void TForm1::Programwebpage1Click()
{
    OpenURL(ProgramWebPage, false);
}

void TForm1::Velmorahomepage1Click()
{
    OpenURL(VelmoraHomePage, false);
}

void TForm1::Emailfeedback1Click()
{
    if (AskSearchedBeforeFeedback(this))
        LaunchFile(FeedbackMailLink);
}
