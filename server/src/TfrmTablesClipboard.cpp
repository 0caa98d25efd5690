// Clipboard and CSV export in the Data Manager: Copy and Cut put the grid's selected
// records on the clipboard as comma-separated lines, Paste appends one record per line,
// Export to CSV writes a whole dataset to a file.
#include "Config.h"
#include "SqlWaitCursor.h"
#include "TDM.h"
#include "TfrmTables.h"
#include "VelmoraData.h"
#include "VelmoraStrings.h"
#include "db/EngineErrors.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"
#include "widgets/TDBGrid.h"
#include "widgets/TDBNavigator.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Lines split at CR LF, CR or LF (a final line break ends the last line).
QStringList textLines(const QString& text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString joinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

void TfrmTables::CopyRecord(bool Cut)
{
    QStringList lines;
    std::exception_ptr refused;
    TDataSet* ds = gridDataSet();
    if (ds && DBGrid1->SelectedCount() > 0) {
        const QList<TBookmark> rows = DBGrid1->SelectedRows();
        // Copy takes the records as they are stored now. Cut deletes a record only while it
        // is stored as the grid showed it: one another session changed since is kept, not
        // put on the clipboard, and the person is told at the end.
        if (!Cut)
            freshen(ds);
        const int count = int(rows.size());
        for (int i = 0; i < count; ++i) {
            ds->GotoBookmark(rows[i]);
            QStringList fields;
            for (int j = 0; j < ds->FieldCount(); ++j)
                fields << u'"' + ds->Fields(j)->AsString() + u'"';
            if (Cut) {
                try {
                    ds->Delete();
                } catch (const EDBISAMEngineError& e) {
                    if (e.errorCode() != db::ErrRecordChanged)
                        throw;
                    refused = std::current_exception();
                    continue;
                }
            }
            lines << fields.join(u',');
        }
    }
    QGuiApplication::clipboard()->setText(joinLines(lines));
    reportRefused(refused);
}

void TfrmTables::Paste1Click()
{
    TDataSet* ds = gridDataSet();
    if (!ds)
        return;
    const QStringList lines = textLines(QGuiApplication::clipboard()->text());
    for (const QString& line : lines) {
        // A record being inserted before the paste began is posted when it has values, and
        // dropped when it has none.
        if (ds->State() == dsInsert) {
            bool hasValues = false;
            for (int j = 0; j < ds->FieldCount(); ++j)
                hasValues = hasValues || !ds->Fields(j)->IsNull();
            if (hasValues)
                ds->Post();
            else
                ds->Cancel();
        }
        ds->Append();
        try {
            if (!line.trimmed().isEmpty())
                for (int j = 0; j < ds->FieldCount(); ++j) {
                    const QString text = GetField(line, u',', j);
                    if (text.isEmpty())
                        ds->Fields(j)->Clear();
                    else
                        ds->Fields(j)->setAsString(text);
                }
            ds->Post();
            ds->FlushBuffers();
        } catch (const std::exception&) {
            // A line that cannot be stored is dropped without a word, and its record with it:
            // an insert left open would be posted, and refused again, by the next edit of
            // any other row.
            if (ds->State() == dsInsert)
                ds->Cancel();
        }
    }
}

void TfrmTables::ExporttoCSV1Click()
{
    TDataSet* ds = navigatorDataSet();
    if (!ds)
        return;
    SaveDialog1.DefaultExt = QStringLiteral("*.CSV");
    SaveDialog1.Filter = Translate(
        QCoreApplication::translate("TfrmTables", "CSV Files|*.CSV|Text Files|*.TXT|All Files|*.*"));
    SaveDialog1.InitialDir = m_config.ServerSettingsFolder;
    SaveDialog1.OverwritePrompt = true;
    QString name;
    if (ds == m_dm.tblAudit())
        name = QStringLiteral("tblAudit");
    else if (ds == m_dm.tblEmployees())
        name = QStringLiteral("tblEmployees");
    else if (ds == m_dm.qry1())
        name = QStringLiteral("qry1");
    SaveDialog1.FileName = name;
    if (!SaveDialog1.Execute())
        return;
    SqlWaitCursor wait;
    // The table as it is stored now, rows other sessions wrote included. Taken as it is: a
    // line break inside a quoted value belongs to the value.
    freshen(ds);
    const QByteArray bytes = DataSetToCSV(*ds).toLocal8Bit();
    // Written whole or not at all: an existing file keeps its content when writing fails.
    QSaveFile file(SaveDialog1.FileName);
    QString error;
    if (!file.open(QIODevice::WriteOnly))
        error = QStringLiteral("Cannot create file \"%1\". %2").arg(SaveDialog1.FileName, file.errorString());
    else if (file.write(bytes) != bytes.size() || !file.commit())
        error = QStringLiteral("Cannot write file \"%1\". %2").arg(SaveDialog1.FileName, file.errorString());
    if (!error.isEmpty())
        ui::messageBox(error, Translate(QCoreApplication::translate("TfrmTables", "Write error")),
            ui::Icon::None, ui::btOK);
}
