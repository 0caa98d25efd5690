// OfficeRequests' metadata answers: the server information row, the table list and a table's
// field list, each kept in an in-memory dataset whose rows the middleware sends.
#include "AstaAlias.h"
#include "OfficeRequests.h"
#include "TAstaDataSet.h"
#include "TDataModule1.h"
#include "errors/Exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace asta;

void OfficeRequests::createMetaDataSets()
{
    DBMSDataSet = new TAstaDataSet(this);
    DBMSDataSet->setObjectName(QStringLiteral("DBMSDataSet"));
    DBMSDataSet->AddField({ QStringLiteral("AstaServer"), asta::ftString, 25, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("DataBase"), asta::ftString, 40, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("Info"), asta::ftString, 40, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("Server EXE Name"), asta::ftString, 40, {}, {}, 0 });
    DBMSDataSet->AddField({ QStringLiteral("Alias"), asta::ftMemo, 0, {}, {}, 0 });

    TableDataSet = new TAstaDataSet(this);
    TableDataSet->setObjectName(QStringLiteral("TableDataSet"));
    TableDataSet->AddField({ QStringLiteral("Table Name"), asta::ftString, 40, {}, {}, 0 });

    ColumnDataSet = new TAstaDataSet(this);
    ColumnDataSet->setObjectName(QStringLiteral("ColumnDataSet"));
    ColumnDataSet->AddField({ QStringLiteral("Field Name"), asta::ftString, 25, {}, {}, 0 });
    ColumnDataSet->AddField({ QStringLiteral("Field Type"), asta::ftString, 15, {}, {}, 0 });
    ColumnDataSet->AddField({ QStringLiteral("Size"), asta::ftSmallint, 0, {}, {}, 0 });

    // MetaDataSet points at one of the three datasets, and FetchMetaData sends the rows of
    // whichever one it points at.
    MetaDataSet = TableDataSet;
}

void OfficeRequests::FillDBMSInfo(const QString& serverName, const QString& databaseName)
{
    // The Alias memo holds what ReadAstaAliases returns for AstaAlias.ini in the program's folder.
    // Each call appends a row, and DBMSDataSet is not emptied here.
    const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
    DBMSDataSet->AppendRecord(
        { serverName, databaseName, QString(), QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
            ReadAstaAliases(programFolder + QStringLiteral("AstaAlias.ini")) });
}

void OfficeRequests::FillTableList()
{
    // The dataset is emptied before the module check, so a missing module leaves the list empty
    // when the error propagates.
    TableDataSet->EmptyDataSet();
    if (!m_module)
        throw EDatabaseError(QStringLiteral("The session data module does not exist."));
    const QStringList names = m_module->AstaDB->Session().tableNames();
    for (const QString& name : names) {
        // A name is cut at its first dot ("orders.db" gives "orders"), and a name with no dot is
        // kept whole.
        const qsizetype dot = name.indexOf(u'.');
        TableDataSet->AppendRecord({ dot >= 0 ? name.left(dot) : name });
    }
    MetaDataSet = TableDataSet;
}

void OfficeRequests::FillColumnList(const QString& TableName)
{
    if (!m_module)
        throw EDatabaseError(QStringLiteral("The session data module does not exist."));
    TTable& table = *m_module->ColumnTable;
    // The shared ColumnTable must be closed before its table name can change; it is left open on
    // the named table afterwards.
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

TAstaResultSet OfficeRequests::FetchMetaData(TCustomWinSocket* ClientSocket, TAstaMetaData MetaRequest,
    const QString&, const QString& Arg1, const QString&)
{
    TAstaResultSet MetaData;
    try {
        // When Arg1 is empty, nothing is filled and MetaDataSet is not switched, so the dataset it
        // last pointed at is sent.
        if (MetaRequest == mdFields) {
            AddRequestLine(QStringLiteral("Fields Info for ") + Arg1);
            if (!Arg1.isEmpty()) {
                FillColumnList(Arg1);
                // The switch happens only after FillColumnList succeeds; if it throws, MetaDataSet
                // keeps its earlier target.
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
        // After a failure, MetaData stays default-constructed and the client also gets the error
        // reply through LogError.
        LogError(ClientSocket, QStringLiteral("MetaData Error: ") + exceptionMessage(e), true);
    }
    return MetaData;
}
