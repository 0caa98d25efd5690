#pragma once
// What a repair kept of a table: the rows it saved and the rows it could not read back.
#include <QtGlobal>

namespace db {

struct RepairResult {
    qint64 saved = 0; // rows in the table after the repair
    // Rows the table held that the repair could not save: the most of the cells on the
    // table's leaf pages, the rowids one of its indexes lists and the rows read, less the
    // rows saved. Rows on pages that cannot be read at all are not counted here (see
    // lostAtMost).
    qint64 lost = 0;
    // The most rows that may be lost in all (at least `lost`): pages that cannot be read at
    // all hide how many rows they held, which the keys of the pages above them bound. Equal
    // to `lost` when the count is exact.
    qint64 lostAtMost = 0;
    bool exact() const { return lostAtMost <= lost; }
    bool rebuilt = false; // the records were copied into a new file (not only indexes rebuilt)
};

} // namespace db
