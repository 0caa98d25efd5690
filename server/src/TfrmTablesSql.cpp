// SQL files in the Data Manager: open a query file in the grid, execute a statement file
// (every statement in it, in order, up to the first that fails), write or edit a file in
// the text editor. A file to be opened must not mention a writing statement; a file to be
// executed must not mention SELECT.
#include "Config.h"
#include "TDM.h"
#include "TRadioGroup.h"
#include "TfrmTables.h"
#include "TfrmTablesSqlStatements.h"
#include "VelmoraShell.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"
#include "widgets/TDBGrid.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const char sqlFilter[] = QT_TRANSLATE_NOOP("TfrmTables", "SQL Files|*.SQL|Text Files|*.TXT|All Files|*.*");

// The whole text of the file (EFOpenError when it cannot be read).
QString readSqlFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return QString::fromLocal8Bit(file.readAll());
}

// Upper case of the ASCII letters only.
QString asciiUpper(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

} // namespace

void TfrmTables::ViewSQL1Click()
{
    setActivePage(0);
    if (rgTableList->ItemIndex() == 2)
        OpenSQLFile();
    else
        setTableChoice(2);
}

void TfrmTables::OpenSQLFile()
{
    OpenDialog1.DefaultExt = QStringLiteral("*.SQL");
    OpenDialog1.Filter = Translate(QCoreApplication::translate("TfrmTables", sqlFilter));
    OpenDialog1.Title = Translate(QCoreApplication::translate("TfrmTables", "Select SQL file to open"));
    if (!OpenDialog1.Execute())
        return;
    TQuery& qry = *m_dm.qry1();
    qry.Close();
    qry.setSQL(readSqlFile(OpenDialog1.FileName));
    const QString upper = asciiUpper(qry.SQL());
    if (upper.contains(QLatin1String("INSERT")) || upper.contains(QLatin1String("UPDATE"))
        || upper.contains(QLatin1String("DELETE"))) {
        ui::showMessage(Translate(
            QCoreApplication::translate("TfrmTables", "Execute queries can only be executed not opened.")));
        return;
    }
    qry.Open();
    DBGrid1->setDataSource(m_dm.dsQry1());
}

void TfrmTables::ExecuteSQLFile1Click()
{
    OpenDialog1.DefaultExt = QStringLiteral("*.SQL");
    OpenDialog1.Filter = QString::fromLatin1(sqlFilter);
    OpenDialog1.Title = Translate(QCoreApplication::translate("TfrmTables", "Select SQL file to execute"));
    if (!OpenDialog1.Execute())
        return;
    TQuery& qry = *m_dm.qry1();
    qry.Close();
    qry.setSQL(readSqlFile(OpenDialog1.FileName));
    if (asciiUpper(qry.SQL().trimmed()).contains(QLatin1String("SELECT"))) {
        ui::showMessage(Translate(
            QCoreApplication::translate("TfrmTables", "SELECT Queries cannot be executed only opened.")));
        return;
    }
    // Each statement runs on its own; the first failure stops the file and is shown with
    // the statement's number (the ones before it stay done). The query keeps the file's text.
    const QString text = qry.SQL();
    const QStringList statements = SqlFileStatements(text);
    for (int i = 0; i < statements.size(); ++i) {
        try {
            qry.setSQL(statements[i]);
            qry.ExecSQL();
        } catch (const std::exception& e) {
            qry.setSQL(text);
            const QString message
                = Translate(QCoreApplication::translate("TfrmTables",
                                "Statement %1 of %2 failed; the statements after it were not run."))
                      .arg(i + 1)
                      .arg(statements.size())
                + QStringLiteral("\n\n") + exceptionMessage(e);
            try {
                throw EDatabaseError(message);
            } catch (const std::exception& failure) {
                reportFailure(failure, this);
            }
            return;
        }
    }
    qry.setSQL(text);
}

void TfrmTables::NewSQLFile1Click()
{
    LaunchFile(QStringLiteral("notepad"));
}

void TfrmTables::EditSQLFile1Click()
{
    OpenDialog1.DefaultExt = QStringLiteral("*.SQL");
    OpenDialog1.Filter = Translate(QCoreApplication::translate("TfrmTables", sqlFilter));
    if (OpenDialog1.Execute())
        LaunchFileWithParams(QStringLiteral("notepad"), OpenDialog1.FileName);
}
