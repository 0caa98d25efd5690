/*
 * Builds the main window's widgets, menu commands and connection log, ties them to the server
 * core's signals and carries out the menu commands. Request lines reach the log by one of two
 * paths. On the GUI thread they are added at once, after any lines already queued. Other threads
 * put lines and trim markers (an empty optional) into m_logQueue, which the GUI thread drains
 * through showLogBatch in batches paced by m_logBatchTimer. The constructor must run
 * createComponents before bindCore, because the core's handlers write to the logs.
 */
#include "TForm1.h"

#include "Config.h"
#include "FeedbackPrompt.h"
#include "ServerCore.h"
#include "ShowOutcome.h"
#include "TAboutBox.h"
#include "TDM.h"
#include "TfrmOptions.h"
#include "TfrmTables.h"
#include "VelmoraShell.h"
#include "VistaFuncs.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"
#include "help/HelpSystem.h"
#include "middleware/AstaServerSocket.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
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

// Opened from the Help menu by Programwebpage1Click, Velmorahomepage1Click and
// Emailfeedback1Click.
const QString TForm1::ProgramWebPage = QStringLiteral("https://www.velmora.com/derizo.html?exe");
const QString TForm1::VelmoraHomePage = QStringLiteral("https://www.velmora.com/?zqexe");
const QString TForm1::FeedbackMailLink
    = QStringLiteral("mailto:support@velmora.com?subject=Kestrova Feedback");
const QString TForm1::DefaultCaption = QStringLiteral("Kestrova Asta DBISAM Server");

namespace {

// The line count trimNow cuts the request log back to, dropping the oldest lines first.
constexpr int RequestLogLimit = 200;
// The logs' hard bound: lines logged between selects (and socket errors) may make the
// request log grow beyond RequestLogLimit, but not without end.
constexpr int LogLineCap = 10000;

// Wraps child in a margin-free page so it fills its tab; the page gets name as its objectName, and
// addTab takes ownership of it.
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

TForm1::TForm1(ServerCore& core, TDM* officeModule, QWidget* parent)
    : QMainWindow(parent)
    , m_core(core)
    , m_officeModule(officeModule)
{
    // Only a positive RequestLogBacklog switch changes how many lines may wait in the queue; a
    // missing or non-positive value leaves the queue's own limit.
    if (const auto n
        = TAstaServerSocket::SwitchNumber(core.parameters(), QStringLiteral("RequestLogBacklog"));
        n && *n > 0)
        m_logQueue.setMaxPending(std::size_t(*n));
    // Single shot: each batch restarts the timer itself, so timeouts stop once a batch finds
    // nothing new.
    m_logBatchTimer = new QTimer(this);
    m_logBatchTimer->setSingleShot(true);
    m_logBatchTimer->setInterval(LogBatchMs);
    connect(m_logBatchTimer, &QTimer::timeout, this, [this] { showLogBatch(true); });
    // Widgets first, then the actions the menus hold, then the core's signals, whose handlers
    // write to the widgets made here.
    createComponents();
    createActions();
    createMenus();
    bindCore();
    SetVistaFonts(this);
    ApplyGlass();
    LastError.clear();
}

TForm1::~TForm1()
{
    // Serving ends with the window that shows it: the session threads end before the logs
    // and datasets they write to.
    m_core.stop();
    // The failure and exception handlers capture the window, so they are cleared before it goes
    // away.
    m_core.setFailureHandler(nullptr);
    KestrovaApplication::setExceptionHandler(nullptr);
    // The request signals use direct connections from session threads, so they are cut explicitly
    // rather than left to QObject teardown.
    disconnect(&m_core, nullptr, this, nullptr);
    disconnect(&m_core.requests(), nullptr, this, nullptr);
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Only on a state change that leaves the window not minimised, such as a restore.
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
    // Centres the window on the primary screen's free area; with no screen it keeps its default
    // place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    UserDataSet = new TAstaDataSet(this);
    UserDataSet->setObjectName(QStringLiteral("UserDataSet"));
    // Each field is given as name, type, size, display label, display format and display width.
    UserDataSet->AddField({ QStringLiteral("Address"), asta::ftString, 15, {}, {}, 0 });
    UserDataSet->AddField({ QStringLiteral("Activity"), asta::ftString, 25, {}, {}, 0 });
    // Month, day and year with slashes, then the time in the locale's long time format.
    UserDataSet->AddField(
        { QStringLiteral("Date"), asta::ftDateTime, 0, QStringLiteral("Asta Date Display Label"),
            QStringLiteral("MM/dd/yyyy ") + QLocale().timeFormat(QLocale::LongFormat), 50 });

    // mRequests and ErrorMemo cap their own length at LogLineCap; trimNow keeps the request log
    // far shorter.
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
    // Column 2 is the Date field; its width matches the field's display width of 50 characters.
    UserGrid->setColumnWidth(2, UserGrid->fontMetrics().averageCharWidth() * 50);

    ErrorMemo = new TMemo;
    ErrorMemo->setObjectName(QStringLiteral("ErrorMemo"));
    // The error log starts with one empty line.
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
    // Makes one menu action with its objectName, a translated caption, and the same translated
    // hint as status tip and tool tip. The caption and hint are marked with QT_TRANSLATE_NOOP so
    // they are looked up at run time. An empty hint still goes through translate.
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

void TForm1::bindCore()
{
    OfficeRequests* requests = &m_core.requests();
    // Called on the announcing thread: AddRequestLine queues the lines of other threads.
    connect(
        requests, &OfficeRequests::requestLine, this, [this](const QString& line) { AddRequestLine(line); },
        Qt::DirectConnection);
    // Also direct: a trim from a session thread is queued behind that thread's lines, in order.
    connect(
        requests, &OfficeRequests::requestLogTrim, this, [this] { TrimRequestLog(); }, Qt::DirectConnection);
    // Queued, so the error log is only touched on the GUI thread.
    connect(requests, &OfficeRequests::clientError, this, &TForm1::showClientError, Qt::QueuedConnection);
    // Records the message only; it is not shown in any log.
    connect(
        requests, &OfficeRequests::failure, this, [this](const QString& message) { LastError = message; });
    connect(requests, &OfficeRequests::userActivity, this, &TForm1::AddUserActivity);
    // A box must not hold up the handler that reported the error.
    connect(requests, &OfficeRequests::socketError, this, &TForm1::showSocketError, Qt::QueuedConnection);
    connect(requests, &OfficeRequests::settingsNotWritten, this,
        [](const QString& message) { ShowOutcome(Outcome::failure(message)); });

    // Start-up. A failing step goes where the application sends it: the crash reporter and
    // its filter of expected exceptions until the clients' database is open, AppException
    // from then on.
    m_core.setFailureHandler([] { KestrovaApplication::handleCurrentException(); });
    connect(&m_core, &ServerCore::databaseOpened, this, [this] {
        // From here on, exceptions reach AppException without a client connection, so they are
        // logged and not sent.
        KestrovaApplication::setExceptionHandler(
            [this](const std::exception& e) { AppException(nullptr, e); });
    });
    connect(&m_core, &ServerCore::listening, this, [this](quint16 port) {
        // The caption gains the port after two spaces, e.g. "... Server  listening on port 8080";
        // later handlers append to this caption.
        setWindowTitle(windowTitle() + QStringLiteral(" ") + QStringLiteral(" listening on port ")
            + QString::number(port));
    });
    connect(&m_core, &ServerCore::sessionsPrepared, this, [this] {
        const TAstaServerSocket& socket = m_core.socket();
        // The single-session caption names the database folder of the core's own session module;
        // the pooled one shows the session count.
        switch (socket.SessionModel()) {
        case asta::smSingleSession:
            setWindowTitle(windowTitle() + QStringLiteral(" using ") + m_core.session().AstaDB->Directory());
            break;
        case asta::smPooledSessions:
            setWindowTitle(windowTitle() + QStringLiteral(" ") + QString::number(socket.Sessions())
                + QStringLiteral(" Sessions "));
            break;
        case asta::smPersistentSessions:
            setWindowTitle(windowTitle() + QStringLiteral(" Persistent Threaded Sessions"));
            break;
        }
    });
    connect(&m_core, &ServerCore::told, this, [](const Outcome& outcome) { ShowOutcome(outcome); });
    connect(&m_core, &ServerCore::started, this,
        [this] { HelpSystem::setHelpFile(m_core.config().AppFolder + QStringLiteral("Rodava.chm")); });
}

void TForm1::ApplyGlass()
{
    // The glass band covers only the bottom 24 pixels, and only while desktop compositing is on.
    if (CompositingEnabled())
        ExtendGlass(this, QMargins(0, 0, 0, 24));
}

void TForm1::AppException(TCustomWinSocket* Sender, const std::exception& E)
{
    qCWarning(lcServerForm).noquote() << exceptionClassName(E) << exceptionMessage(E);
    LastError = exceptionMessage(E);
    // Socket errors go only to the error log. Any other exception is logged through the core, and
    // its message is sent as the reply only when a client connection was given.
    if (dynamic_cast<const ESocketError*>(&E))
        ErrorMemo->Add(LastError);
    else
        LogError(Sender, LastError, Sender != nullptr);
}

void TForm1::LogError(TCustomWinSocket* ClientSocket, const QString& Text, bool Send)
{
    m_core.requests().LogError(ClientSocket, Text, Send);
}

void TForm1::showClientError(const QString& line)
{
    ErrorMemo->Add(line);
}

void TForm1::showSocketError(int code)
{
    // Runs queued, so the box opens after the handler that reported the error has returned.
    ui::showMessage(QStringLiteral("Design time socket Error ") + QString::number(code) + u'\n');
}

void TForm1::AddUserActivity(const QString& Address, bool Connected)
{
    // One row per event: address, "Connected" or "Disconnected", and the local time now.
    UserDataSet->AppendRecord(
        { Address, Connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"),
            QDateTime::currentDateTime() });
}

void TForm1::AddRequestLine(const QString& Line)
{
    // On the GUI thread, lines queued earlier by session threads are shown first so that the log
    // keeps handling order.
    if (QThread::currentThread() == thread()) {
        // Lines queued before this one come first.
        flushQueuedLines();
        addLineNow(Line);
    } else {
        // Other threads clip the line with TMemo::Clip before it is queued.
        queueForLog(TMemo::Clip(Line));
    }
}

void TForm1::TrimRequestLog()
{
    if (QThread::currentThread() == thread()) {
        flushQueuedLines();
        trimNow();
    } else {
        // A trim from another thread is queued as an empty optional, so it runs after the lines
        // queued before it.
        queueForLog(std::nullopt);
    }
}

void TForm1::queueForLog(std::optional<QString> line)
{
    // A true result from push starts a batch: the posted call shows it at once and starts the
    // timer that gathers the lines that follow.
    if (m_logQueue.push(std::move(line)))
        QMetaObject::invokeMethod(
            this, [this] { showLogBatch(false); }, Qt::QueuedConnection);
}

std::vector<std::optional<QString>> TForm1::takeQueuedForLog(bool endBatchIfEmpty)
{
    return m_logQueue.take(endBatchIfEmpty);
}

void TForm1::showQueued(const std::vector<std::optional<QString>>& queued)
{
    // Trimming keeps the newest lines, so only the last trim of a batch changes anything.
    const auto lastTrim = std::find(queued.rbegin(), queued.rend(), std::nullopt);
    // Turns the reverse iterator into a forward iterator to the same element; with no trim, end()
    // matches nothing.
    const auto trimAt = lastTrim == queued.rend() ? queued.end() : std::prev(lastTrim.base());
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (*it)
            addLineNow(**it);
        else if (it == trimAt)
            trimNow();
    }
    // Lines the session threads logged while too many waited already.
    const RequestLogQueue::Dropped dropped = m_logQueue.takeDropped();
    if (dropped.lines > 0)
        addLineNow(Translate(
            QCoreApplication::translate("TForm1", "%1 request lines were dropped while the window was busy."))
                       .arg(dropped.lines));
    if (dropped.trim)
        trimNow();
}

// A batch ends when its timer finds nothing new: the next line is posted again.
void TForm1::showLogBatch(bool endIfEmpty)
{
    const std::vector<std::optional<QString>> queued = takeQueuedForLog(endIfEmpty);
    // An empty take made by the timer ends the batch and stops the timer, so the next queued line
    // posts a fresh showing.
    if (queued.empty() && endIfEmpty)
        return;
    showQueued(queued);
    // Each shown batch, even an empty one from the posted call, restarts the timer so that lines
    // arriving within LogBatchMs join the next batch.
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
    // Example: at 205 lines, the five oldest are deleted; the update bracket keeps this to one
    // repaint.
    if (mRequests->Count() <= RequestLogLimit)
        return;
    mRequests->BeginUpdate();
    while (mRequests->Count() > RequestLogLimit)
        mRequests->Delete(0);
    mRequests->EndUpdate();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Datamanger1Click()
{
    // The Data Manager works on the office database module, made at start-up.
    if (!m_officeModule)
        return;
    TfrmTables dialog(*m_officeModule, m_core.config());
    dialog.exec();
    // After a modal dialog closes, the main window is brought back to the front.
    raise();
    activateWindow();
}

void TForm1::Configuration1Click()
{
    // OK tells every connected client to fetch the shared settings again.
    TOptionsLinks links;
    links.BroadcastToClients = [this](const QString& text) { m_core.socket().SendBroadcast(text); };
    TfrmOptions dialog(m_core.config(), links);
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
    HelpSystem::showFile(m_core.config().AppFolder + QStringLiteral("Rodava.chm"), 0);
}

void TForm1::Keywordsearch1Click()
{
    HelpSystem::showSearch(m_core.config().AppFolder + QStringLiteral("Rodava.chm"));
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
    // The mail link is opened only if AskSearchedBeforeFeedback returns true.
    if (AskSearchedBeforeFeedback(this))
        LaunchFile(FeedbackMailLink);
}
