#pragma once
// What creating a table takes: its fields in order, its indexes (at most one primary) and
// its table password (empty: none).
#include "db/FieldDef.h"
#include "db/IndexDef.h"

namespace db {

struct TableDef {
    FieldDefs fields;
    IndexDefs indexes;
    QString password;
};

} // namespace db
