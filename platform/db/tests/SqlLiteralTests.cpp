// Selects with their values in the WHERE clause: which texts run as parameterised selects,
// and that such a select answers exactly as its text says.
#include "TestFolder.h"
#include "db/SqlLiterals.h"

using namespace db;

// Only literals in the WHERE of the first, outermost select become `?`, and their values are
// collected in order. Select-list, ORDER BY, subquery and UNION literals stay as written. A
// doubled quote unescapes, so 'it''s' gives `it's`, and '' gives an empty value. The text is left
// unchanged if it has existing parameters, comments, a second statement, a blob, a COLLATE, CAST
// or ESCAPE string, IN without parentheses, a quoted qualifier, an unclosed quote, any statement
// other than a plain SELECT, or a word merely starting with SELECT.
TEST(SqlLiterals, OnlyPlainWhereLiteralsOfASelectBecomeParameters)
{
    struct Case {
        const char* sql;
        const char* rewritten; // nullptr: left alone
        // Expected values in placeholder order, as UTF-8 bytes.
        QList<QByteArray> values;
    };
    const Case cases[] = {
        { "SELECT * FROM Employees WHERE EmployeeID = 'E00042'",
            "SELECT * FROM Employees WHERE EmployeeID = ?", { "E00042" } },
        { " select Name, 'x' AS k FROM t where a = 'it''s' AND b IN ('p', '') ORDER BY 'z'",
            " select Name, 'x' AS k FROM t where a = ? AND b IN (?, ?) ORDER BY 'z'", { "it's", "p", "" } },
        { "SELECT a FROM t WHERE a = 'x' UNION SELECT 'y' FROM u WHERE b = 'z'",
            "SELECT a FROM t WHERE a = ? UNION SELECT 'y' FROM u WHERE b = 'z'", { "x" } },
        { "SELECT (SELECT 'q' FROM u WHERE c = 'r') FROM t WHERE \"we're\" = 'Zoë'",
            "SELECT (SELECT 'q' FROM u WHERE c = 'r') FROM t WHERE \"we're\" = ?", { "Zoë" } },
        { "SELECT * FROM t WHERE a = 1.5e3", nullptr, {} }, // no text literal
        { "SELECT * FROM t WHERE a = 'x' AND b = ?", nullptr, {} },
        { "SELECT * FROM t WHERE a = :a OR b = 'x'", nullptr, {} },
        { "SELECT * FROM t WHERE a = 'x' -- note", nullptr, {} },
        { "SELECT * FROM t WHERE a = 'x' /* note */", nullptr, {} },
        { "SELECT * FROM t WHERE a = 'x'; DELETE FROM t", nullptr, {} },
        { "SELECT * FROM t WHERE a = X'00'", nullptr, {} },
        { "SELECT * FROM t WHERE a = 'x' COLLATE 'NOCASE'", nullptr, {} },
        { "SELECT * FROM t WHERE a IN 'u'", nullptr, {} },
        { "SELECT * FROM t WHERE CAST(a AS 'TEXT') = 'x'", nullptr, {} },
        { "SELECT * FROM t WHERE a LIKE 'x!%' ESCAPE '!'", nullptr, {} },
        { "SELECT * FROM t WHERE 't'.a = 'x'", nullptr, {} },
        { "SELECT * FROM t WHERE a = 'unclosed", nullptr, {} },
        { "UPDATE t SET a = 'x' WHERE b = 'y'", nullptr, {} },
        { "WITH c AS (SELECT 1) SELECT * FROM t WHERE a = 'x'", nullptr, {} },
        { "SELECTED FROM t WHERE a = 'x'", nullptr, {} },
    };
    for (const Case& c : cases) {
        const auto r = parameteriseWhereLiterals(QString::fromUtf8(c.sql));
        if (!c.rewritten) {
            EXPECT_FALSE(r.has_value()) << c.sql;
            continue;
        }
        // ASSERT ends the test here, so `r` is never dereferenced when empty.
        ASSERT_TRUE(r.has_value()) << c.sql;
        EXPECT_EQ(r->text, QString::fromUtf8(c.rewritten)) << c.sql;
        EXPECT_EQ(r->values, c.values) << c.sql;
    }
}

// The rewritten select is compiled once and reused for another literal. The caller still sees the
// text as written, no parameters, and values and column names as if unrewritten.
TEST_F(DbEngineTest, SelectsWithWhereLiteralsShareOneCompiledStatementAndAnswerAsWritten)
{
    createOffice();
    // The doubled quote stores E'3 with an empty Name, and only E1 has a LastIn to convert.
    session->execute("INSERT INTO Employees (EmployeeID, Name, Type, LastIn) VALUES ('E1', 'Ann', 1, "
                     "'2024-05-01 08:30:00'), ('E2', 'Bob', 2, NULL), ('E''3', '', 3, NULL)");
    // Kept after the first statement is gone; the second prepare must hand back this same handle.
    sqlite3_stmt* first = nullptr;
    {
        auto st = session->prepare("SELECT * FROM Employees WHERE EmployeeID = 'E1'");
        first = st->handle();
        // The literal's value is bound out of the caller's sight: no parameters show, and `sql()`
        // is the original text.
        EXPECT_EQ(st->parameterCount(), 0);
        EXPECT_EQ(st->sql(), "SELECT * FROM Employees WHERE EmployeeID = 'E1'");
        ASSERT_TRUE(st->step());
        EXPECT_EQ(st->columnName(0), "EmployeeID");
        // Column 2 is Type, declared `ftWord` in `employeesDef`.
        EXPECT_EQ(st->columnField(2).type, ftWord);
        EXPECT_EQ(st->value(1).toString(), "Ann");
        EXPECT_EQ(st->value(6).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 30)));
        EXPECT_FALSE(st->step());
    }
    {
        // Another value: the statement compiled for the first is used again.
        auto st = session->prepare("SELECT * FROM Employees WHERE EmployeeID = 'E''3'");
        EXPECT_EQ(st->handle(), first);
        ASSERT_TRUE(st->step());
        EXPECT_EQ(st->value(1).toString(), "");
        EXPECT_FALSE(st->value(1).isNull());
        EXPECT_FALSE(st->step());
        // Clearing the caller's bindings keeps the values of the text.
        st->reset();
        st->clearBindings();
        EXPECT_TRUE(st->step());
        EXPECT_NE(engineCode([&] { st->bind(0, 1); }), 0);
    }
    // An empty literal is an empty text, not NULL; expressions keep their names.
    auto st = session->prepare(
        "SELECT Name, Type * 2, 'k' FROM Employees WHERE Name = '' OR (LastIn IS NULL AND Name LIKE 'B%') "
        "ORDER BY EmployeeID");
    ASSERT_TRUE(st->step());
    // Expression and literal columns keep their written names, so the select-list 'k' was not
    // turned into a parameter.
    EXPECT_EQ(st->columnName(1), "Type * 2");
    EXPECT_EQ(st->columnName(2), "'k'");
    EXPECT_EQ(st->value(0).toString(), ""); // "E'3" sorts before "E2"
    EXPECT_FALSE(st->value(0).isNull());
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0).toString(), "Bob");
    EXPECT_FALSE(st->step());
    // A text the rewrite cannot prepare is prepared as written, errors included.
    EXPECT_NE(engineCode([&] { session->prepare("SELECT * FROM Employees WHERE Nope = 'x'"); }), 0);
    EXPECT_EQ(engineCode([&] { session->prepare("SELECT * FROM Nowhere WHERE a = 'x'"); }), ErrTableNotFound);
}
