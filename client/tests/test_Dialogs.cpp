// The log-in, password, Connect To Person and tip-of-the-day dialogs.
#include "ClientFixture.h"
#include "FindChild.h"
#include "TestSupport.h"

#include "ClientMain.h"
#include "Config.h"
#include "TCompletingComboBox.h"
#include "TDM.h"
#include "TTipOfTheDayDlg.h"
#include "TTipOfTheDayForm.h"
#include "TfrmChangePassword.h"
#include "TfrmDownloadDialog.h"
#include "TfrmLogin.h"
#include "TfrmSelectEmployee.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>

using namespace clienttest;

class ClientDialogs : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        office.addEmployee("Administrator", "Admin", 0, "tulip", "0");
        office.addEmployee("Manager", "Mona", 3, "m", "1");
        office.addEmployee("amy", "Amy", 1, "a", "Abc");
        office.addEmployee("kim", "Kim", 5, "k", "1");
        office.addEmployee("zed", "Zed", 2, QVariant(), "");
        connectDM();
    }
};

TEST_F(ClientDialogs, ListErrorsAreShownByTheDialogThatAskedForTheList)
{
    office.failWhenContains = "ORDER BY";
    {
        TfrmLogin dialog(*dm, *config);
        dialog.FormShow();
        EXPECT_EQ(child<TCompletingComboBox>(dialog, "LoginID")->count(), 0);
    }
    {
        TfrmSelectEmployee dialog(*dm, *config);
        EXPECT_EQ(child<TCompletingComboBox>(dialog, "cboEmployee")->count(), 0);
    }
    ASSERT_EQ(boxes->boxes().size(), 2);
    for (const QString& text : boxes->texts())
        EXPECT_TRUE(text.startsWith("Simulated failure of SELECT")) << text.toStdString();
}

TEST_F(ClientDialogs, LoginChecksTheEntriesAndKeepsTheDialogOpen)
{
    TfrmLogin dialog(*dm, *config);
    dialog.FormShow();
    EXPECT_EQ(
        child<TCompletingComboBox>(dialog, "LoginID")->currentText(), "Administrator"); // LastLogin's default
    EXPECT_EQ(child<TCompletingComboBox>(dialog, "LoginID")->count(), 5);
    EXPECT_EQ(child<TCompletingComboBox>(dialog, "LoginID")->lineEdit()->maxLength(), 15);
    EXPECT_EQ(child<QLineEdit>(dialog, "edtPassword")->maxLength(), 10);
    EXPECT_EQ(child<QLineEdit>(dialog, "edtPassword")->echoMode(), QLineEdit::Password);

    child<QLineEdit>(dialog, "edtPassword")->setText("wrong");
    child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_EQ(boxes->texts(), QStringList({ "Password incorrect." }));
    EXPECT_TRUE(child<QLineEdit>(dialog, "edtPassword")->text().isEmpty());
    EXPECT_EQ(dialog.result(), 0);

    child<TCompletingComboBox>(dialog, "LoginID")->setEditText("nobody");
    child<QLineEdit>(dialog, "edtPassword")->setText("x");
    child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_EQ(boxes->texts().last(), "Invalid LoginID.");
    EXPECT_EQ(child<QLineEdit>(dialog, "edtPassword")->text(), "x");
    EXPECT_TRUE(config->EmployeeID.isEmpty());

    // A lost connection ends the button's action with the error shown; the dialog stays.
    office.failWhenContains = "WHERE EmployeeID='kim'";
    child<TCompletingComboBox>(dialog, "LoginID")->setEditText("kim");
    child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_TRUE(boxes->texts().last().contains("Simulated failure"));
    EXPECT_EQ(boxes->titles().last(), "Error...");
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(ClientDialogs, LoginSetsTheMemberAndTheLevel)
{
    struct Case {
        QString id, password;
        char level;
        quint16 type;
    };
    const Case cases[] = {
        { "Administrator", " tulip ", 'A', 0 },
        { "Manager", "m", 'M', 3 },
        { "amy", "a", 'A', 1 },
        { "kim", "k", '1', 5 },
        { "zed", "  ", 'U', 2 },
    };
    QString previous;
    for (const Case& c : cases) {
        TfrmLogin dialog(*dm, *config);
        dialog.FormShow();
        EXPECT_EQ(child<TCompletingComboBox>(dialog, "LoginID")->currentText(), config->LastLogin);
        child<TCompletingComboBox>(dialog, "LoginID")->setEditText(c.id);
        child<QLineEdit>(dialog, "edtPassword")->setText(c.password);
        child<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.id.toStdString();
        EXPECT_EQ(config->EmployeeID, c.id);
        EXPECT_EQ(config->Level, c.level) << c.id.toStdString();
        EXPECT_EQ(config->EmployeeType, c.type);
        EXPECT_EQ(config->LastLogin, previous);
        EXPECT_TRUE(testsupport::readText(localSettingsFile()).contains("LastLogin=" + c.id));
        previous = c.id;
    }
}

// Both entry fields of the log-in dialog and the three of the password dialog are reached by
// their labels' mnemonics, which collide with no button's.
TEST_F(ClientDialogs, LoginAndPasswordFieldsAreReachedByTheirLabels)
{
    // No two of the dialog's labels and buttons share a mnemonic.
    const auto expectDistinctMnemonics = [](QDialog& dialog) {
        QStringList letters;
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* button = qobject_cast<QPushButton*>(w))
                text = button->text();
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                letters.append(key.toString());
        }
        EXPECT_EQ(letters.size(), QSet<QString>(letters.begin(), letters.end()).size())
            << letters.join(' ').toStdString();
    };
    const auto alt
        = [](QDialog& dialog, Qt::Key key) { QTest::keyClick(dialog.windowHandle(), key, Qt::AltModifier); };
    {
        TfrmLogin dialog(*dm, *config);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        expectDistinctMnemonics(dialog);
        alt(dialog, Qt::Key_P);
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "edtPassword"));
        QTest::keyClicks(QApplication::focusWidget(), "k");
        alt(dialog, Qt::Key_L);
        auto* id = child<TCompletingComboBox>(dialog, "LoginID");
        EXPECT_TRUE(id->hasFocus() || id->isAncestorOf(QApplication::focusWidget()));
        id->setEditText("kim");
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(config->EmployeeID, "kim");
    }
    {
        TfrmChangePassword dialog(*dm, *config);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        expectDistinctMnemonics(dialog);
        for (const auto& [key, field] : { std::pair { Qt::Key_R, "edtNewPassword2" },
                 { Qt::Key_D, "edtOldPassword" }, { Qt::Key_N, "edtNewPassword" } }) {
            alt(dialog, key);
            EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, field)) << field;
        }
    }
}

TEST_F(ClientDialogs, CompletingComboBoxCompletesFromTheList)
{
    TCompletingComboBox combo;
    combo.setItems({ "Administrator", "amy", "Manager" });
    combo.setEditText("");
    combo.show();
    QTest::keyClicks(combo.lineEdit(), "ad");
    EXPECT_EQ(combo.currentText(), "Administrator");
    EXPECT_EQ(combo.lineEdit()->selectedText(), "ministrator");
    QTest::keyClick(combo.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(combo.currentText(), "Ad"); // the completed part goes, no new completion
    combo.setEditText("");
    QTest::keyClicks(combo.lineEdit(), "AM");
    EXPECT_EQ(combo.currentText(), "amy"); // the letter case of the entry
    combo.setEditText("");
    QTest::keyClicks(combo.lineEdit(), "x");
    EXPECT_EQ(combo.currentText(), "x");
    EXPECT_EQ(combo.findExact("MANAGER"), 2);
    EXPECT_EQ(combo.findExact("Mana"), -1);
}

TEST_F(ClientDialogs, ChangePasswordChecksBothEntriesAndTheOldPassword)
{
    config->EmployeeID = "kim";
    struct Case {
        QString oldPw, new1, new2, message;
        bool closes;
    };
    const Case cases[] = {
        { "k", "a", "b", "Passwords do not match.", false },
        { "k", "", "b", "Passwords do not match.", false },
        { "k", "", "", "Passwords cannot be blank.", false },
        { "wrong", "n", "n", "Invalid password.", false },
        { " k ", " new ", " new ", "Password changed.", true },
    };
    for (const Case& c : cases) {
        boxes->clear();
        TfrmChangePassword dialog(*dm, *config);
        child<QLineEdit>(dialog, "edtOldPassword")->setText(c.oldPw);
        child<QLineEdit>(dialog, "edtNewPassword")->setText(c.new1);
        child<QLineEdit>(dialog, "edtNewPassword2")->setText(c.new2);
        child<QPushButton>(dialog, "OKBtn")->click();
        EXPECT_EQ(boxes->texts(), QStringList({ c.message }));
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.closes) << c.message.toStdString();
    }
    EXPECT_EQ(office.value("SELECT Password FROM Employees WHERE EmployeeID='kim'"), " new ");
}

TEST_F(ClientDialogs, SelectEmployeeOffersPresentColleaguesAndRemembersTheChoice)
{
    office.exec("UPDATE Employees SET LastIn='2026-12-12 08:00:00'");
    office.exec("UPDATE Employees SET Type=7 WHERE EmployeeID='zed'");
    config->EmployeeID = "kim";
    config->LastEmployee = "Gone Person";
    config->LastEmployeeViewType = 2;
    TfrmSelectEmployee dialog(*dm, *config);
    QStringList names;
    for (int i = 0; i < child<TCompletingComboBox>(dialog, "cboEmployee")->count(); ++i)
        names.append(child<TCompletingComboBox>(dialog, "cboEmployee")->itemText(i));
    EXPECT_EQ(names, QStringList({ "Admin", "Amy", "Mona" }));
    EXPECT_EQ(child<TCompletingComboBox>(dialog, "cboEmployee")->currentText(), "Gone Person");
    EXPECT_EQ(dialog.viewIndex(), 1); // 2 and above select the desktop

    child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_EQ(boxes->texts(), QStringList({ "That name does not exist." }));
    child<TCompletingComboBox>(dialog, "cboEmployee")->setEditText("mona");
    dialog.setViewIndex(-1);
    child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_EQ(boxes->texts().last(), "You must select a view.");
    EXPECT_EQ(dialog.result(), 0);

    dialog.setViewIndex(0);
    child<QPushButton>(dialog, "OKBtn")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Stored and looked up as typed: the server's comparison decides.
    EXPECT_EQ(config->LastEmployee, "mona");
    EXPECT_EQ(dialog.SelectedEmployeeID, "");
    EXPECT_EQ(dialog.SelectedView, 0);
    const QString ini = testsupport::readText(localSettingsFile());
    EXPECT_TRUE(ini.contains("LastEmployee=mona"));
    EXPECT_TRUE(ini.contains("LastEmployeeViewType=0"));

    // Through SelectEmployee, with a listed name.
    whenDialogOpens("frmSelectEmployee", [](QDialog* d) {
        auto* dlg = static_cast<TfrmSelectEmployee*>(d);
        child<TCompletingComboBox>(dlg, "cboEmployee")->setEditText("Mona");
        dlg->setViewIndex(1);
        child<QPushButton>(dlg, "OKBtn")->click();
    });
    QString id = "untouched";
    quint16 view = 9;
    ASSERT_TRUE(SelectEmployee(*dm, *config, id, view));
    EXPECT_EQ(id, "Manager");
    EXPECT_EQ(view, 1);
    whenDialogOpens("frmSelectEmployee", [](QDialog* d) { d->reject(); });
    id = "untouched";
    EXPECT_FALSE(SelectEmployee(*dm, *config, id, view));
    EXPECT_EQ(id, "untouched");
}

TEST_F(ClientDialogs, TitlesAreTheWindowsOwnAndPlainBoxesCarryTheProgramsTitle)
{
    SetApplicationTitle(); // as the program block does
    // Once Qt has an application display name, the window system appends it to every
    // window title ("Login Dialog — Kestrova").
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    TfrmLogin login(*dm, *config);
    EXPECT_EQ(login.windowTitle(), "Login Dialog");
    ui::showMessage("Password changed.");
    EXPECT_EQ(boxes->titles(), QStringList { "Kestrova" });
}

// A plain box carries the program's title whole, however short its text ("Ke... ova").
TEST_F(ClientDialogs, PlainBoxesShowTheProgramsWholeTitle)
{
    SetApplicationTitle(); // as the program block does
    config->EmployeeID = "amy";
    config->LastEmployee.clear();
    boxes.reset(); // the real boxes
    BoxDriver driver([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->button(QMessageBox::Ok)->click();
    });
    TfrmSelectEmployee dialog(*dm, *config);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(child<TCompletingComboBox>(dialog, "cboEmployee")->lineEdit(), "x");
    QTest::keyClick(child<TCompletingComboBox>(dialog, "cboEmployee")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !driver.titles.isEmpty(); }));
    EXPECT_EQ(driver.titles.first(), "Kestrova");
    EXPECT_GE(driver.widths.first(), widthForTitle("Kestrova"));
    EXPECT_TRUE(dialog.isVisible()); // the name is refused and the dialog stays
}

// The program's own dialogs are wide enough for their titles too.
TEST_F(ClientDialogs, DialogsShowTheirWholeTitles)
{
    config->EmployeeID = "amy";
    TfrmLogin login(*dm, *config);
    TfrmChangePassword password(*dm, *config);
    TfrmSelectEmployee select(*dm, *config);
    TTipOfTheDayForm tip;
    TfrmDownloadDialog download;
    for (QDialog* dialog : std::initializer_list<QDialog*> { &login, &password, &select, &tip, &download }) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QApplication::processEvents();
        EXPECT_GE(dialog->width(), widthForTitle(dialog->windowTitle()));
        dialog->hide();
    }
}

TEST_F(ClientDialogs, ConnectToPersonFitsALongNameAndFramesTheViewCaption)
{
    const QString name = "MAXIMILIANE WOLKENSTEIN-B"; // 25 characters, as some lists write them
    ASSERT_EQ(name.size(), 25);
    office.exec(QString("UPDATE Employees SET Name='%1', LastIn='2026-12-12 08:00:00' WHERE EmployeeID='kim'")
                    .arg(name));
    config->EmployeeID = "amy";
    config->LastEmployee.clear();
    TfrmSelectEmployee dialog(*dm, *config);
    dialog.show();
    dialog.resize(dialog.minimumSizeHint()); // as small as the member can make it
    QTest::keyClicks(child<TCompletingComboBox>(dialog, "cboEmployee"), name);
    QApplication::processEvents();
    QLineEdit* edit = child<TCompletingComboBox>(dialog, "cboEmployee")->lineEdit();
    EXPECT_EQ(edit->text(), name);
    EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(name) + 4) << edit->width();

    // The group's caption sits on the top line of its frame, inside the dialog's frame.
    QStyleOptionGroupBox option;
    option.initFrom(child<QGroupBox>(dialog, "rgView"));
    option.text = child<QGroupBox>(dialog, "rgView")->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    QStyle* style = child<QGroupBox>(dialog, "rgView")->style();
    const QRect label = style->subControlRect(
        QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, child<QGroupBox>(dialog, "rgView"));
    const QRect frame = style->subControlRect(
        QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, child<QGroupBox>(dialog, "rgView"));
    EXPECT_FALSE(label.isEmpty());
    EXPECT_TRUE(child<QGroupBox>(dialog, "rgView")->rect().contains(label)) << label.x() << "," << label.y();
    EXPECT_LT(label.top(), frame.top());
    EXPECT_GT(label.bottom(), frame.top());
    const QRect inFrame(
        child<QGroupBox>(dialog, "rgView")->mapTo(child<QFrame>(dialog, "Bevel1"), label.topLeft()),
        label.size());
    EXPECT_TRUE(child<QFrame>(dialog, "Bevel1")->contentsRect().contains(inFrame));
}

namespace {
struct TipRun {
    QStringList tips;
    bool showOnStart;
    quint16 startingTip;
    QString shown; // the tip text when the window opened
};

// Runs the tip window: presses Next Tip nextClicks times, optionally clears the box, OK.
TipRun runTips(const QStringList& tips, quint16 start, int nextClicks, bool clearBox = false,
    QString* afterNext = nullptr)
{
    TTipOfTheDayDlg dlg;
    dlg.setTips(tips);
    dlg.ShowOnStart = true;
    dlg.StartingTip = start;
    TipRun run;
    whenDialogOpens("TipOfTheDayForm", [&](QDialog* d) {
        auto* form = static_cast<TTipOfTheDayForm*>(d);
        run.shown = child<QLabel>(form, "Tip")->text();
        EXPECT_TRUE(child<QCheckBox>(form, "ShowOnStartup")->isChecked());
        for (int i = 0; i < nextClicks; ++i)
            child<QPushButton>(form, "NextBtn")->click();
        if (afterNext)
            *afterNext = child<QLabel>(form, "Tip")->text();
        if (clearBox)
            child<QCheckBox>(form, "ShowOnStartup")->setChecked(false);
        child<QPushButton>(form, "OKBtn")->click();
    });
    dlg.Execute();
    run.tips = dlg.tips();
    run.showOnStart = dlg.ShowOnStart;
    run.startingTip = dlg.StartingTip;
    return run;
}
} // namespace

TEST(ClientTips, TipOfTheDayStepsThroughTheTips)
{
    QStringList tips { "True" };
    for (int i = 1; i <= 17; ++i)
        tips.append(QString("tip %1").arg(i));

    struct Case {
        quint16 start;
        int next;
        QString shown, afterNext;
        quint16 stored;
    };
    const Case cases[] = {
        { 1, 0, "tip 1", "tip 1", 2 },
        { 5, 3, "tip 5", "tip 8", 9 },
        { 17, 1, "tip 17", "tip 1", 2 },
        { 17, 0, "tip 17", "tip 17", 1 },
        { 0, 0, "tip 1", "tip 1", 2 },
        { 18, 0, "tip 1", "tip 1", 2 },
        { 65535, 0, "tip 1", "tip 1", 2 },
    };
    for (const Case& c : cases) {
        QString afterNext;
        const TipRun run = runTips(tips, c.start, c.next, false, &afterNext);
        EXPECT_EQ(run.shown, c.shown) << c.start;
        EXPECT_EQ(afterNext, c.afterNext) << c.start;
        EXPECT_EQ(run.startingTip, c.stored) << c.start;
        EXPECT_TRUE(run.showOnStart);
        EXPECT_EQ(run.tips, tips);
    }
    EXPECT_FALSE(runTips(tips, 3, 0, true).showOnStart);
    // One line or none: an empty tip, and 1 stored.
    for (const QStringList& few : { QStringList { "True" }, QStringList {} }) {
        const TipRun run = runTips(few, 1, 0);
        EXPECT_EQ(run.shown, "");
        EXPECT_EQ(run.startingTip, 1);
    }
    // ShowOnStart off: nothing opens.
    TTipOfTheDayDlg off;
    off.setTips(tips);
    off.Execute();
    EXPECT_EQ(off.StartingTip, 0);
}
