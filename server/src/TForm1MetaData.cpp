// TForm1's metadata answers: the server information row, the table list and a table's
// field list, each kept in an in-memory dataset whose rows the middleware sends.
#include "AstaAlias.h"
#include "TDataModule1.h"
#include "TForm1.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace asta;

// Appends one row on each call, never clearing earlier ones: server name, database name, an empty
// field, the executable's file name and the aliases read from AstaAlias.ini in the executable's
// folder.
void TForm1::FillDBMSInfo()
{
    const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
    DBMSDataSet->AppendRecord({ AstaServerSocket1->AstaServerName, AstaServerSocket1->DataBaseName, QString(),
        QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
        ReadAstaAliases(programFolder + QStringLiteral("AstaAlias.ini")) });
}

// Refills the table list, cutting each name at its first dot (e.g. "orders.dat" becomes "orders"),
// and makes it the dataset to send.
void TForm1::FillTableList()
{
    TableDataSet->EmptyDataSet();
    const QStringList names = DataModule1->AstaDB->Session().tableNames();
    for (const QString& name : names) {
        const qsizetype dot = name.indexOf(u'.');
        TableDataSet->AppendRecord({ dot >= 0 ? name.left(dot) : name });
    }
    MetaDataSet = TableDataSet;
}

// Reopens the session's ColumnTable on TableName, then lists one row per field: name, type name
// and size.
void TForm1::FillColumnList(const QString& TableName)
{
    TTable& table = *DataModule1->ColumnTable;
    table.Close();
    table.setTableName(TableName);
    table.Open();
    ColumnDataSet->EmptyDataSet();
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TField* field = table.Fields(i);
        ColumnDataSet->AppendRecord(
            { field->FieldName(), db::fieldTypeName(field->DataType()), field->Size() });
    }
}

// With an empty Arg1, a field request sends whichever dataset MetaDataSet last pointed to. Any
// request other than fields or DBMS name refreshes and sends the table list. On an exception the
// error is logged and sent to the client, and MetaData is left unassigned.
void TForm1::AstaServerSocket1FetchMetaData(TAstaServerSocket*, TCustomWinSocket* ClientSocket,
    TAstaMetaData MetaRequest, const QString&, const QString& Arg1, const QString&, TAstaResultSet& MetaData)
{
    try {
        if (MetaRequest == mdFields) {
            AddRequestLine(QStringLiteral("Fields Info for ") + Arg1);
            if (!Arg1.isEmpty()) {
                FillColumnList(Arg1);
                MetaDataSet = ColumnDataSet;
            }
        } else if (MetaRequest == mdDBMSName) {
            AddRequestLine(QStringLiteral("DBMS Info Request"));
            MetaDataSet = DBMSDataSet;
        } else {
            AddRequestLine(QStringLiteral("Table Info"));
            FillTableList();
        }
        MetaData = MetaDataSet->ResultSet();
    } catch (const std::exception& e) {
        LogError(ClientSocket, QStringLiteral("MetaData Error: ") + exceptionMessage(e), true);
    }
}
