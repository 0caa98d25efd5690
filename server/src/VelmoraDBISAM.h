#pragma once
// Table routines of the office database module and the Data Manager. They show nothing:
// what the person is to be told comes back as outcomes, for the window to show.
#include "Outcome.h"
#include "db/RepairResult.h"

#include <QString>

class TTable;

// The name of the first index of the table whose field list is exactly fieldName (letter
// case significant; a compound index, "A;B", never matches one field). Empty when none
// matches, and for the primary index, whose name is empty. Reads the index definitions
// from the engine first.
QString IndexNameForField(TTable& table, const QString& fieldName);

// Opens the table (an open table stays as it is). When the engine reports damage, the
// table is repaired (indexes rebuilt from the records) and optimised, then opened again;
// a table of an older layout is upgraded and opened again. Any other failure to open
// returns an "Error" box to show and the table stays closed. A repair that could not save
// every row returns a message saying how many it saved and lost (or may have lost). A
// file of an office table whose catalogue is unreadable is rebuilt from the office
// schema's layout. Failures of the repair, upgrade or second open pass to the caller.
Outcomes OpenTableWithRepair(TTable& table);

// OpenTableWithRepair for a window that must stay usable: a failure of the repair,
// upgrade or second open becomes an "Error" box too, and the table stays closed (the
// person can then repair it by hand). The table's Active says whether it opened.
Outcomes OpenTableOrReport(TTable& table);

// The text that reports a repair's saved and lost rows.
QString RepairResultText(const QString& tableName, qint64 saved, qint64 lost);
// The same for a repair's result: where pages could not be read at all, the rows that may
// be lost, at most.
QString RepairResultText(const QString& tableName, const db::RepairResult& result);
