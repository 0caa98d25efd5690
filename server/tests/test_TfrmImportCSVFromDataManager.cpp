// The import wizard opened with the Data Manager's command, as the person at the server
// uses it: values that hold line breaks (from a spreadsheet's file and from the Data
// Manager's own export), the temporary file under a planted link, and the progress shown
// while the file is analysed and imported.
#include "DataManagerFixture.h"
#include "FindChild.h"
#include "ScopedEnv.h"
#include "ScopedLocale.h"
#include "TMFStringGrid.h"
#include "TfrmImportCSV.h"
#include "VelmoraFile.h"
#include "crash/KestrovaApplication.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using namespace datamanagertest;

namespace {

// A wizard still open after a while is closed, so the test cannot hang.
class ModalGuard {
public:
    ModalGuard()
    {
        m_timer.setInterval(10000);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// From the wizard's first page to its column page, with table chosen on the way.
void toColumnPage(QWidget* wizard, const QString& table)
{
    child<QPushButton>(wizard, "btnNext")->click();
    child<QPushButton>(wizard, "btnNext")->click();
    auto* tables = child<QListWidget>(wizard, "lbTables");
    tables->setCurrentItem(tables->findItems(table, Qt::MatchExactly).value(0));
    child<QPushButton>(wizard, "btnNext")->click();
}

class ImportFromDataManager : public DataManager {
protected:
    void SetUp() override
    {
        DataManager::SetUp();
        // A temporary folder of the test's own, so parallel tests do not share _TC1.TMP.
        m_tmpEnv.emplace("TMPDIR", tmp.path().toUtf8());
        KestrovaApplication::setExceptionHandler(
            [this](const std::exception& e) { errors << QString::fromUtf8(e.what()); });
    }
    void TearDown() override
    {
        TfrmImportCSV::setFileChooser(nullptr);
        KestrovaApplication::setExceptionHandler(nullptr);
        DataManager::TearDown();
        m_tmpEnv.reset();
    }

    // Import CSV File from the window's menu: the file dialog answers file; then the
    // wizard is driven page by page into table and finished. watch runs when the wizard
    // asks for the file, before anything is loaded; check runs on the column page.
    void importFromMenu(TfrmTables& w, const QString& file, const QString& table, bool names,
        const std::function<void(TfrmImportCSV&)>& watch = {},
        const std::function<void(TfrmImportCSV&)>& check = {})
    {
        TfrmImportCSV::setFileChooser([=](QWidget* parent, const TfrmImportCSV::FileRequest&) {
            auto* wizard = qobject_cast<TfrmImportCSV*>(parent);
            if (watch)
                watch(*wizard);
            QTimer::singleShot(0, wizard, [=] {
                child<QCheckBox>(wizard, "chkFirstRowContainsFieldNames")->setChecked(names);
                toColumnPage(wizard, table);
                if (check)
                    check(*wizard);
                child<QPushButton>(wizard, "btnFinish")->click();
            });
            return file;
        });
        ModalGuard guard;
        w.ImportCSVFile1Click();
    }
    QStringList audit()
    {
        return folder.column(
            "SELECT EmployeeID || '|' || COALESCE(Note, '<null>') FROM Audit ORDER BY EmployeeID");
    }
    QString tempFile() const { return GetTempFolder() + QStringLiteral("_TC1.TMP"); }

    QTemporaryDir tmp;
    QStringList errors;

private:
    std::optional<testsupport::ScopedEnv> m_tmpEnv;
};

} // namespace

TEST_F(ImportFromDataManager, AQuotedValueWithLineBreaksIsOneValueInThePreviewTheColumnsAndTheTable)
{
    // As a spreadsheet writes a cell of two lines: CR LF, a lone LF, and a doubled quote.
    folder.writeFile("sheet.csv",
        "EmployeeID,Note\r\n"
        "E1,\"two\r\nlines \xF0\x9F\x98\x80\"\r\n"
        "E2,\"say \"\"hi\"\"\nthen go\"\r\n"
        "E3,plain\r\n");
    TfrmTables& w = open(0, 0);
    importFromMenu(
        w, folder.file("sheet.csv"), "Audit", true,
        [](TfrmImportCSV& wizard) {
            // The analysis has not run yet: look at the preview once it has.
            QTimer::singleShot(0, &wizard, [&wizard] {
                EXPECT_EQ(wizard.fileLines().size(), 4);
                auto* preview = child<TMFStringGrid>(&wizard, "sgPreview");
                EXPECT_EQ(preview->Cells(1, 1), QStringLiteral("two\r\nlines \U0001F600"));
                EXPECT_EQ(preview->Cells(0, 2), QStringLiteral("E2"));
            });
        },
        [](TfrmImportCSV& wizard) {
            auto* columns = child<TMFStringGrid>(&wizard, "sgMassage");
            EXPECT_EQ(columns->RowCount(), 5); // one row more than the file has records
            EXPECT_EQ(columns->Cells(0, 3), QStringLiteral("E3"));
            EXPECT_EQ(columns->Cells(1, 2), QStringLiteral("say \"hi\"\nthen go"));
        });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(audit(),
        QStringList({ QStringLiteral("E1|two\r\nlines \U0001F600"), "E2|say \"hi\"\nthen go", "E3|plain" }));
}

TEST_F(ImportFromDataManager, TheDataManagersOwnExportOfNotesWithLineBreaksImportsBackUnchanged)
{
    const QStringList notes = { QStringLiteral("two\r\nlines \U0001F600"), "lone\rcr", "lf\nonly, \"q\"" };
    for (int i = 0; i < notes.size(); ++i)
        folder.check->execute("INSERT INTO Audit (EmployeeID, IPAddress, Note) VALUES (?, '10.0.0.1', ?)",
            { QStringLiteral("E%1").arg(i + 1), notes[i] });
    const QStringList before = audit();
    TfrmTables& w = open(0, 0); // the Audit page
    answers << folder.file("audit.csv");
    w.ExporttoCSV1Click();
    ASSERT_TRUE(QFileInfo::exists(folder.file("audit.csv")));
    folder.check->execute("DELETE FROM Audit");

    importFromMenu(w, folder.file("audit.csv"), "Audit", false);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(audit(), before);
    EXPECT_EQ(folder.column("SELECT COUNT(*) FROM Audit WHERE IPAddress = '10.0.0.1'"), QStringList { "3" });
}

// Export to CSV from the File menu, then Import CSV File with every choice of the wizard
// left as it comes (only the table picked): the rows come back as they were, also when a
// value holds a ';' or a ',', under each locale's date and number formats.
TEST_F(ImportFromDataManager, TheMenusOwnExportImportsBackWithTheWizardsDefaults)
{
    const struct {
        const char* table;
        int choice; // the Detail page's table choice
        QStringList inserts;
        const char* all; // every row, to compare
    } tables[] = {
        { "Audit", 0,
            { "INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
              "('E1', '10.0.0.1', '2026-03-01 08:05:09', 'in; then out')",
                "INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                "('E2', '10.0.0.1', '2026-11-30 17:45:00', 'late, again')",
                "INSERT INTO Audit (EmployeeID, IPAddress, TimeStamp, Note) VALUES "
                "('E3', '10.0.0.1', '2026-12-13 23:59:59', 'plain')" },
            "SELECT EmployeeID || '|' || IPAddress || '|' || TimeStamp || '|' || Note FROM Audit "
            "ORDER BY EmployeeID" },
        { "Employees", 1,
            { "INSERT INTO Employees (EmployeeID, Name, Type, Password, Level, IPAddress, LastIn, LastOut) "
              "VALUES ('E1', 'Smith; Ann', 2, 'pw;1', 'U', '10.0.0.2', '2026-03-01 08:05:09', "
              "'2026-03-01 17:30:00')",
                "INSERT INTO Employees (EmployeeID, Name, Type, Password, Level, IPAddress, LastIn, LastOut) "
                "VALUES ('E2', 'Jones, Bob', 65535, 'pw,2', 'A', '10.0.0.3', '2026-11-30 17:45:00', NULL)" },
            "SELECT EmployeeID || '|' || Name || '|' || Type || '|' || COALESCE(Password, '') || '|' || "
            "COALESCE(Level, '') || '|' || COALESCE(IPAddress, '') || '|' || COALESCE(LastIn, '') || '|' || "
            "COALESCE(LastOut, '') FROM Employees ORDER BY EmployeeID" },
    };
    for (const char* name : { "en_US", "de_DE" }) {
        for (const auto& t : tables) {
            SCOPED_TRACE(std::string(name) + ", " + t.table);
            testsupport::ScopedLocale locale { QLocale(QString::fromLatin1(name)) };
            folder.check->execute(QStringLiteral("DELETE FROM %1").arg(t.table));
            for (const QString& insert : t.inserts)
                folder.check->execute(insert);
            form.reset(); // a window and module of their own, opened on these rows
            dm.reset();
            TfrmTables& w = open(t.choice, 0);
            const QStringList before = folder.column(t.all);
            ASSERT_GE(before.size(), t.inserts.size());
            const QString file = folder.file(QStringLiteral("%1-%2.csv").arg(t.table, name));
            answers << file;
            child<QAction>(w, "ExporttoCSV1")->trigger();
            ASSERT_TRUE(QFileInfo::exists(file));
            folder.check->execute(QStringLiteral("DELETE FROM %1").arg(t.table));

            int guessed = -1;
            const QString table = QString::fromLatin1(t.table);
            TfrmImportCSV::setFileChooser([&](QWidget* parent, const TfrmImportCSV::FileRequest&) {
                auto* wizard = qobject_cast<TfrmImportCSV*>(parent);
                QTimer::singleShot(0, wizard, [wizard, table, &guessed] {
                    guessed = child<QButtonGroup>(wizard, "rgFieldDelimiterGroup")->checkedId();
                    toColumnPage(wizard, table);
                    child<QPushButton>(wizard, "btnFinish")->click();
                });
                return file;
            });
            ModalGuard guard;
            child<QAction>(w, "ImportCSVFile1")->trigger();
            EXPECT_EQ(guessed, 2); // Comma
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
            EXPECT_EQ(folder.column(t.all), before);
            errors.clear();
            boxes.clear();
        }
    }
}

TEST_F(ImportFromDataManager, ThePlantedTemporaryFileLinkIsReplacedNeverWrittenThrough)
{
    folder.writeFile("in.csv", "EmployeeID,Note\r\nE1,first\r\n");
    folder.writeFile("victim.txt", "precious");
    struct Case {
        const char* name;
        QString target; // where the planted link points
    };
    const Case cases[] = {
        { "to an existing file", folder.file("victim.txt") },
        { "to a file not there yet", folder.file("created.txt") },
    };
    TfrmTables& w = open(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.check->execute("DELETE FROM Audit");
        QFile::remove(tempFile());
        ASSERT_TRUE(QFile::link(c.target, tempFile()));
        importFromMenu(w, folder.file("in.csv"), "Audit", true);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(audit(), QStringList { "E1|first" });
        EXPECT_EQ(folder.readFile("victim.txt"), QByteArray("precious"));
        EXPECT_FALSE(QFileInfo::exists(folder.file("created.txt")));
        // The name is kept, now for a file of its own with the arranged text.
        const QFileInfo temp(tempFile());
        EXPECT_FALSE(temp.isSymLink());
        // It stays in the temporary folder, readable by its owner only.
        EXPECT_EQ(temp.permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        EXPECT_TRUE(temp.permissions() & QFile::ReadOwner);
        EXPECT_EQ(testsupport::readFile(tempFile()), QByteArray("EmployeeID,Note\r\n\"E1\",\"first\"\r\n"));
    }
}

TEST_F(ImportFromDataManager, ProgressIsShownWhileTheFileIsAnalysedAndImported)
{
    QByteArray text = "EmployeeID,Note\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "E" + QByteArray::number(i) + ",note " + QByteArray::number(i) + "\r\n";
    folder.writeFile("many.csv", text);
    QList<QPair<QString, int>> shown; // the step's label and the bar's value, as it changes
    QStringList clipped; // labels shown narrower than their text
    TfrmTables& w = open(0, 0);
    importFromMenu(w, folder.file("many.csv"), "Audit", true, [&shown, &clipped](TfrmImportCSV& wizard) {
        auto* bar = child<QProgressBar>(&wizard, "pbProgress");
        auto* label = child<QLabel>(&wizard, "lblProgress");
        QObject::connect(bar, &QProgressBar::valueChanged, [=, &shown, &clipped](int value) {
            if (bar->isHidden())
                return;
            shown.append({ label->text(), value });
            if (label->isHidden() || label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                clipped.append(label->text());
        });
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    clipped.removeDuplicates();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('|').toStdString();
    EXPECT_EQ(folder.count("Audit"), 3000);
    auto highest = [&shown](const QString& step) {
        int value = -1;
        for (const auto& [label, v] : shown)
            if (label == step)
                value = qMax(value, v);
        return value;
    };
    auto first = [&shown](const QString& step) {
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i].first == step)
                return i;
        return qsizetype(-1);
    };
    for (const char* step :
        { "Reading the file...", "Analysing the file...", "Looking for dates and times...",
            "Filling the columns...", "Writing the temporary file...", "Importing..." })
        EXPECT_EQ(highest(step), 1000) << step;
    EXPECT_LT(first("Analysing the file..."), first("Filling the columns..."));
    EXPECT_LT(first("Writing the temporary file..."), first("Importing..."));
}

// The keyboard and the mouse, with no pause between: Alt+R ticks "First Row Contains Field
// Names" before the click on Next that follows it, so the wizard takes what its page shows.
TEST_F(ImportFromDataManager, TheFirstRowChoiceTakesEffectBeforeTheNextClick)
{
    folder.writeFile("in.csv", "EmployeeID,Note\r\nE1,first\r\n");
    TfrmTables& w = open(0, 0);
    QList<bool> shown, taken;
    TfrmImportCSV::setFileChooser([&](QWidget* parent, const TfrmImportCSV::FileRequest&) {
        auto* wizard = qobject_cast<TfrmImportCSV*>(parent);
        QTimer::singleShot(0, wizard, [&, wizard] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(wizard));
            auto* names = child<QCheckBox>(wizard, "chkFirstRowContainsFieldNames");
            for (int i = 0; i < 2; ++i) {
                QTest::keyClick(wizard->windowHandle(), Qt::Key_R, Qt::AltModifier);
                shown << (names->isChecked() != names->isDown()); // a box drawn pressed is changing
                QTest::mouseClick(child<QPushButton>(wizard, "btnNext"), Qt::LeftButton);
                taken << wizard->firstRowHasNames();
                QTest::mouseClick(child<QPushButton>(wizard, "btnBack"), Qt::LeftButton);
            }
            wizard->reject();
        });
        return folder.file("in.csv");
    });
    ModalGuard guard;
    child<QAction>(w, "ImportCSVFile1")->trigger();
    EXPECT_EQ(shown, QList<bool>({ true, false }));
    EXPECT_EQ(taken, shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
