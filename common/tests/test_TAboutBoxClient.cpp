// The about box as the client builds it: its lines, the version in the locale's notation,
// the picture, the link to the maker's home page and the ways of closing it.
#include "Config.h"
#include "FindChild.h"
#include "FormatSettings.h"
#include "MessageBoxRecorder.h"
#include "ScopedFormatSettings.h"
#include "TAboutBox.h"
#include "shell/Shell.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// TearDown clears the shell open hook, since a test's hook captures a local list that is gone once
// the test ends.
class AboutBoxClient : public ::testing::Test {
protected:
    void TearDown() override { shell::setOpenHook(nullptr); }
    testsupport::ScopedFormatSettings formatSettings;
    MessageBoxRecorder boxes;
};

TEST_F(AboutBoxClient, ShowsTheProductTheVersionAndTheBuild)
{
    TAboutBox box(Program::Client);
    EXPECT_EQ(box.objectName(), "AboutBox");
    EXPECT_EQ(box.windowTitle(), "About Kestrova");
    EXPECT_EQ(box.size(), QSize(446, 244));
    EXPECT_EQ(child<QLabel>(box, "Label2")->text(), QString::fromUtf8("Velmora\u00AE"));
    EXPECT_EQ(child<QLabel>(box, "ProductName")->text(), "Rodava");
    EXPECT_EQ(child<QLabel>(box, "ProductName")->font().pixelSize(), 21);
    EXPECT_EQ(child<QLabel>(box, "Version")->text(), "Version 1.00");
    ASSERT_TRUE(
        child<QLabel>(box, "ProgramIcon")->pixmap().toImage().size() == QSize(177, 161)); // the JPEG resource

    // FormActivate rebuilds the version text with the current decimal separator, so "1.00" becomes
    // "1,00". The build label keeps ProgramVersion exactly as it is, dot included.
    FormatSettings().DecimalSeparator = ',';
    box.FormActivate();
    EXPECT_EQ(child<QLabel>(box, "Version")->text(), "Version 1,00");
    EXPECT_EQ(child<QLabel>(box, "lblBuild")->text(), "Build " + ProgramVersion);
    EXPECT_EQ(child<QLabel>(box, "lblBuild")->text(), "Build 1.000");
}

TEST_F(AboutBoxClient, TheLinkOpensTheMakersHomePageWithoutAsking)
{
    QStringList opened;
    // The hook records each address it is asked to open and reports success.
    shell::setOpenHook([&](const shell::OpenRequest& r) {
        opened.append(r.url.toString());
        return true;
    });
    TAboutBox box(Program::Client);
    box.show();
    // A single click on the label opens the address; no question box is recorded, and the about
    // box stays open.
    QTest::mouseClick(child<QLabel>(box, "Label1"), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList { "https://www.velmora.com/?zqexe" });
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_TRUE(box.isVisible());
}

// The OK button and Escape both end with Accepted. Only closing the window gives Rejected.
TEST_F(AboutBoxClient, OkAndEscCloseWithOkTheCloseBoxWithCancel)
{
    TAboutBox viaButton(Program::Client);
    viaButton.show();
    QTest::mouseClick(child<QPushButton>(viaButton, "OKButton"), Qt::LeftButton);
    EXPECT_EQ(viaButton.result(), QDialog::Accepted);

    TAboutBox viaEsc(Program::Client);
    viaEsc.show();
    // Escape hides the dialog, yet the result is Accepted rather than the Rejected a plain QDialog
    // gives on Escape.
    QTest::keyClick(&viaEsc, Qt::Key_Escape);
    EXPECT_FALSE(viaEsc.isVisible());
    EXPECT_EQ(viaEsc.result(), QDialog::Accepted);

    TAboutBox viaCloseBox(Program::Client);
    viaCloseBox.show();
    viaCloseBox.close();
    EXPECT_EQ(viaCloseBox.result(), QDialog::Rejected);
}

} // namespace
