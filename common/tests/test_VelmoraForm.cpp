/*
 * Checks how a form's bounds are saved to and restored from an ini section named after the form's
 * objectName. Saving writes Height, Left, Top, Width and Maximized in that order, taken from the
 * frame geometry. Restoring puts saved bounds back, moves a form that runs past the screen back
 * onto it, and keeps the current bounds when a saved value is negative or there is no section. A
 * saved Maximized of 1 maximizes the form instead. A null form brings up an "Error" box for each
 * call and no file is written.
 */
#include "VelmoraForm.h"

#include "MessageBoxRecorder.h"
#include "ini/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Each test starts with a form named frmTables at 100,80 with size 400x300, and a temporary ini
// path.
class FormPositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setObjectName("frmTables");
        form.setGeometry(100, 80, 400, 300);
        // The cases are built from the primary screen's size, so the expected bounds hold on any
        // display.
        screen = QGuiApplication::primaryScreen()->geometry().size();
    }
    QString ini() const { return dir.path() + "/Kestrova.ini"; }
    // Writes a full section in the order that SaveFormPosition uses; maximized defaults to 0, so
    // the bounds are used.
    void write(int height, int left, int top, int width, int maximized = 0)
    {
        TIniFile f(ini());
        f.WriteInteger("frmTables", "Height", height);
        f.WriteInteger("frmTables", "Left", left);
        f.WriteInteger("frmTables", "Top", top);
        f.WriteInteger("frmTables", "Width", width);
        f.WriteInteger("frmTables", "Maximized", maximized);
    }

    QTemporaryDir dir;
    QWidget form;
    QSize screen;
};

TEST_F(FormPositionTest, SaveWritesTheBoundsInOrderAndRestoreBringsThemBack)
{
    SaveFormPosition(&form, ini());
    TIniFile f(ini());
    EXPECT_EQ(f.ReadSection("frmTables"), QStringList({ "Height", "Left", "Top", "Width", "Maximized" }));
    EXPECT_EQ(f.ReadString("frmTables", "Height", ""), "300");
    EXPECT_EQ(f.ReadString("frmTables", "Left", ""), "100");
    EXPECT_EQ(f.ReadString("frmTables", "Top", ""), "80");
    EXPECT_EQ(f.ReadString("frmTables", "Width", ""), "400");
    EXPECT_EQ(f.ReadString("frmTables", "Maximized", ""), "0");

    QWidget other;
    other.setObjectName("frmTables");
    other.setGeometry(5, 5, 50, 50);
    RestoreFormPosition(&other, ini());
    // The result is compared as the frame geometry, since that is what the saved numbers describe.
    EXPECT_EQ(other.frameGeometry(), QRect(100, 80, 400, 300));
}

TEST_F(FormPositionTest, WithoutSectionTheFormKeepsItsBounds)
{
    RestoreFormPosition(&form, ini());
    EXPECT_EQ(form.geometry(), QRect(100, 80, 400, 300));
    EXPECT_FALSE(form.isMaximized());
}

TEST_F(FormPositionTest, BoundsBeyondTheScreenAreMovedBackOrIgnored)
{
    // With a 1920x1080 screen, the first case saves Left 1820 and Top 1030 with size 300x200, and
    // restores at 1620,880. The second case's width of 1970 would need Left -50, so nothing moves.
    const struct {
        int height, left, top, width;
        QRect expected;
    } cases[] = {
        // Right and bottom edges beyond the screen: moved back to end at its edge.
        { 200, screen.width() - 100, screen.height() - 50, 300,
            QRect(screen.width() - 300, screen.height() - 200, 300, 200) },
        // Larger than the screen: Left becomes negative, the bounds stay as they are.
        { 200, 10, 10, screen.width() + 50, QRect(100, 80, 400, 300) },
        // A negative saved value leaves the bounds alone too.
        { 200, -1, 10, 300, QRect(100, 80, 400, 300) },
    };
    for (const auto& c : cases) {
        // The form is reset on each pass, because cases whose bounds are ignored expect this
        // starting rectangle.
        form.setGeometry(100, 80, 400, 300);
        write(c.height, c.left, c.top, c.width);
        RestoreFormPosition(&form, ini());
        EXPECT_EQ(form.geometry(), c.expected) << c.left << "," << c.top;
    }
}

TEST_F(FormPositionTest, SavedMaximizedMaximizesAndIgnoresTheBounds)
{
    // Maximized is 1, so the saved 40x10 bounds are ignored and the form keeps 400x300.
    write(10, 20, 30, 40, 1);
    RestoreFormPosition(&form, ini());
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.geometry().size(), QSize(400, 300));

    // A form closed maximized saves the maximized window's bounds.
    form.show();
    form.setWindowState(Qt::WindowMaximized);
    // Events are processed so that the maximized state and its frame are applied before they are
    // saved.
    QCoreApplication::processEvents();
    SaveFormPosition(&form, ini());
    TIniFile f(ini());
    EXPECT_EQ(f.ReadInteger("frmTables", "Maximized", -1), 1);
    EXPECT_EQ(f.ReadInteger("frmTables", "Width", -1), form.frameGeometry().width());
    EXPECT_EQ(f.ReadInteger("frmTables", "Height", -1), form.frameGeometry().height());
}

TEST_F(FormPositionTest, NoFormGivesFormUnassigned)
{
    MessageBoxRecorder boxes;
    RestoreFormPosition(nullptr, ini());
    SaveFormPosition(nullptr, ini());
    EXPECT_EQ(boxes.texts(), QStringList({ "Form unassigned.", "Form unassigned." }));
    EXPECT_EQ(boxes.titles(), QStringList({ "Error", "Error" }));
    EXPECT_FALSE(QFile::exists(ini()));
}

} // namespace
