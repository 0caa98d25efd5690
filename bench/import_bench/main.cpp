// import_bench: prints one line per figure, "name: value unit".
//   import_file_rows / import_file_size: the generated comma-separated Audit file (names
//     line, date-times, notes), about 200 MB and 3 million rows.
//   import_analysis / import_columns_page / import_finish: seconds for the wizard's
//     activation (loading and analysing the file), the Next that fills the column page,
//     and Finish (writing the temporary file and importing).
//   import_peak_rss: the process's peak resident memory (goal < 1024 MB).
//   import_after_close_rss: resident memory after the wizard is gone, above where it was
//     before the wizard opened (goal < 300 MB).
// Runs with QT_QPA_PLATFORM=offscreen. An argument gives the row count (default 3066292).
#include "Config.h"
#include "OfficeSchema.h"
#include "TDM.h"
#include "TfrmImportCSV.h"
#include "db/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double peakMB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Audit rows of about 65 bytes, as a day of sign-ins of many employees would give.
qint64 writeFile(const QString& name, qint64 rows)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QByteArray chunk;
    chunk += "EmployeeID,IPAddress,TimeStamp,Note\r\n";
    char line[160];
    for (qint64 i = 0; i < rows; ++i) {
        const int n = std::snprintf(line, sizeof line,
            "\"E%06lld\",\"10.%d.%d.%d\",\"%02d/%02d/2026 %02d:%02d:%02d\",\"%s %lld\"\r\n", i % 1000000,
            int(i % 250), int((i / 250) % 250), int(i % 200 + 1), int(i % 12 + 1), int(i % 28 + 1),
            int(i % 24), int(i % 60), int((i / 60) % 60), i % 3 ? "signed in ok" : "left ok", i % 100000);
        chunk.append(line, n);
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return file.size();
}

void figure(const char* name, double value, const char* unit)
{
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 3066292;

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    qputenv("TMPDIR", dir.path().toUtf8());
    TConfig config { Program::Server };
    config.AppFolder = folder;
    config.ServerSettingsFolder = folder;
    {
        db::Session session;
        session.setDatabaseFolder(dir.path());
        session.addPassword(OfficeSchema::TablePassword);
        session.open();
        OfficeSchema::createMissingTables(session);
    }
    const QString input = folder + QStringLiteral("audit.csv");
    const qint64 size = writeFile(input, rows);
    figure("import_file_rows", double(rows), "rows");
    figure("import_file_size", double(size) / (1024.0 * 1024.0), "MB");

    TDM dm;
    dm.DataModuleCreate(config);
    TfrmImportCSV::setFileChooser([&input](QWidget*, const TfrmImportCSV::FileRequest&) { return input; });
    malloc_trim(0);
    const double before = residentMB();

    qint64 imported = -1;
    {
        auto wizard = std::make_unique<TfrmImportCSV>(dm);
        auto click = [&](const char* name) { wizard->findChild<QPushButton*>(QLatin1String(name))->click(); };
        QElapsedTimer timer;
        timer.start();
        wizard->FormActivate();
        figure("import_analysis", double(timer.nsecsElapsed()) / 1e9, "s");
        wizard->findChild<QWidget*>(QStringLiteral("chkFirstRowContainsFieldNames"))
            ->setProperty("checked", true);
        click("btnNext");
        // The file's dates are month first.
        wizard->findChild<QComboBox*>(QStringLiteral("cboDateOrder"))->setCurrentText(QStringLiteral("MDY"));
        click("btnNext");
        auto* tables = wizard->findChild<QListWidget*>(QStringLiteral("lbTables"));
        tables->setCurrentItem(tables->findItems(QStringLiteral("Audit"), Qt::MatchExactly).value(0));
        timer.restart();
        click("btnNext");
        figure("import_columns_page", double(timer.nsecsElapsed()) / 1e9, "s");
        timer.restart();
        click("btnFinish");
        figure("import_finish", double(timer.nsecsElapsed()) / 1e9, "s");
        imported = wizard->importedRows();
    }
    TfrmImportCSV::setFileChooser(nullptr);
    QApplication::processEvents();
    figure("import_rows", double(imported), "rows");
    figure("import_peak_rss", peakMB(), "MB");
    figure("import_after_close_rss", residentMB() - before, "MB");
    return imported == rows ? 0 : 1;
}
