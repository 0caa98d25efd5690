// The options dialog as the server builds it: the "Configuration" of the shared network
// settings, its port checks, what OK writes and the "SaveIniFile" broadcast.
#include "ConfigFixture.h"
#include "TRadioGroup.h"
#include "TfrmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

class OptionsServer : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        config.Load();
        config.ServerSettingsFolder = home.path() + "/server/";
        QDir().mkpath(config.ServerSettingsFolder);
        config.UseLocalIPs = true;
        config.CameraPort = "8815";
        config.DesktopPort = "8816";
        config.NetworkStreaming = 1;
        config.MediaServerPublishingPointURL = "rtmp://media/live";
        links.BroadcastToClients = [this](const QString& text) { broadcasts.append(text); };
    }
    QString serverFile() const { return config.ServerSettingsFolder + "Kestrova.ini"; }

    TConfig config { Program::Server };
    TOptionsLinks links;
    QStringList broadcasts;
};

TEST_F(OptionsServer, ShowsOnlyTheNetworkSettingsLoadedFromConfig)
{
    TfrmOptions dialog(config, links);
    EXPECT_EQ(dialog.objectName(), "frmOptions");
    EXPECT_EQ(dialog.windowTitle(), "Configuration");
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 700);
    EXPECT_FALSE(dialog.PageControl1->isTabVisible(dialog.PageControl1->indexOf(dialog.tabGen)));
    EXPECT_FALSE(dialog.PageControl1->isTabVisible(dialog.PageControl1->indexOf(dialog.tabAudioVideo)));
    EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.tabNetwork);
    EXPECT_TRUE(dialog.lblIPAddress->isHidden());
    EXPECT_TRUE(dialog.edtIPAddr->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*> { dialog.chkUseLocalIPs, dialog.edtCameraPort,
             dialog.edtDesktopPort, dialog.rdgNetworkStreaming, dialog.grbASFStreamingToWMServer })
        EXPECT_FALSE(w->isHidden()) << qPrintable(w->objectName());

    EXPECT_TRUE(dialog.chkUseLocalIPs->isChecked());
    EXPECT_EQ(dialog.edtCameraPort->text(), "8815");
    EXPECT_EQ(dialog.edtDesktopPort->text(), "8816");
    EXPECT_EQ(dialog.rdgNetworkStreaming->ItemIndex(), 1);
    EXPECT_EQ(dialog.rdgNetworkStreaming->Items(),
        QStringList({ "disabled", "direct network streaming", "stream to a WM publishing point" }));
    EXPECT_EQ(dialog.edtPublishingPoint->text(), "rtmp://media/live");
    EXPECT_EQ(
        dialog.chkUseLocalIPs->toolTip(), "Use local network IP addresses instead of Internet addresses");
    EXPECT_EQ(dialog.btnOK->text(), "&OK");
    EXPECT_EQ(dialog.btnCancel->text(), "&Cancel");
    EXPECT_EQ(dialog.btnHelp->text(), "&Help");
    // The form takes the newer look; the buttons and the size and subtype rows keep their own font.
    EXPECT_EQ(dialog.font().family(), "Segoe UI");
    EXPECT_EQ(dialog.chkUseLocalIPs->font().family(), "Segoe UI");
    EXPECT_EQ(dialog.btnOK->font().family(), "Tahoma");
    EXPECT_EQ(dialog.cboVideoSubtypes->font().family(), "Tahoma");
}

TEST_F(OptionsServer, PublishingPointIsEnabledOnlyForStreamingToAPublishingPoint)
{
    TfrmOptions dialog(config, links);
    dialog.show();
    EXPECT_FALSE(dialog.edtPublishingPoint->isEnabled());
    dialog.rdgNetworkStreaming->button(2)->click();
    EXPECT_TRUE(dialog.edtPublishingPoint->isEnabled());
    dialog.rdgNetworkStreaming->button(0)->click();
    EXPECT_FALSE(dialog.edtPublishingPoint->isEnabled());

    config.NetworkStreaming = 2;
    TfrmOptions loaded(config, links);
    EXPECT_TRUE(loaded.edtPublishingPoint->isEnabled());
}

TEST_F(OptionsServer, APortThatIsNotAllDigitsIsRefusedAndNothingIsStored)
{
    struct Case {
        const char* camera;
        const char* desktop;
        const char* message;
        const char* selected;
    };
    const Case cases[] = {
        { "", "8816", " is not a valid port number.", "" },
        { "80a", "x", "80a is not a valid port number.", "80a" }, // the desktop port is not examined
        { "8815", "90 1", "90 1 is not a valid port number.", "90 1" },
        { "-1", "8816", "-1 is not a valid port number.", "-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        boxes.clear();
        TfrmOptions dialog(config, links);
        dialog.show();
        dialog.edtCameraPort->setText(c.camera);
        dialog.edtDesktopPort->setText(c.desktop);
        dialog.chkUseLocalIPs->setChecked(false);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList { c.message });
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.PageControl1->currentWidget(), dialog.tabNetwork);
        QLineEdit* failing = QString(c.camera) == "8815" ? dialog.edtDesktopPort : dialog.edtCameraPort;
        EXPECT_EQ(failing->selectedText(), c.selected);
        EXPECT_TRUE(config.UseLocalIPs);
        EXPECT_EQ(config.CameraPort, "8815");
        EXPECT_TRUE(broadcasts.isEmpty());
        EXPECT_FALSE(QFile::exists(serverFile()));
    }
}

TEST_F(OptionsServer, OkStoresWritesTheSharedFileAndTellsTheClients)
{
    TfrmOptions dialog(config, links);
    dialog.show();
    dialog.chkUseLocalIPs->setChecked(false);
    dialog.edtCameraPort->setText("00080"); // no range test: any digits pass
    dialog.edtDesktopPort->setText("99999");
    dialog.rdgNetworkStreaming->button(2)->click();
    dialog.edtPublishingPoint->setText("rtmp://media/office");
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);

    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(config.UseLocalIPs);
    EXPECT_EQ(config.CameraPort, "00080");
    EXPECT_EQ(config.DesktopPort, "99999");
    EXPECT_EQ(config.NetworkStreaming, 2);
    EXPECT_EQ(config.MediaServerPublishingPointURL, "rtmp://media/office");
    EXPECT_EQ(get(serverFile()),
        "[Options]\nUseLocalIPs=0\nCameraPort=00080\nDesktopPort=99999\nNetworkStreaming=2\n"
        "MediaServerPublishingPointURL=rtmp://media/office\n");
    EXPECT_EQ(broadcasts, QStringList { "SaveIniFile" });

    // Unchanged settings are written and announced all the same.
    TfrmOptions again(config, links);
    again.show();
    QTest::mouseClick(again.btnOK, Qt::LeftButton);
    EXPECT_EQ(broadcasts, QStringList({ "SaveIniFile", "SaveIniFile" }));
}

TEST_F(OptionsServer, AStreamingModeNoButtonShowsIsKeptUnlessOneIsPicked)
{
    config.NetworkStreaming = 5;
    TfrmOptions dialog(config, links);
    dialog.show();
    EXPECT_EQ(dialog.rdgNetworkStreaming->ItemIndex(), -1);
    dialog.edtCameraPort->selectAll();
    QTest::keyClicks(dialog.edtCameraPort, "8825"); // only a port changes
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(config.CameraPort, "8825");
    EXPECT_EQ(config.NetworkStreaming, 5);
    EXPECT_TRUE(get(serverFile()).contains("NetworkStreaming=5\n"));

    TfrmOptions picked(config, links);
    picked.show();
    QTest::mouseClick(picked.rdgNetworkStreaming->button(0), Qt::LeftButton, {},
        QPoint(6, picked.rdgNetworkStreaming->button(0)->height() / 2)); // on its circle
    QTest::mouseClick(picked.btnOK, Qt::LeftButton);
    EXPECT_EQ(config.NetworkStreaming, 0);
}

TEST_F(OptionsServer, AFailedWriteIsShownAndTheClientsAreStillTold)
{
    ASSERT_TRUE(QDir().mkpath(serverFile())); // a folder where the file should be
    TfrmOptions dialog(config, links);
    dialog.show();
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(serverFile()));
    EXPECT_EQ(broadcasts, QStringList { "SaveIniFile" });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(OptionsServer, CancelStoresNothingAndTheClientsPositionSectionIsLeftAlone)
{
    put(localFile(), "[Defaults]\nLastTable=1\n");
    TfrmOptions dialog(config, links);
    dialog.show();
    dialog.edtCameraPort->setText("1");
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(config.CameraPort, "8815");
    EXPECT_TRUE(broadcasts.isEmpty());
    EXPECT_FALSE(QFile::exists(serverFile()));
    EXPECT_EQ(get(localFile()), "[Defaults]\nLastTable=1\n");
}

} // namespace
