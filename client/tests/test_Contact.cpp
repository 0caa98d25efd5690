// Contact requests and answers: the broadcast branch on the asked and the asking side,
// the Connect to Person command with its rules, and the notification sound helper.
#include "ClientFixture.h"
#include "FindChild.h"

#include "Config.h"
#include "TChildForm.h"
#include "TCompletingComboBox.h"
#include "TDM.h"
#include "TMainForm.h"
#include "TMediaPlayer.h"
#include "TfrmSelectEmployee.h"
#include "middleware/AstaClientSocket.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace clienttest;

class ClientContact : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        const QString present = "'2026-12-12 08:00:00'";
        office.addEmployee("ann", "Ann", 2, "pw");
        for (const auto& [id, name, type] : { std::tuple { "carl", "Carl", 4 }, { "dora", "Dora", 6 },
                 { "eve", "Eve", 5 }, { "bob", "Bob", 7 } }) {
            office.addEmployee(id, name, type, "pw");
            office.exec(QString("UPDATE Employees SET LastIn=%1, IPAddress='10.9.9.9' WHERE EmployeeID='%2'")
                            .arg(present, id));
        }
        startLoggedIn("ann", "pw");
        office.codedMessages.clear();
        boxes->clear();
    }

    // Broadcasts text and waits until the client has handled it and the office has read
    // what the client sent meanwhile. The client handles a broadcast that arrives ahead of
    // an answer before its call returns; the office reads a connection's messages in order.
    void deliver(const QString& text)
    {
        office.broadcast(text);
        dm->socket().SendCodedParamList(0, TAstaParamList()); // handled
        dm->socket().SendCodedParamList(0, TAstaParamList()); // what it sent is read
    }

    QStringList audit()
    {
        return office.column("SELECT Note FROM Audit WHERE Note NOT LIKE 'Punched%' ORDER BY rowid");
    }
};

TEST_F(ClientContact, RequestsToTheMemberAreAskedAndAnswered)
{
    struct Case {
        QString text;
        int answer;
        QString question, reply;
    };
    const Case cases[] = {
        { "bob;Knock;ann", ui::mrYes, "bob would like to see you, OK?", "1900 ann;YesKnock;bob" },
        { "bob;Knock;ann", ui::mrNo, "bob would like to see you, OK?", "1900 ann;NoKnock;bob" },
        { "bob;Knock;ann", ui::mrCancel, "bob would like to see you, OK?", "1900 ann;NoKnock;bob" },
        { "carl;Screen;ann", ui::mrYes, "carl would like to see your screen, OK?",
            "1900 ann;YesScreen;carl" },
        { "carl;Screen;ann", ui::mrNo, "carl would like to see your screen, OK?", "1900 ann;NoScreen;carl" },
        { " carl ; Screen ; ann ", ui::mrYes, "carl would like to see your screen, OK?",
            "1900 ann;YesScreen;carl" }, // fields are trimmed
    };
    for (const Case& c : cases) {
        boxes->clear();
        office.codedMessages.clear();
        boxes->setAnswer(c.answer);
        deliver(c.text);
        ASSERT_EQ(boxes->boxes().size(), 1) << c.text.toStdString();
        EXPECT_EQ(boxes->texts().first(), c.question);
        EXPECT_EQ(boxes->boxes().first().icon, ui::Icon::Question);
        EXPECT_EQ(boxes->boxes().first().buttons, ui::btYes | ui::btNo);
        ASSERT_TRUE(waitFor([&] { return !office.codedMessages.isEmpty(); }));
        EXPECT_EQ(office.codedMessages.first(), c.reply);
    }
    EXPECT_TRUE(audit().isEmpty()); // the asked side audits nothing
}

TEST_F(ClientContact, RequestsSoundTheSoundsShippedBesideTheProgram)
{
    boxes->setAnswer(ui::mrNo);
    for (const auto& [text, sound] :
        { std::pair { "bob;Knock;ann", "knock.wav" }, { "carl;Screen;ann", "screen.wav" } }) {
        SCOPED_TRACE(text);
        mainForm->MediaPlayer1->FileName.clear();
        deliver(text);
        const QString path = config->AppFolder + sound;
        EXPECT_EQ(mainForm->MediaPlayer1->FileName, path);
        QFile wav(path);
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        const QByteArray head = wav.read(12);
        EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE"));
        EXPECT_GT(wav.size(), 10000); // a sound, not a click
    }
}

TEST_F(ClientContact, AnswersOpenTheViewerOrReportTheRefusal)
{
    deliver("eve;YesKnock;ann");
    deliver("carl;YesScreen;ann");
    EXPECT_EQ(audit(), QStringList({ "eve accepts 0", "carl accepts 1" }));
    EXPECT_EQ(office.value("SELECT IPAddress FROM Audit WHERE Note='eve accepts 0'"), dm->MyIPAddress);
    deliver("eve;NoKnock;ann");
    deliver("carl;NoScreen;ann");
    EXPECT_EQ(boxes->texts(),
        QStringList({ "Sorry, eve does not want to be seen right now.",
            "Sorry, carl does not want you to see the screen right now." }));
    EXPECT_EQ(audit().size(), 2); // refusals by the colleague are not audited
}

TEST_F(ClientContact, AConsentOpensAViewerOnlyOnAPresentColleaguesAddress)
{
    office.exec("UPDATE Employees SET LastOut='2026-12-12 09:00:00' WHERE EmployeeID='carl'");
    office.exec("UPDATE Employees SET IPAddress='' WHERE EmployeeID='dora'");
    const auto viewers = [this] { return mainForm->findChildren<TChildForm*>().size(); };
    for (const QString& text : { QString(200, 'x') + ";YesKnock;ann", QString("nobody;YesScreen;ann"),
             QString("carl;YesKnock;ann"), QString("dora;YesScreen;ann") }) {
        SCOPED_TRACE(text.left(20).toStdString());
        deliver(text);
        EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('|').toStdString();
        EXPECT_EQ(viewers(), 0);
    }
    EXPECT_TRUE(audit().isEmpty());
    deliver("eve;YesKnock;ann");
    EXPECT_EQ(viewers(), 1);
    EXPECT_EQ(audit(), QStringList { "eve accepts 0" });
}

TEST_F(ClientContact, TextsForOthersAndMalformedTextsAreIgnored)
{
    for (const char* text : { "bob;Knock;carl", "bob;Knock;Ann", "bob;Knock", "bob", "", "bob;Dance;ann",
             "bob;knock;ann", "a;b;Knock;ann", "x;Knock;\"ann\"x", "ann\";Knock;ann;", "SAVEINIFILE" })
        deliver(QString::fromUtf8(text));
    EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join("|").toStdString();
    EXPECT_TRUE(office.codedMessages.isEmpty()) << office.codedMessages.join("|").toStdString();
    EXPECT_TRUE(audit().isEmpty());
}

TEST_F(ClientContact, IDsWithSeparatorsDoNotSurviveTheSplit)
{
    // A member whose EmployeeID holds ';' never recognises texts meant for it.
    config->EmployeeID = "a;b";
    deliver("bob;Knock;a;b");
    EXPECT_TRUE(boxes->boxes().isEmpty());
    // Before any log-in the EmployeeID is empty: a text without addressee is examined.
    config->EmployeeID.clear();
    boxes->setAnswer(ui::mrNo);
    deliver("bob;Knock");
    ASSERT_EQ(boxes->boxes().size(), 1);
    ASSERT_TRUE(waitFor([&] { return !office.codedMessages.isEmpty(); }));
    EXPECT_EQ(office.codedMessages.first(), "1900 ;NoKnock;bob");
}

TEST_F(ClientContact, ConnectToPersonAppliesTheRules)
{
    auto pick = [](const QString& name, int view) {
        whenDialogOpens("frmSelectEmployee", [=](QDialog* d) {
            auto* dlg = static_cast<TfrmSelectEmployee*>(d);
            child<TCompletingComboBox>(dlg, "cboEmployee")->setEditText(name);
            dlg->setViewIndex(view);
            child<QPushButton>(dlg, "OKBtn")->click();
        });
    };
    // Carl (Type 4): the camera opens at once.
    pick("Carl", 0);
    child<QAction>(mainForm, "ConnecttoPerson1")->trigger();
    EXPECT_EQ(audit(), QStringList({ "carl accepts 0" }));
    EXPECT_TRUE(office.codedMessages.isEmpty());
    // Carl's desktop needs consent: a request, nothing else.
    pick("Carl", 1);
    child<QAction>(mainForm, "ConnecttoPerson1")->trigger();
    ASSERT_TRUE(waitFor([&] { return !office.codedMessages.isEmpty(); }));
    EXPECT_EQ(office.codedMessages, QStringList({ "1900 ann;Screen;carl" }));
    // Dora (Type 6) refuses a member of Type 2: shown and audited.
    pick("Dora", 1);
    child<QAction>(mainForm, "ConnecttoPerson1")->trigger();
    EXPECT_EQ(audit().last(), "dora rejects 1");
    EXPECT_EQ(boxes->texts(), QStringList({ "Only office holders can contact this employee." }));
    // Cancel: nothing.
    whenDialogOpens("frmSelectEmployee", [](QDialog* d) { d->reject(); });
    child<QAction>(mainForm, "ConnecttoPerson1")->trigger();
    EXPECT_EQ(audit().size(), 2);

    // The whole road with the answer: eve's camera needs consent; her "Yes" opens it.
    pick("Eve", 0);
    child<QAction>(mainForm, "ConnecttoPerson1")->trigger();
    ASSERT_TRUE(waitFor([&] { return office.codedMessages.contains("1900 ann;Knock;eve"); }));
    deliver("eve;YesKnock;ann");
    EXPECT_EQ(audit().last(), "eve accepts 0");
}

// Keyboard only: Alt+C opens the dialog, a typed letter completes the name, Tab reaches the
// view that was chosen last, the arrow keys move the choice within the group as in any radio
// group (round the ends), the mnemonics pick a view directly, and Enter confirms.
TEST_F(ClientContact, ConnectToPersonIsDrivenByTheKeyboardAlone)
{
    mainForm->show();
    struct Step {
        QKeyCombination key;
        int view; // the choice afterwards
    };
    struct Case {
        int lastView;
        QList<Step> steps;
        QString result;
    };
    const Case cases[] = {
        { 0,
            { { Qt::Key_Down, 1 }, { Qt::Key_Up, 0 }, { Qt::Key_Right, 1 }, { Qt::Key_Left, 0 },
                { Qt::ALT | Qt::Key_D, 1 }, { Qt::ALT | Qt::Key_P, 0 }, { Qt::Key_Up, 1 },
                { Qt::Key_Right, 0 }, { Qt::Key_Down, 1 } },
            "1900 ann;Screen;carl" }, // Carl's desktop needs his consent
        { 1, { { Qt::Key_Down, 0 } }, "carl accepts 0" }, // his camera opens at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastView);
        mainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
        config->LastEmployeeViewType = quint16(c.lastView);
        bool done = false;
        whenDialogOpens("frmSelectEmployee", [&](QDialog* d) {
            auto* dialog = static_cast<TfrmSelectEmployee*>(d);
            const auto type = [d](QKeyCombination key) {
                QTest::keyClick(d->windowHandle(), key.key(), key.keyboardModifiers());
            };
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            type(Qt::Key_C);
            EXPECT_EQ(child<TCompletingComboBox>(dialog, "cboEmployee")->currentText(), "Carl");
            type(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(),
                child<QRadioButton>(dialog, QString("rgViewItem%1").arg(c.lastView)));
            EXPECT_EQ(dialog->viewIndex(), c.lastView);
            for (const Step& step : c.steps) {
                SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
                type(step.key);
                EXPECT_TRUE(waitFor([&] { return dialog->viewIndex() == step.view; })) << dialog->viewIndex();
            }
            type(Qt::Key_Return);
            done = true;
        });
        QTest::keyClick(mainForm->windowHandle(), Qt::Key_C, Qt::AltModifier);
        ASSERT_TRUE(waitFor([&] { return done; }));
        ASSERT_TRUE(
            waitFor([&] { return office.codedMessages.contains(c.result) || audit().contains(c.result); }));
        EXPECT_EQ(config->LastEmployeeViewType, c.steps.last().view);
    }
}

// The view the dialog shows when Enter is pressed is the one requested, however fast the
// keys come: Alt+D, Alt+P and Enter with nothing between them (a mnemonic once changed the
// choice only 100 ms after the button showed it).
TEST_F(ClientContact, ConnectToPersonSendsTheViewItShowsWhenEnterFollowsAtOnce)
{
    mainForm->show();
    const struct {
        int lastView;
        QList<Qt::Key> mnemonics;
        int view;
        QString result;
    } cases[] = {
        { 1, { Qt::Key_D, Qt::Key_P }, 0, "carl accepts 0" }, // his camera opens at once
        { 0, { Qt::Key_P, Qt::Key_D }, 1, "1900 ann;Screen;carl" }, // his desktop needs consent
        { 0, { Qt::Key_D }, 1, "1900 ann;Screen;carl" },
        { 1, { Qt::Key_P }, 0, "carl accepts 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.toStdString() + " from " + std::to_string(c.lastView));
        office.codedMessages.clear();
        office.exec("DELETE FROM Audit WHERE Note NOT LIKE 'Punched%'");
        mainForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(mainForm));
        config->LastEmployee = "Carl";
        config->LastEmployeeViewType = quint16(c.lastView);
        int shown = -1;
        bool done = false;
        whenDialogOpens("frmSelectEmployee", [&](QDialog* d) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            for (Qt::Key key : c.mnemonics)
                QTest::keyClick(d->windowHandle(), key, Qt::AltModifier);
            // What the dialog shows: the checked button, or the one drawn pressed.
            for (int i = 0; i < 2; ++i) {
                auto* button = child<QRadioButton>(d, QString("rgViewItem%1").arg(i));
                if (button->isDown() || (button->isChecked() && shown < 0))
                    shown = i;
            }
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
            done = true;
        });
        QTest::keyClick(mainForm->windowHandle(), Qt::Key_C, Qt::AltModifier);
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_EQ(shown, c.view);
        ASSERT_TRUE(waitFor([&] {
            return office.codedMessages.contains(c.result) || audit().contains(c.result);
        })) << office.codedMessages.join(" | ").toStdString()
            << " / " << audit().join(" | ").toStdString();
        EXPECT_EQ(config->LastEmployeeViewType, c.view);
        // Nothing else follows: the other view is neither opened nor asked for.
        QTest::qWait(200);
        EXPECT_EQ(office.codedMessages.size() + audit().size(), 1);
    }
}

TEST(ClientSound, MissingOrEmptyFilesPlayNothing)
{
    TMediaPlayer player;
    player.FileName = "/nonexistent/knock.wav";
    EXPECT_FALSE(player.Open());
    EXPECT_FALSE(player.Play());
    EXPECT_FALSE(player.Playing());

    // A short valid WAV file plays, or reports no sound output; either way it ends.
    QTemporaryDir dir;
    const QString wav = dir.filePath("knock.wav");
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setByteOrder(QDataStream::LittleEndian);
        const quint32 samples = 800;
        out.writeRawData("RIFF", 4);
        out << quint32(36 + samples * 2);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
            << quint16(16);
        out.writeRawData("data", 4);
        out << quint32(samples * 2);
        for (quint32 i = 0; i < samples; ++i)
            out << qint16(0);
    }
    player.FileName = wav;
    if (player.Open() && player.Play()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !player.Playing(); }, 10000));
    }
}
