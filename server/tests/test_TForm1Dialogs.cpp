// The server window's Configuration and About commands: the options dialog's OK writes the
// shared settings and every connected client receives "SaveIniFile"; Cancel sends nothing.
#include "FindChild.h"
#include "ServerFormFixture.h"
#include "TAboutBox.h"
#include "TfrmOptions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace servertest;

namespace {

// Runs action on the modal dialog of that class once it is open.
template <class Dialog> void whenOpen(std::function<void(Dialog*)> action)
{
    // The dialog runs modally inside trigger, so it is handled by a timer that polls every 20 ms,
    // up to 500 times or about ten seconds.
    auto* timer = new QTimer;
    // Shared so that every copy of the lambda counts down the same value.
    auto tries = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, [timer, action, tries] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            d && dynamic_cast<Dialog*>(d)) {
            // Stopping the timer and calling deleteLater end the polling both after the action and
            // after giving up.
            timer->stop();
            timer->deleteLater();
            action(dynamic_cast<Dialog*>(d));
        } else if (--*tries <= 0) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the dialog did not open";
        }
    });
    timer->start(20);
}

class TForm1Dialogs : public ServerForm {
protected:
    QStringList received;
    TAstaClientSocket* listeningClient()
    {
        TAstaClientSocket* client = connectClient();
        // Every client appends its broadcasts to the same received list, so the list counts
        // messages across all clients of the test.
        client->OnServerBroadcast = [this](TAstaClientSocket*, const QString& s) { received.append(s); };
        return client;
    }
};

TEST_F(TForm1Dialogs, ConfigurationOkWritesTheSettingsAndTellsEveryClient)
{
    start();
    listeningClient();
    listeningClient();
    // Registered before trigger because trigger blocks in the dialog's modal loop until the dialog
    // closes.
    whenOpen<TfrmOptions>([](TfrmOptions* d) {
        child<QLineEdit>(d, "edtCameraPort")->setText("8815");
        child<QLineEdit>(d, "edtDesktopPort")->setText("8816");
        child<QPushButton>(d, "btnOK")->click();
    });
    child<QAction>(form, "Configuration1")->trigger();
    EXPECT_EQ(core->config().CameraPort, "8815");
    QFile shared(core->config().ServerSettingsFolder + "Kestrova.ini");
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(shared.readAll().contains("CameraPort=8815"));
    // Each of the two connected clients must get exactly one broadcast.
    EXPECT_TRUE(waitFor([&] { return received.size() == 2; })) << received.size();
    EXPECT_EQ(received, QStringList({ "SaveIniFile", "SaveIniFile" }));
}

TEST_F(TForm1Dialogs, ConfigurationCancelSendsNothing)
{
    start();
    listeningClient();
    whenOpen<TfrmOptions>([](TfrmOptions* d) { child<QPushButton>(d, "btnCancel")->click(); });
    child<QAction>(form, "Configuration1")->trigger();
    QTest::qWait(200); // proves that nothing is sent: there is no event to wait for
    EXPECT_TRUE(received.isEmpty());
    // Cancel leaves the shared settings file unwritten.
    EXPECT_FALSE(QFile::exists(core->config().ServerSettingsFolder + "Kestrova.ini"));
}

TEST_F(TForm1Dialogs, AboutShowsTheBoxUntilItIsClosed)
{
    start();
    bool shown = false;
    whenOpen<TAboutBox>([&](TAboutBox* box) {
        // The box is checked while it is modal; the OK click closes it and lets trigger return.
        shown = box->isVisible();
        child<QPushButton>(box, "OKButton")->click();
    });
    child<QAction>(form, "About1")->trigger();
    EXPECT_TRUE(shown);
}

} // namespace
