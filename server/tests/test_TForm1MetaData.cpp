// Metadata answers of the server: the table list, a table's fields, the server information
// row with its alias list, and the error reply for a table that does not exist.
#include "AstaAlias.h"
#include "ServerFormFixture.h"
#include "TestSupport.h"

#include <QFile>

using namespace servertest;

namespace {

// Adds nothing of its own to ServerForm.
class MetaData : public ServerForm { };

// Collects one field of every row as strings, in row order.
QStringList column(const TAstaResultSet& r, int field)
{
    QStringList values;
    for (const auto& row : r.Rows)
        values.append(row.value(field).toString());
    return values;
}

TEST_F(MetaData, TablesFieldsAndServerInformation)
{
    start();
    TAstaClientSocket* client = connectClient();

    // The table list answer has one field and names the tables of the database folder.
    const TAstaResultSet tables = client->MetaDataRequest(asta::mdTables);
    ASSERT_EQ(tables.Fields.size(), 1);
    EXPECT_EQ(tables.Fields[0].Name, "Table Name");
    EXPECT_EQ(column(tables, 0), (QStringList { "Audit", "Employees" }));
    EXPECT_TRUE(logHas("Table Info"));

    const TAstaResultSet fields = client->MetaDataRequest(asta::mdFields, "Employees");
    EXPECT_TRUE(logHas("Fields Info for Employees"));
    ASSERT_EQ(fields.Fields.size(), 3);
    EXPECT_EQ(fields.Fields[2].TypeName, "ftSmallint");
    const QStringList names = column(fields, 0);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names[0], "EmployeeID");
    // Each field row holds the name, the type name and the size; EmployeeID is a string 15 wide.
    EXPECT_EQ(fields.Rows[0][1].toString(), "ftString");
    EXPECT_EQ(fields.Rows[0][2].toInt(), 15);
    EXPECT_EQ(names.size(), OfficeSchema::employeesFieldNames().size());

    // An empty table name: answered with the dataset of the previous request.
    EXPECT_EQ(client->MetaDataRequest(asta::mdFields, QString()), fields);

    // An unknown table gives an error reply with this prefix, and the same text is written to the
    // log.
    const QString error = errorOf([&] { client->MetaDataRequest(asta::mdFields, "Nowhere"); });
    EXPECT_TRUE(error.startsWith("MetaData Error: ")) << qPrintable(error);
    EXPECT_TRUE(logHas(error));
    // The failed request leaves the column data set holding the Employees fields.
    EXPECT_EQ(core->requests().columnDataSet().RecordCount(), names.size()); // left as it was

    const TAstaResultSet dbms = client->MetaDataRequest(asta::mdDBMSName);
    EXPECT_TRUE(logHas("DBMS Info Request"));
    ASSERT_EQ(dbms.Rows.size(), 1);
    EXPECT_EQ(dbms.Fields[3].Name, "Server EXE Name");
    EXPECT_EQ(dbms.Rows[0][0].toString(), "TSServer");
    EXPECT_EQ(dbms.Rows[0][1].toString(), "DBISAM");
    // Field 3 holds the executable's file name without its folder.
    EXPECT_EQ(dbms.Rows[0][3].toString(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

// Only the [Alias] section is read, and empty values are skipped; each value ends with CR LF, and
// a file that does not exist yet gives an empty string.
TEST(AstaAliases, NonEmptyValuesOfTheAliasSectionOneALine)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/AstaAlias.ini";
    EXPECT_EQ(ReadAstaAliases(file), "");
    ASSERT_TRUE(testsupport::writeFile(file, "[Other]\nZ=no\n[Alias]\nA=x\nB=\nC=/data/y\n"));
    EXPECT_EQ(ReadAstaAliases(file), "x\r\n/data/y\r\n");
}

} // namespace
