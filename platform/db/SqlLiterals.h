#pragma once
// Text literals of a select's WHERE clause as parameters (internal).
//
// Clients build their selects with the values in the text ("... WHERE EmployeeID = 'E00042'"),
// so every such text is new to the session's statement cache and SQLite compiles it again.
// The same select with the WHERE clause's text literals turned into "?" parameters, bound
// to the literals' values, has one text for all values: it is compiled once and then taken
// from the cache.
//
// The rewritten select gives exactly the same result: a text literal and a parameter bound
// to the same text are both TEXT values without affinity or collation, and the WHERE
// clause names no result column, so column names and declared types do not change. Only
// texts this reading is sure of are rewritten; anything else is left alone (no rewrite):
// - the text starts with SELECT; it has no parameters of its own, no comments and no ';';
// - only literals after the first WHERE outside parentheses and before a GROUP, ORDER,
//   LIMIT, HAVING, WINDOW, UNION, INTERSECT or EXCEPT outside parentheses are rewritten;
// - none of them may stand where SQLite also reads a quoted text as a name or as part of
//   another token: after COLLATE, IN, AS, ESCAPE or '.', before '.' or '(', or touching a
//   name or number (X'..' blobs). The rewrite is dropped as a whole then.
// The caller prepares the original text when the rewritten one does not prepare.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace db {

struct ParameterisedSql {
    QString text; // the select with "?" for each rewritten literal
    QList<QByteArray> values; // the literals' texts (UTF-8), in parameter order
};

std::optional<ParameterisedSql> parameteriseWhereLiterals(const QString& sql);

} // namespace db
