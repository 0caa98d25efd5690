// The main window: its menu, the hints in the status line, the tip of the day at start,
// and the steps after every connect (log-in, published address, punch-in).
#include "ClientFixture.h"
#include "FindChild.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include "Config.h"
#include "MdiChild.h"
#include "OpenViewer.h"
#include "TChildForm.h"
#include "TCompletingComboBox.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TTipOfTheDayDlg.h"
#include "TTipOfTheDayForm.h"
#include "TfrmCameraCapture.h"
#include "TfrmLog.h"
#include "TfrmLogin.h"
#include "TfrmScreenCapture.h"
#include "TfrmSplash.h"
#include "help/HelpSystem.h"
#include "middleware/AstaClientSocket.h"
#include "video/TVideoGrabber.h"
#include "widgets/TMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

using namespace clienttest;

class ClientMainForm : public ClientTest {
protected:
    // Logs ann in with the log panels shown.
    void logInAnnWithLogPanels()
    {
        writeLocalSettings("[Options]\r\nShowTips=0\r\nShowLogPanels=1\r\n");
        office.addEmployee("ann", "Ann", 2, "pw");
        startLoggedIn("ann", "pw");
    }
    // Shows the main window and waits until it is the active one.
    bool showActive()
    {
        mainForm->show();
        mainForm->activateWindow();
        return QTest::qWaitForWindowActive(mainForm);
    }
};

TEST_F(ClientMainForm, MenuItemsHaveTheirCaptionsShortcutsAndHints)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    EXPECT_EQ(mainForm->windowTitle(), "Kestrova");
    EXPECT_EQ(mainForm->objectName(), "MainForm");
    EXPECT_TRUE(mainForm->findChild<QStatusBar*>("StatusLine"));
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* hint;
        bool enabled;
    };
    const Item items[] = {
        { "ChangePassword1", "C&hange Password", "", "Change your password", true },
        { "ConnecttoPerson1", "&Connect to Person", "Alt+C", "Connect to a person", true },
        { "FileExitItem", "E&xit", "Alt+X", "Exit this application", true },
        { "Options1", "&Options", "Alt+O", "Show configuration options", true },
        { "Log1", "&Log", "", "Bring up log window", true },
        { "VideoCapture1", "&Video Capture", "", "Bring up video capture window", true },
        { "ScreenCapture1", "&Screen Capture", "", "Bring up screen capture window", true },
        { "WindowTileItem", "&Tile", "", "Tile all windows", true },
        { "WindowCascadeItem", "&Cascade", "", "Cascade all windows", true },
        { "WindowArrangeItem", "&Arrange All", "", "Arrange minimized windows", true },
        { "HelpContentsItem", "&Contents", "", "Display the help contents screen", true },
        { "HelpSearchItem", "&Search for Help On...", "", "Search help file for a topic", true },
        { "HelpHowToUseItem", "&How to Use Help", "", "Help on using the help system", true },
        { "Commonquestions1", "Common &questions", "", "Read common questions asked about this software",
            true },
        { "Kestrovaontheweb1", "Kestrova on the &Web", "", "Bring up Kestrova web page", true },
        { "Velmorawebpage1", "Vel&mora Web Page", "", "Bring up Velmora web page", true },
        { "EMailFeedback1", "E-Mail &Feedback", "", "E-mail in feedback on this software", true },
        { "OtherVelmoraSoftware1", "Other Velmora &Software", "",
            "View information on other Velmora software", true },
        { "CheckforNewVersion1", "Check for &New Version", "",
            "Check if a newer version is available for download", true },
        { "HelpAboutItem", "&About...", "", "Show program information", true },
    };
    for (const Item& i : items) {
        auto* a = mainForm->findChild<QAction*>(i.name);
        ASSERT_TRUE(a) << i.name;
        EXPECT_EQ(a->text(), i.caption);
        EXPECT_EQ(a->shortcut().toString(), i.shortcut) << i.name;
        EXPECT_EQ(a->statusTip(), i.hint);
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }
    QStringList menus;
    for (QAction* a : child<QMenuBar>(mainForm, "MainMenu")->actions())
        menus.append(a->text());
    EXPECT_EQ(menus, QStringList({ "&File", "&View", "&Window", "&Help" }));
    EXPECT_EQ(child<QMenu>(mainForm, "FileMenu")->actions().size(), 4);
    EXPECT_EQ(child<QMenu>(mainForm, "WindowMenu")->actions().size(), 7);
    EXPECT_EQ(child<QMenu>(mainForm, "HelpMenu")->actions().size(), 13);
}

TEST_F(ClientMainForm, HintsReplaceTheStatusTextAndAClosedMenuClearsIt)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    mainForm->show();
    mainForm->setPanelText(0, "Logged in as - ann");
    mainForm->setPanelText(1, "frames");
    child<QMenu>(mainForm, "FileMenu")->popup(QPoint(0, 0));
    child<QAction>(mainForm, "ConnecttoPerson1")->hover();
    child<QAction>(mainForm, "ConnecttoPerson1")
        ->showStatusText(child<QMenuBar>(mainForm, "MainMenu")); // as a highlighted menu item does
    EXPECT_EQ(mainForm->panelText(0), "Connect to a person");
    EXPECT_EQ(mainForm->panelText(1), "frames");
    child<QMenu>(mainForm, "FileMenu")->hide();
    EXPECT_EQ(mainForm->panelText(0), "");
}

TEST_F(ClientMainForm, TipOfTheDayAtStartWritesTheSettingsOnce)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n[Defaults]\r\nStartingTip=4\r\n");
    const QString before = testsupport::readText(localSettingsFile());
    createMainForm(); // no tips: nothing written
    EXPECT_EQ(testsupport::readText(localSettingsFile()), before);
    delete mainForm;
    mainForm = nullptr;

    writeLocalSettings("[Options]\r\nShowTips=1\r\n[Defaults]\r\nStartingTip=4\r\n");
    QString shown;
    whenDialogOpens("TipOfTheDayForm", [&](QDialog* d) {
        auto* form = static_cast<TTipOfTheDayForm*>(d);
        shown = child<QLabel>(form, "Tip")->text();
        child<QCheckBox>(form, "ShowOnStartup")->setChecked(false);
        child<QPushButton>(form, "OKBtn")->click();
    });
    createMainForm();
    EXPECT_EQ(shown, "Employee data is entered in the Data Manager of the server software.");
    EXPECT_FALSE(config->ShowTips);
    EXPECT_EQ(config->StartingTip, 5);
    const QString ini = testsupport::readText(localSettingsFile());
    EXPECT_TRUE(ini.contains("ShowTips=0"));
    EXPECT_TRUE(ini.contains("StartingTip=5"));
    EXPECT_EQ(mainForm->TipOfTheDayDlg1->tips().size(), 18);
}

// At start-up the splash stays on screen while the Tip of the Day shows, and the tip covers
// it wholly, also where the window manager has put the splash off the screen's centre: no
// part of it (its bottom line least of all) shows round the tip.
TEST_F(ClientMainForm, TheTipOfTheDayCoversTheSplashUnderIt)
{
    writeLocalSettings("[Options]\r\nShowTips=1\r\n");
    for (const QPoint shift : { QPoint(0, 0), QPoint(0, 40), QPoint(-30, -25) }) {
        SCOPED_TRACE(QString("%1,%2").arg(shift.x()).arg(shift.y()).toStdString());
        const QPointer<TfrmSplash> splash = new TfrmSplash;
        splash->move(splash->pos() + shift);
        splash->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));
        QRect tip;
        bool splashShown = false;
        whenDialogOpens("TipOfTheDayForm", [&](QDialog* d) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            tip = d->geometry();
            splashShown = splash && splash->isVisible();
            child<QPushButton>(d, "OKBtn")->click();
        });
        {
            TMainForm form;
        }
        ASSERT_TRUE(splash);
        EXPECT_TRUE(splashShown);
        EXPECT_TRUE(tip.contains(splash->geometry()))
            << "tip " << tip.x() << "," << tip.y() << " " << tip.width() << "x" << tip.height() << "; splash "
            << splash->x() << "," << splash->y() << " " << splash->width() << "x" << splash->height();
        splash->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ClientMainForm, EveryConnectLogsInPublishesTheAddressAndPunchesIn)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    office.settingsText = "[Options]\r\nUseLocalIPs=0\r\n";
    // The address page on loopback.
    QTcpServer page;
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&page, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = page.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            const QByteArray body = "<html><body>Current IP Address: 192.0.2.44</body></html>";
            s->write(
                "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    testsupport::ScopedEnv pageUrl(
        "KESTROVA_ADDRESS_PAGE_URL", QString("http://127.0.0.1:%1/").arg(page.serverPort()).toUtf8());

    writeLocalSettings("[Options]\r\nShowTips=0\r\n[Defaults]\r\nLastLogin=ann\r\n");
    createMainForm();
    mainForm->show();
    bool menuHidden = false, menusDisabled = false;
    QString prefilled;
    whenDialogOpens("frmLogin", [&](QDialog* d) {
        menuHidden = !child<QMenuBar>(mainForm, "MainMenu")->isVisible();
        menusDisabled = !child<QMenu>(mainForm, "FileMenu")->menuAction()->isEnabled();
        prefilled = child<TCompletingComboBox>(d, "LoginID")->currentText();
        logInWith(d, "ann", "pw");
    });
    connectDM();
    ASSERT_TRUE(waitFor([&] { return office.value("SELECT COUNT(*) FROM Audit") == "1"; }));
    pageUrl.set(std::nullopt);
    EXPECT_TRUE(menuHidden);
    EXPECT_TRUE(menusDisabled);
    EXPECT_EQ(prefilled, "ann");
    EXPECT_TRUE(child<QMenuBar>(mainForm, "MainMenu")->isVisible());
    EXPECT_TRUE(child<QMenu>(mainForm, "FileMenu")->menuAction()->isEnabled());
    EXPECT_EQ(mainForm->panelText(0), "Logged in as - ann");
    EXPECT_EQ(dm->MyIPAddress, "192.0.2.44");
    EXPECT_EQ(office.value("SELECT IPAddress FROM Employees WHERE EmployeeID='ann'"), "192.0.2.44");
    EXPECT_EQ(office.value("SELECT Note || '@' || IPAddress FROM Audit"), "Punched in@192.0.2.44");

    // The server goes and comes back: the log-in runs again, with an empty LoginID this time.
    const quint16 port = office.port();
    office.stop();
    ASSERT_TRUE(waitFor([this] { return dm->socket().ReconnectTimerActive(); }));
    office.start(port);
    prefilled = "?";
    whenDialogOpens(
        "frmLogin",
        [&](QDialog* d) {
            prefilled = child<TCompletingComboBox>(d, "LoginID")->currentText();
            logInWith(d, "ann", "pw");
        },
        8000);
    ASSERT_TRUE(waitFor([&] { return office.value("SELECT COUNT(*) FROM Audit") == "2"; }, 8000));
    EXPECT_EQ(prefilled, "");
    EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join("|").toStdString();

    // Closing the program punches out.
    delete dm;
    dm = nullptr;
    EXPECT_EQ(office.value("SELECT Note FROM Audit ORDER BY rowid DESC"), "Punched out");
}

TEST_F(ClientMainForm, CancellingTheLogInClosesTheMainWindow)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    mainForm->show();
    whenDialogOpens("frmLogin", [](QDialog* d) { child<QPushButton>(d, "CancelBtn")->click(); });
    connectDM();
    ASSERT_TRUE(waitFor([this] { return !mainForm->isVisible(); }));
    EXPECT_EQ(mainForm->panelText(0), "Logged in as - Administrator"); // Level 'A' from the start
    EXPECT_TRUE(office.statements.filter("Punched").isEmpty());
}

TEST_F(ClientMainForm, HelpCommandsUseTheProgramsHelpFiles)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    const QString rodava = config->AppFolder + "Rodava.chm";
    EXPECT_EQ(HelpSystem::helpFile(), rodava);
    // Declining the web page falls back to the maker's help file, then back to ours.
    boxes->setAnswer(ui::mrNo);
    child<QAction>(mainForm, "OtherVelmoraSoftware1")->trigger();
    EXPECT_EQ(boxes->texts().first(), "Connect to the Internet now?");
    EXPECT_EQ(HelpSystem::helpFile(), rodava);
    // E-mail feedback answered No opens nothing further.
    boxes->clear();
    child<QAction>(mainForm, "EMailFeedback1")->trigger();
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->boxes().first().instruction, "Have you searched for help");
}

// New MDI windows open inside what the frame shows, cascading from the top left; a window
// larger than that starts at the top left and the area scrolls. Tile and Cascade never
// shrink a viewer below its designed size, so its picture stays whole.
TEST_F(ClientMainForm, MdiWindowsOpenInsideTheFrameAndViewersKeepTheirPicture)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    const QSize frames[] = { { 720, 515 }, { 1280, 900 }, { 801, 601 }, { 640, 480 }, { 517, 389 } };
    for (const QSize& frameSize : frames) {
        SCOPED_TRACE(QString("%1x%2").arg(frameSize.width()).arg(frameSize.height()).toStdString());
        TMainForm form;
        form.config().CameraPort = "9"; // nothing plays: only the windows matter here
        form.resize(frameSize);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        auto* mdi = qobject_cast<QMdiArea*>(form.centralWidget());
        ASSERT_TRUE(mdi);
        const QRect visible = mdi->viewport()->rect();
        QList<TChildForm*> viewers;
        for (int i = 0; i < 3; ++i)
            viewers.append(OpenViewer(
                mdi, form.config(), QString("v%1").arg(i), 0,
                [](const QString&) { return QString("127.0.0.1"); }, [](const QString&) {}));
        child<QAction>(form, "Log1")->trigger();
        QApplication::processEvents();

        EXPECT_EQ(mdi->subWindowList(QMdiArea::CreationOrder).first()->pos(), visible.topLeft());
        for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::CreationOrder)) {
            const QRect g = sub->geometry();
            if (g.width() <= visible.width() && g.height() <= visible.height()) {
                EXPECT_TRUE(visible.contains(g))
                    << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
            } else {
                EXPECT_EQ(g.topLeft(), visible.topLeft());
                EXPECT_TRUE(mdi->horizontalScrollBar()->isVisible() || mdi->verticalScrollBar()->isVisible());
            }
        }
        for (QAction* arrange :
            { child<QAction>(form, "WindowTileItem"), child<QAction>(form, "WindowCascadeItem") }) {
            arrange->trigger();
            QApplication::processEvents();
            for (TChildForm* viewer : viewers) {
                EXPECT_GE(viewer->width(), 568) << arrange->text().toStdString();
                EXPECT_GE(viewer->height(), 294) << arrange->text().toStdString();
                EXPECT_TRUE(
                    viewer->rect().intersects(child<TVideoGrabber>(viewer, "VideoGrabber")->geometry()));
            }
        }
    }
}

namespace {
TChildForm* openTestViewer(QMdiArea* mdi, const TConfig& config, const QString& id)
{
    return OpenViewer(
        mdi, config, id, 0, [](const QString&) { return QString("127.0.0.1"); }, [](const QString&) {});
}
} // namespace

// Ctrl+F4, the MDI convention, closes the active viewer as Ctrl+W does; the capture and
// log windows go to their minimised form, as their close box does.
TEST_F(ClientMainForm, CtrlF4AndCtrlWCloseTheActiveWindow)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    startLoggedIn("ann", "pw");
    ASSERT_TRUE(mainForm->ownWindows().camera && mainForm->ownWindows().screen);
    ASSERT_TRUE(showActive());
    auto* mdi = qobject_cast<QMdiArea*>(mainForm->centralWidget());
    child<QAction>(mainForm, "Log1")->trigger();
    ASSERT_TRUE(mainForm->ownWindows().log);
    for (const QKeyCombination keys : { Qt::CTRL | Qt::Key_F4, Qt::CTRL | Qt::Key_W }) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        const auto press
            = [&] { QTest::keyClick(mainForm->windowHandle(), keys.key(), keys.keyboardModifiers()); };
        const QPointer<TChildForm> first = openTestViewer(mdi, *config, "first");
        const QPointer<TChildForm> second = openTestViewer(mdi, *config, "second");
        ASSERT_EQ(mdi->activeSubWindow()->widget(), second.data());
        press();
        EXPECT_TRUE(waitFor([&] { return !second; }));
        ASSERT_TRUE(first);
        ActivateMdiChild(first);
        press();
        EXPECT_TRUE(waitFor([&] { return !first; }));

        for (QWidget* window : std::initializer_list<QWidget*> {
                 mainForm->ownWindows().camera, mainForm->ownWindows().screen, mainForm->ownWindows().log }) {
            SCOPED_TRACE(window->objectName().toStdString());
            const QPointer<QWidget> kept = window;
            ActivateMdiChild(window);
            press();
            EXPECT_TRUE(waitFor([&] { return kept && MdiFrame(kept)->isMinimized(); }));
            ASSERT_TRUE(kept);
            MdiFrame(kept)->showNormal();
        }
    }
}

// Window > Cascade on screens from 1024x768 to 1920x1080: every window keeps a size that
// shows its content (the capture windows and the log window as the viewers do), stays
// inside what the frame shows, and the log window goes under the pictures, also when it
// was brought up last.
TEST_F(ClientMainForm, CascadeKeepsEveryWindowWholeAndTheLogUnderThePictures)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    startLoggedIn("ann", "pw");
    ASSERT_TRUE(mainForm->ownWindows().camera && mainForm->ownWindows().screen);
    ASSERT_TRUE(showActive());
    auto* mdi = qobject_cast<QMdiArea*>(mainForm->centralWidget());
    openTestViewer(mdi, *config, "bob");
    child<QAction>(mainForm, "Log1")->trigger();
    ASSERT_TRUE(mainForm->ownWindows().log);
    const QList<std::pair<QWidget*, QSize>> designed
        = { { mainForm->ownWindows().camera, { 298, 243 } }, { mainForm->ownWindows().screen, { 359, 295 } },
              { mainForm->ownWindows().log, { 214, 442 } }, { mdi->findChild<TChildForm*>(), { 568, 294 } } };
    // The main window maximised on each screen, less a panel of the desktop.
    for (const QSize screen : { QSize(1024, 768), QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080) }) {
        SCOPED_TRACE(QString("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        mainForm->resize(screen - QSize(0, 40));
        QApplication::processEvents();
        // Tile first, so Cascade has to restore the sizes; and a maximised viewer.
        child<QAction>(mainForm, "WindowTileItem")->trigger();
        MdiFrame(mdi->findChild<TChildForm*>())->showMaximized();
        QApplication::processEvents();
        QTest::keyClick(mainForm->windowHandle(), Qt::Key_W, Qt::AltModifier);
        QMenu* menu = child<QMenu>(mainForm, "WindowMenu");
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        QTest::keyClick(menu->windowHandle(), Qt::Key_C);
        ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
        QApplication::processEvents();

        const QRect visible = mdi->viewport()->rect();
        const QList<QMdiSubWindow*> stack = mdi->subWindowList(QMdiArea::StackingOrder);
        for (const auto& [form, size] : designed) {
            SCOPED_TRACE(form->objectName().toStdString());
            EXPECT_GE(form->width(), size.width());
            EXPECT_GE(form->height(), size.height());
            const QRect g = MdiFrame(form)->geometry();
            EXPECT_TRUE(visible.contains(g))
                << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        }
        const auto level
            = [&](QWidget* form) { return stack.indexOf(qobject_cast<QMdiSubWindow*>(MdiFrame(form))); };
        EXPECT_LT(level(mainForm->ownWindows().log), level(mainForm->ownWindows().camera));
        EXPECT_LT(level(mainForm->ownWindows().log), level(mainForm->ownWindows().screen));
    }
}

// Every MDI child's title bar shows the program's icon, not the style's stand-in.
TEST_F(ClientMainForm, MdiChildrenCarryTheProgramsIcon)
{
    office.addEmployee("ann", "Ann", 2, "pw");
    startLoggedIn("ann", "pw");
    auto* mdi = qobject_cast<QMdiArea*>(mainForm->centralWidget());
    openTestViewer(mdi, *config, "bob");
    child<QAction>(mainForm, "Log1")->trigger();
    const QIcon program = mainForm->windowIcon();
    ASSERT_FALSE(program.isNull());
    const QImage expected = program.pixmap(16).toImage();
    const QList<QMdiSubWindow*> windows = mdi->subWindowList();
    EXPECT_EQ(windows.size(), 4);
    for (QMdiSubWindow* sub : windows) {
        SCOPED_TRACE(sub->widget()->objectName().toStdString());
        EXPECT_EQ(sub->windowIcon().pixmap(16).toImage(), expected);
    }
}

// A reconnect brings the log window up again but leaves the capture windows over it, as
// they lay after the first connect.
TEST_F(ClientMainForm, AReconnectLeavesTheCaptureWindowsAboveTheLog)
{
    logInAnnWithLogPanels();
    ASSERT_TRUE(mainForm->ownWindows().log && mainForm->ownWindows().camera && mainForm->ownWindows().screen);
    ASSERT_TRUE(showActive());
    auto* mdi = qobject_cast<QMdiArea*>(mainForm->centralWidget());
    const auto level = [&](QWidget* form) {
        return mdi->subWindowList(QMdiArea::StackingOrder)
            .indexOf(qobject_cast<QMdiSubWindow*>(MdiFrame(form)));
    };
    EXPECT_LT(level(mainForm->ownWindows().log), level(mainForm->ownWindows().screen));
    EXPECT_LT(level(mainForm->ownWindows().log), level(mainForm->ownWindows().camera));

    const quint16 officePort = office.port();
    office.stop();
    ASSERT_TRUE(waitFor([this] { return dm->socket().ReconnectTimerActive(); }));
    office.start(officePort);
    whenDialogOpens(
        "frmLogin", [](QDialog* d) { logInWith(d, "ann", "pw"); }, 8000);
    ASSERT_TRUE(waitFor(
        [&] { return office.value("SELECT COUNT(*) FROM Audit WHERE Note='Punched in'") == "2"; }, 8000));
    EXPECT_LT(level(mainForm->ownWindows().log), level(mainForm->ownWindows().screen));
    EXPECT_LT(level(mainForm->ownWindows().log), level(mainForm->ownWindows().camera));
    EXPECT_LT(level(mainForm->ownWindows().screen), level(mainForm->ownWindows().camera));
}

namespace {
// The stacking level of a form's MDI window (0: the bottom one).
int levelOf(QMdiArea* mdi, QWidget* form)
{
    return int(
        mdi->subWindowList(QMdiArea::StackingOrder).indexOf(qobject_cast<QMdiSubWindow*>(MdiFrame(form))));
}

// Opens the active child's window menu with Alt+- and picks the item with its letter.
void windowMenuCommand(TMainForm* form, QMdiArea* mdi, Qt::Key letter)
{
    QMdiSubWindow* child = mdi->activeSubWindow();
    ASSERT_TRUE(child);
    QTest::keyClick(form->windowHandle(), Qt::Key_Minus, Qt::AltModifier);
    // Close takes the menu away with the window.
    const QPointer<QMenu> menu = child->systemMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitFor([&] { return menu && menu->isVisible(); }));
    QTest::keyClick(menu->windowHandle(), letter);
    ASSERT_TRUE(waitFor([&] { return !menu || !menu->isVisible(); }));
    QApplication::processEvents();
}
} // namespace

// What the mouse does to a child window the keyboard does too: Ctrl+F10 maximises the
// active child, Alt+- opens its window menu (restore, minimise, close, ...). The Window
// menu's commands still restore and show their windows.
TEST_F(ClientMainForm, TheUsualMdiKeysReachTheActiveChild)
{
    logInAnnWithLogPanels();
    ASSERT_TRUE(showActive());
    auto* mdi = qobject_cast<QMdiArea*>(mainForm->centralWidget());
    const QPointer<TChildForm> viewer = openTestViewer(mdi, *config, "bob");
    QWidget* frame = MdiFrame(viewer);
    ASSERT_EQ(mdi->activeSubWindow(), frame);

    QTest::keyClick(mainForm->windowHandle(), Qt::Key_F10, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return frame->isMaximized(); }));
    windowMenuCommand(mainForm, mdi, Qt::Key_R); // &Restore
    EXPECT_FALSE(frame->isMaximized() || frame->isMinimized());
    windowMenuCommand(mainForm, mdi, Qt::Key_N); // Mi&nimize
    EXPECT_TRUE(frame->isMinimized());
    ActivateMdiChild(viewer);
    windowMenuCommand(mainForm, mdi, Qt::Key_R);
    EXPECT_FALSE(frame->isMinimized());
    windowMenuCommand(mainForm, mdi, Qt::Key_C); // &Close
    EXPECT_TRUE(waitFor([&] { return !viewer; }));

    // The camera window minimised by the keyboard; Window > Video Capture restores it, and
    // Window > Log shows the log window.
    ActivateMdiChild(mainForm->ownWindows().camera);
    windowMenuCommand(mainForm, mdi, Qt::Key_N);
    EXPECT_TRUE(MdiFrame(mainForm->ownWindows().camera)->isMinimized());
    child<QAction>(mainForm, "VideoCapture1")->trigger();
    EXPECT_FALSE(MdiFrame(mainForm->ownWindows().camera)->isMinimized());
    ActivateMdiChild(mainForm->ownWindows().screen);
    QTest::keyClick(mainForm->windowHandle(), Qt::Key_F10, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return MdiFrame(mainForm->ownWindows().screen)->isMaximized(); }));
    child<QAction>(mainForm, "VideoCapture1")->trigger(); // another window: shown at its size
    QApplication::processEvents();
    EXPECT_FALSE(MdiFrame(mainForm->ownWindows().camera)->isMaximized());
    EXPECT_FALSE(MdiFrame(mainForm->ownWindows().camera)->isMinimized());
    child<QAction>(mainForm, "ScreenCapture1")->trigger();
    EXPECT_FALSE(MdiFrame(mainForm->ownWindows().screen)->isMaximized());
    child<QAction>(mainForm, "Log1")->trigger();
    EXPECT_EQ(mdi->activeSubWindow(), MdiFrame(mainForm->ownWindows().log));
}

// However a viewer is closed, the windows under it keep their order: the capture windows
// stay above the log window, and the log window does not become the active one.
TEST_F(ClientMainForm, ClosingAViewerLeavesTheCaptureWindowsAboveTheLog)
{
    logInAnnWithLogPanels();
    ASSERT_TRUE(showActive());
    auto* mdi = qobject_cast<QMdiArea*>(mainForm->centralWidget());
    const OwnWindows& own = mainForm->ownWindows();
    ASSERT_LT(levelOf(mdi, own.log), levelOf(mdi, own.screen));
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "Ctrl+F4", [&] { QTest::keyClick(mainForm->windowHandle(), Qt::Key_F4, Qt::ControlModifier); } },
        { "Ctrl+W", [&] { QTest::keyClick(mainForm->windowHandle(), Qt::Key_W, Qt::ControlModifier); } },
        { "window menu", [&] { windowMenuCommand(mainForm, mdi, Qt::Key_C); } },
        { "close box", [&] { mdi->activeSubWindow()->close(); } },
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        const QPointer<TChildForm> viewer = openTestViewer(mdi, *config, "bob");
        ASSERT_EQ(mdi->activeSubWindow(), MdiFrame(viewer));
        close();
        ASSERT_TRUE(waitFor([&] { return !viewer; }));
        QApplication::processEvents();
        EXPECT_LT(levelOf(mdi, own.log), levelOf(mdi, own.screen));
        EXPECT_LT(levelOf(mdi, own.log), levelOf(mdi, own.camera));
        ASSERT_TRUE(mdi->activeSubWindow());
        EXPECT_NE(mdi->activeSubWindow()->widget(), own.log.data());
    }
}

// The log window's lines are read whole at the window's width (no part of a line lies out
// of view), and the keys scroll through them: End to the last line, Home and the arrows.
TEST_F(ClientMainForm, TheLogCanBeReadToTheEndOfEveryLine)
{
    writeLocalSettings("[Options]\r\nShowTips=0\r\n");
    createMainForm();
    ASSERT_TRUE(showActive());
    QTest::keyClick(mainForm->windowHandle(), Qt::Key_W, Qt::AltModifier);
    QMenu* menu = child<QMenu>(mainForm, "WindowMenu");
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QTest::keyClick(menu->windowHandle(), Qt::Key_L);
    ASSERT_TRUE(
        waitFor([&] { return mainForm->ownWindows().log && mainForm->ownWindows().log->isVisible(); }));
    TfrmLog* log = mainForm->ownWindows().log;
    const QString longLine = "[error] cannot start \"Kestrova Test Camera\": Could not open resource for "
                             "reading and writing. (the device is busy, or another program holds it) END";
    log->add(longLine);
    for (int i = 0; i < 60; ++i)
        log->add(QString("[info] line %1").arg(i));
    auto* memo = child<TMemo>(log, "mmoLog");
    memo->Refresh();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), memo);

    // Nothing lies beyond the right edge: every laid-out line of the long one fits.
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
    const QTextBlock block = memo->document()->firstBlock();
    ASSERT_EQ(block.text(), longLine);
    ASSERT_TRUE(block.layout());
    memo->document()->documentLayout()->blockBoundingRect(block); // lays the line out
    EXPECT_GT(block.layout()->lineCount(), 1);
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), memo->viewport()->width());

    QScrollBar* bar = memo->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto press = [&](Qt::Key key) { QTest::keyClick(mainForm->windowHandle(), key); };
    press(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    press(Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    press(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    press(Qt::Key_Up);
    EXPECT_LT(bar->value(), bar->maximum());
}

// The frame counter in the status line says whose count it shows: the camera's and the
// desktop's components write in turn, each after the caption of its window.
TEST_F(ClientMainForm, TheFrameCounterSaysWhoseFramesItCounts)
{
    logInAnnWithLogPanels();
    mainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainForm));
    // What the status line shows, left to right.
    const auto statusText = [&] {
        QList<QLabel*> labels = child<QStatusBar>(mainForm, "StatusLine")->findChildren<QLabel*>();
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QStringList shown;
        for (QLabel* label : labels)
            if (label->isVisible() && !label->text().isEmpty())
                shown.append(label->text());
        return shown.join(' ');
    };
    TVideoGrabber* vgCamera = child<TVideoGrabber>(mainForm->ownWindows().camera, "vgCamera");
    TVideoGrabber* vgDesktop = child<TVideoGrabber>(mainForm->ownWindows().screen, "vgDesktop");
    // The components stop, so that only the frames below are counted.
    vgCamera->StopPreview();
    vgDesktop->StopPreview();
    QTest::qWait(100);
    // The status line changes at most a few times a second: it shows each text in turn.
    emit vgCamera->OnFrameProgress(997, 0, 1);
    EXPECT_TRUE(waitFor([&] { return statusText().contains("Camera Capture: frame: 997 dropped:"); }, 5000))
        << statusText().toStdString();
    EXPECT_TRUE(mainForm->panelText(1).startsWith("frame: 997 dropped:"));
    emit vgDesktop->OnFrameProgress(2048, 0, 1);
    EXPECT_TRUE(waitFor([&] { return statusText().contains("Screen Capture: frame: 2048 dropped:"); }, 5000))
        << statusText().toStdString();
    EXPECT_FALSE(statusText().contains("Camera Capture"));
}

// The frame counter follows the pictures at a pace a reader can follow: frames reported
// far faster than that change the status line only a few times a second, and it settles
// on the last writer's frame.
TEST_F(ClientMainForm, TheFrameCounterChangesAFewTimesASecondAndEndsOnTheLastFrame)
{
    logInAnnWithLogPanels();
    mainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainForm));
    TVideoGrabber* vgCamera = child<TVideoGrabber>(mainForm->ownWindows().camera, "vgCamera");
    TVideoGrabber* vgDesktop = child<TVideoGrabber>(mainForm->ownWindows().screen, "vgDesktop");
    vgCamera->StopPreview();
    vgDesktop->StopPreview();
    QTest::qWait(100);
    auto* panel = child<QLabel>(mainForm, "StatusLinePanel1");
    // Every text the panel shows while the frames come, each change counted once.
    QStringList shown;
    QElapsedTimer clock;
    clock.start();
    quint32 frame = 0;
    while (clock.elapsed() < 1000) {
        ++frame;
        emit(frame % 3 ? vgCamera : vgDesktop)->OnFrameProgress(frame, 0, 1);
        QTest::qWait(2);
        if (shown.isEmpty() || shown.last() != panel->text())
            shown.append(panel->text());
    }
    ASSERT_GT(frame, 50u); // far more frames than a reader can follow
    // Four changes a second, with room for a slow machine's late timers.
    EXPECT_LE(shown.size(), 8) << shown.join('\n').toStdString();
    const QString last = QString("frame: %1 dropped:").arg(frame);
    EXPECT_TRUE(waitFor([&] { return panel->text().startsWith(last); }, 5000)) << panel->text().toStdString();
    EXPECT_EQ(child<QLabel>(mainForm, "StatusLineFrameSource")->text(),
        frame % 3 ? "Camera Capture:" : "Screen Capture:");
}
