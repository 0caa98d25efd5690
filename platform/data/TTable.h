#pragma once
// A table dataset: the rows of one table in the order of its current index (the primary
// index when IndexName is empty, the file's row order when the table has none).
#include "data/TDataSet.h"
#include "db/FieldDef.h"
#include "db/IndexDef.h"
#include "db/RepairResult.h"
#include "db/TextImportOptions.h"

class TTable : public TDataSet {
public:
    explicit TTable(TDatabase* database = nullptr);
    ~TTable() override;

    QString TableName() const { return m_tableName; }
    void setTableName(const QString& name); // dataset closed

    // The index whose order the rows follow, by name; the empty name is the primary index.
    // Switching while open keeps the current record. EDatabaseError for an unknown name.
    QString IndexName() const { return m_indexName; }
    void setIndexName(const QString& name);
    // The same by field names (';'-joined); "" returns to the primary index.
    void setIndexFieldNames(const QString& fields);
    db::IndexDefs IndexDefs();
    void UpdateIndexDefs(); // reads the index definitions again from the engine

    // Persistent fields: when set, the dataset has exactly these fields (in this order)
    // and opening fails when the table lacks one. Empty: every field of the table.
    void setPersistentFields(const QStringList& names);
    QStringList PersistentFields() const { return m_persistent; }

    // Exclusive use (set while closed): opening is refused with error 11013 while another
    // session has the table open.
    bool Exclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive);

    // Key look-up on the current index: the first row whose index fields equal the values.
    bool FindKey(const QVariantList& values);

    bool Exists();
    db::FieldDefs FieldDefs();

    // The engine's maintenance on this table (the dataset must be closed; they take the
    // table exclusively for their duration).
    void VerifyTable();
    db::RepairResult RepairTable(bool forceIndexRebuild = true); // the rows saved and lost
    void OptimizeTable();
    void UpgradeTable();
    // Imports a delimited text file (every row or none); the rows imported. The dataset
    // may be open: it shows the new rows afterwards.
    qint64 ImportTable(const QString& fileName, const db::TextImportOptions& options);

protected:
    std::unique_ptr<RowSource> createRowSource() override;
    void afterClose() override;

private:
    db::IndexDef currentIndex();

    QString m_tableName;
    QString m_indexName;
    QStringList m_persistent;
    bool m_exclusive = false;
    bool m_tableOpened = false;
    db::IndexDefs m_indexDefs;
    bool m_indexDefsKnown = false;
};
