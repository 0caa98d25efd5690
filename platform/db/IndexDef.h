#pragma once
// One index of a table. The primary index has the empty name (as the engine reports it);
// `fields` holds the field names joined by ';'.
#include <QList>
#include <QString>

namespace db {

struct IndexDef {
    QString name;
    QString fields;
    bool primary = false;
    bool unique = false;
    bool descending = false;
    bool caseInsensitive = false;

    bool operator==(const IndexDef&) const = default;
};

using IndexDefs = QList<IndexDef>;

} // namespace db
