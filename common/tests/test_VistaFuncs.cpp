/*
 * Tests the Vista helpers under an offscreen display. SetVistaFonts is checked on forms with
 * various fonts and on child controls. ShowTaskDialog is checked through MessageBoxRecorder: the
 * numeric icon and button codes must become the recorded icon and buttons, and the recorder's
 * answer must come back as a number. A last test checks that glass is not applied without
 * compositing.
 */
#include "VistaFuncs.h"

#include "MessageBoxRecorder.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A form in another family gets Segoe UI one point larger, for example Tahoma 9 becomes Segoe UI
// 10. A form already in Segoe UI, in any letter case, keeps its font unchanged.
TEST(VistaFuncs, SetVistaFontsGivesSegoeUiOnePointLarger)
{
    const struct {
        const char* family;
        int points;
        const char* expectedFamily;
        int expectedPoints;
    } cases[] = {
        { "Tahoma", 9, "Segoe UI", 10 },
        { "Segoe UI", 9, "Segoe UI", 9 },
        { "segoe ui", 11, "segoe ui", 11 },
        { "SEGOE UI", 8, "SEGOE UI", 8 },
    };
    for (const auto& c : cases) {
        QWidget form;
        form.setFont(QFont(c.family, c.points));
        SetVistaFonts(&form);
        EXPECT_EQ(form.font().family(), c.expectedFamily) << c.family;
        EXPECT_EQ(form.font().pointSize(), c.expectedPoints) << c.family;
    }
}

TEST(VistaFuncs, ControlsTakeTheFormsFontUnlessTheyHaveTheirOwn)
{
    QWidget form;
    form.setFont(QFont("Tahoma", 9));
    // The form owns both labels and deletes them with itself.
    auto* plain = new QLabel("plain", &form);
    auto* own = new QLabel("own", &form);
    // A font set on the control itself must survive SetVistaFonts; only inherited fonts follow the
    // form.
    own->setFont(QFont("Arial", 9));
    SetVistaFonts(&form);
    EXPECT_EQ(plain->font().family(), "Segoe UI");
    EXPECT_EQ(plain->font().pointSize(), 10);
    EXPECT_EQ(own->font().family(), "Arial");
}

TEST(VistaFuncs, TaskDialogShowsInstructionAndContentInOneRun)
{
    MessageBoxRecorder boxes(ui::mrYes);
    const int result = ShowTaskDialog(nullptr, "Email Feedback", "Have you searched for help",
        "Have you searched the help\r\nand web site\nbefore requesting support?", 99, 6);
    EXPECT_EQ(result, 6);
    ASSERT_EQ(boxes.boxes().size(), 1);
    const ui::MessageRequest& r = boxes.boxes()[0];
    EXPECT_EQ(r.title, "Email Feedback");
    EXPECT_EQ(r.instruction, "Have you searched for help");
    // Line breaks are removed, not replaced, so "help\r\nand" becomes "helpand".
    EXPECT_EQ(r.text, "Have you searched the helpand web sitebefore requesting support?");
    EXPECT_EQ(r.icon, ui::Icon::Question);
    EXPECT_EQ(r.buttons, ui::btYes | ui::btNo);
}

// Each row gives the codes passed in, the icon and buttons they must become, the recorder's answer
// and the number it must return.
TEST(VistaFuncs, TaskDialogButtonsIconsAndResults)
{
    const struct {
        int icon, buttons;
        ui::Icon expectedIcon;
        ui::Buttons expectedButtons;
        int answer, result;
    } cases[] = {
        { 81, 1, ui::Icon::Information, ui::btOK, ui::mrOK, 1 },
        { 84, 8 | 16, ui::Icon::Warning, ui::btCancel | ui::btRetry, ui::mrRetry, 4 },
        { 98, 8, ui::Icon::Error, ui::btCancel, ui::mrCancel, 2 },
        { 42, 32, ui::Icon::None, ui::btClose, ui::mrClose, 3 }, // Close answers as Abort
        { 99, 4, ui::Icon::Question, ui::btNo, ui::mrNo, 7 },
        { 99, 2 | 64, ui::Icon::Question, ui::btYes, ui::mrNone, 1 }, // unlisted bits add nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("icon %1 buttons %2").arg(c.icon).arg(c.buttons).toStdString());
        MessageBoxRecorder boxes(c.answer);
        EXPECT_EQ(ShowTaskDialog(nullptr, "t", "i", "c", c.icon, c.buttons), c.result);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].icon, c.expectedIcon);
        EXPECT_EQ(boxes.boxes()[0].buttons, c.expectedButtons);
    }
}

TEST(VistaFuncs, WithoutCompositingNoGlass)
{
    // Under the offscreen platform, the version check reports true but no compositing is
    // available.
    EXPECT_TRUE(IsWindowsVista());
    EXPECT_FALSE(CompositingEnabled()); // offscreen
    QWidget window;
    ExtendGlass(&window, QMargins(0, 0, 0, 24));
    // Without compositing, ExtendGlass must leave the window's background opaque.
    EXPECT_FALSE(window.testAttribute(Qt::WA_TranslucentBackground));
}

} // namespace
