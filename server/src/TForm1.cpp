#include "TForm1.h"

#include "Config.h"
#include "Security.h"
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
#include <QElapsedTimer>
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
// Winsock's "connection aborted by the peer": ignored without a word.
constexpr int WSAECONNABORTED = 10053;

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
    createComponents();
    createActions();
    createMenus();
    bindSocketEvents();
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
        Config = new TConfig;
        try {
            Config->Load();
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

    DBMSDataSet = new TAstaDataSet(this);
    DBMSDataSet->setObjectName(QStringLiteral("DBMSDataSet"));
    DBMSDataSet->AddField({ QStringLiteral("AstaServer"), asta::ftString, 25, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("DataBase"), asta::ftString, 40, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("Info"), asta::ftString, 40, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("Server EXE Name"), asta::ftString, 40, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("Alias"), asta::ftMemo, 0, {}, {}, 0 });

    TableDataSet = new TAstaDataSet(this);
    TableDataSet->setObjectName(QStringLiteral("TableDataSet"));
    TableDataSet->AddField({ QStringLiteral("Table Name"), asta::ftString, 40, {}, {}, 0 });

    ColumnDataSet = new TAstaDataSet(this);
    ColumnDataSet->setObjectName(QStringLiteral("ColumnDataSet"));
    ColumnDataSet->AddField({ QStringLiteral("Field Name"), asta::ftString, 25, {}, {}, 0 });
    ColumnDataSet->AddField({ QStringLiteral("Field Type"), asta::ftString, 15, {}, {}, 0 });
    ColumnDataSet->AddField({ QStringLiteral("Size"), asta::ftSmallint, 0, {}, {}, 0 });

    MetaDataSet = TableDataSet;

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
    PageControl->addTab(MemoTabsheet, Translate(QStringLiteral("Client Requests")));
    PageControl->addTab(ConnectedTabSheet, Translate(QStringLiteral("Connected Users")));
    PageControl->addTab(TabSheet3, Translate(QStringLiteral("Client Errors")));
    PageControl->setCurrentIndex(0);
    setCentralWidget(PageControl);
}

void TForm1::createActions()
{
    const auto action = [this](QAction*& member, const char* name, const QString& caption,
                            const QString& hint, void (TForm1::*command)()) {
        member = new QAction(Translate(caption), this);
        member->setObjectName(QString::fromLatin1(name));
        member->setStatusTip(Translate(hint));
        member->setToolTip(Translate(hint));
        if (command)
            connect(member, &QAction::triggered, this, command);
    };
    action(Exit1, "Exit1", QStringLiteral("E&xit"), QStringLiteral("Close this application"),
        &TForm1::Exit1Click);
    action(Datamanger1, "Datamanger1", QStringLiteral("&Data manager"),
        QStringLiteral("View the Data Manager"), &TForm1::Datamanger1Click);
    action(Configuration1, "Configuration1", QStringLiteral("&Configuration"),
        QStringLiteral("View the program configuration options screen"), &TForm1::Configuration1Click);
    action(Contents1, "Contents1", QStringLiteral("&Contents"),
        QStringLiteral("Help index for using this software"), &TForm1::Contents1Click);
    action(Keywordsearch1, "Keywordsearch1", QStringLiteral("&Keyword search"),
        QStringLiteral("Search help file for a topic"), &TForm1::Keywordsearch1Click);
    action(Commonquestions1, "Commonquestions1", QStringLiteral("Common &questions"), QString(),
        &TForm1::Commonquestions1Click);
    action(Programwebpage1, "Programwebpage1", QStringLiteral("Kestrova web page"),
        QStringLiteral("Bring up Kestrova web page"), &TForm1::Programwebpage1Click);
    action(Velmorahomepage1, "Velmorahomepage1", QStringLiteral("Velmora home page"), QString(),
        &TForm1::Velmorahomepage1Click);
    action(Emailfeedback1, "Emailfeedback1", QStringLiteral("E-mail feedback"),
        QStringLiteral("E-mail in feedback on this software"), &TForm1::Emailfeedback1Click);
    action(About1, "About1", QStringLiteral("&About"), QStringLiteral("Show program information"),
        &TForm1::About1Click);
}

void TForm1::createMenus()
{
    File1 = menuBar()->addMenu(Translate(QStringLiteral("&File")));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addAction(Exit1);

    View1 = menuBar()->addMenu(Translate(QStringLiteral("&View")));
    View1->setObjectName(QStringLiteral("View1"));
    View1->addAction(Datamanger1);
    View1->addAction(Configuration1);

    Help1 = menuBar()->addMenu(Translate(QStringLiteral("&Help")));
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

void TForm1::bindSocketEvents()
{
    using namespace std::placeholders;
    TAstaServerSocket* s = AstaServerSocket1;
    s->OnClientConnect = std::bind(&TForm1::AstaServerSocket1ClientConnect, this, _1, _2);
    s->OnClientDisconnect = std::bind(&TForm1::AstaServerSocket1ClientDisconnect, this, _1, _2);
    s->OnClientError = std::bind(&TForm1::AstaServerSocket1ClientError, this, _1, _2, _3, _4);
    s->OnClientLogin = std::bind(&TForm1::AstaServerSocket1ClientLogin, this, _1, _2, _3, _4, _5);
    s->OnThreadedDBSupplyQuery
        = std::bind(&TForm1::AstaServerSocket1ThreadedDBSupplyQuery, this, _1, _2, _3, _4, _5, _6, _7);
    s->OnThreadedDBSupplySession
        = std::bind(&TForm1::AstaServerSocket1ThreadedDBSupplySession, this, _1, _2, _3, _4);
    s->OnSubmitSQL = [this](QObject* sender, TCustomWinSocket* client, TAstaComponent& query,
                         const QString& db, const QString& sql, asta::TAstaSelectSQLOptions options,
                         const TAstaParamList&, TAstaResultSet& result) {
        AstaServerSocket1SubmitSQL(sender, client, query, db, sql, options, result);
    };
    s->OnExecSQLParamList
        = std::bind(&TForm1::AstaServerSocket1ExecSQLParamList, this, _1, _2, _3, _4, _5, _6, _7, _8);
    s->OnTransactionBegin = std::bind(&TForm1::AstaServerSocket1TransactionBegin, this, _1, _2, _3, _4);
    s->OnTransactionEnd = std::bind(&TForm1::AstaServerSocket1TransactionEnd, this, _1, _2, _3, _4);
    s->OnInsertAutoIncrementFetch
        = std::bind(&TForm1::AstaServerSocket1InsertAutoIncrementFetch, this, _1, _2, _3, _4, _5, _6, _7);
    s->OnFetchBlobEvent
        = std::bind(&TForm1::AstaServerSocket1FetchBlobEvent, this, _1, _2, _3, _4, _5, _6, _7, _8);
    s->OnFetchMetaData = std::bind(&TForm1::AstaServerSocket1FetchMetaData, this, _1, _2, _3, _4, _5, _6, _7);
    s->OnShowServerMessage = std::bind(&TForm1::AstaServerSocket1ShowServerMessage, this, _1, _2);
    s->OnCodedMessage = std::bind(&TForm1::AstaServerSocket1CodedMessage, this, _1, _2, _3, _4);
    s->OnCodedParamList = std::bind(&TForm1::AstaServerSocket1CodedParamList, this, _1, _2, _3, _4);
    // What escapes a handler on the GUI thread goes to AppException, which answers the
    // client; on a session thread the middleware answers with the plain message itself.
    s->OnException = [this](TCustomWinSocket* client, const std::exception& e) {
        if (QThread::currentThread() == thread())
            AppException(client, e);
    };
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
    // The socket's default dataset is DataModule1's Query: the request handlers hand it
    // out themselves (ThreadedDBSupplyQuery). The middleware lists no data modules.
    KestrovaApplication::setExceptionHandler([this](const std::exception& e) { AppException(nullptr, e); });
    AstaServerSocket1->ParseCommandLine(m_parameters);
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
    Config = new TConfig;
    Config->Load();
    Secure = new TSecure;
    CheckSecurityFile(Config->ServerSettingsFolder);
    LoadSecurity(*Secure, Config->ServerSettingsFolder);
    HelpSystem::setHelpFile(Config->AppFolder + QStringLiteral("Rodava.chm"));
}

void TForm1::FormDestroy()
{
    KestrovaApplication::setExceptionHandler(nullptr);
    delete Secure;
    Secure = nullptr;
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
    if (dynamic_cast<const ESocketError*>(&E)) {
        LastError = exceptionMessage(E);
        ErrorMemo->Add(LastError);
        return;
    }
    LastError = exceptionMessage(E);
    if (Sender)
        LogError(Sender, LastError, true);
    else
        LogError(nullptr, LastError, false);
}

void TForm1::LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send)
{
    if (Send && AstaServerSocket1)
        AstaServerSocket1->SendErrorReply(ClientSocket, Text);
    AddRequestLine(Text);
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
        // Lines that session threads logged before this one come first.
        flushPendingLogChanges();
        addLineNow(Line);
    } else {
        queueLogChange({ false, TMemo::Clip(Line) });
    }
}

void TForm1::TrimRequestLog()
{
    if (QThread::currentThread() == thread()) {
        flushPendingLogChanges();
        trimNow();
    } else {
        queueLogChange({ true, QString() });
    }
}

void TForm1::queueLogChange(PendingLogChange change)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingLogMutex);
        first = m_pendingLog.empty();
        m_pendingLog.push_back(std::move(change));
    }
    // A busy server logs from its session threads far faster than the window shows it:
    // only the first change of a burst wakes the GUI thread.
    if (first)
        QMetaObject::invokeMethod(this, &TForm1::applyPendingLogChanges, Qt::QueuedConnection);
}

void TForm1::applyPendingLogChanges()
{
    // The window takes the lines of a busy server at most every logRefreshMs: while the
    // changes wait, the list stays non-empty and the session threads post nothing more.
    constexpr qint64 logRefreshMs = 25;
    static QElapsedTimer clock;
    static qint64 lastApplied = -logRefreshMs;
    if (!clock.isValid())
        clock.start();
    if (const qint64 since = clock.elapsed() - lastApplied; since < logRefreshMs) {
        QTimer::singleShot(int(logRefreshMs - since), this, [this] { applyPendingLogChanges(); });
        return;
    }
    lastApplied = clock.elapsed();
    flushPendingLogChanges();
}

void TForm1::flushPendingLogChanges()
{
    std::vector<PendingLogChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_pendingLogMutex);
        changes.swap(m_pendingLog);
    }
    if (changes.empty())
        return;
    mRequests->BeginUpdate();
    for (const PendingLogChange& change : changes) {
        if (change.trim)
            trimNow();
        else
            addLineNow(change.line);
    }
    mRequests->EndUpdate();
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
    AddUserActivity(Socket->RemoteAddress(), true);
}

void TForm1::AstaServerSocket1ClientDisconnect(TAstaServerSocket*, TCustomWinSocket* Socket)
{
    AddUserActivity(Socket->RemoteAddress(), false);
}

void TForm1::AstaServerSocket1ClientError(
    TAstaServerSocket*, TCustomWinSocket*, asta::TErrorEvent, int& ErrorCode)
{
    if (ErrorCode != WSAECONNABORTED)
        ui::showMessage(QStringLiteral("Design time socket Error ") + QString::number(ErrorCode) + u'\n');
    ErrorCode = 0;
}

void TForm1::AstaServerSocket1ClientLogin(
    TAstaServerSocket*, const QString&, const QString&, const QString&, bool& Verified)
{
    // Every middleware log-in is accepted: the member logs in with the client itself.
    Verified = true;
}

void TForm1::AstaServerSocket1ShowServerMessage(TAstaServerSocket*, const QString& Msg)
{
    AddRequestLine(Msg);
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Datamanger1Click()
{
    // The Data Manager works on the office database module, made at start-up.
    if (!DM)
        return;
    TfrmTables dialog;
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
    TAboutBox box;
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
    const int answer = ShowTaskDialog(this, Translate(QStringLiteral("Email Feedback")),
        Translate(QStringLiteral("Have you searched for help")),
        Translate(QStringLiteral("Have you searched the help and web site before requesting support?")), 99,
        6);
    if (answer == ui::mrYes)
        LaunchFile(FeedbackMailLink);
}
