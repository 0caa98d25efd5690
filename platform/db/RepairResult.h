#pragma once
// What a repair kept of a table: the rows it saved and the rows it could not read back.
#include <QtGlobal>

namespace db {

struct RepairResult {
    qint64 saved = 0; // rows in the table after the repair
    // Rows known to have been in the table (read, or listed by one of its indexes) that the
    // repair could not save. Rows on pages nothing reaches any more are not counted.
    qint64 lost = 0;
    bool rebuilt = false; // the records were copied into a new file (not only indexes rebuilt)
};

} // namespace db
