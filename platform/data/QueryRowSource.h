#pragma once
// The rows of a query result, all read when the query opens (internal): no statement stays
// open, so the query holds no lock on its tables afterwards. A live result also keeps
// each row's rowid and writes through to its table.
#include "data/RowSource.h"
#include "data/TableWriter.h"
#include <memory>
#include <vector>

namespace db {
class Statement;
}

class QueryRowSource : public RowSource {
public:
    // rowidColumn: the statement column holding the rowid (-1: a read-only result).
    QueryRowSource(db::Session& session, db::Statement& statement, int rowidColumn, const QString& table);

    int loadedCount() const override { return int(m_rows.size()); }
    bool allLoaded() const override { return true; }
    int fetchMore(int) override { return 0; }
    QVariantList row(int index) override { return m_rows.at(size_t(index)); }
    qint64 rowId(int index) const override { return m_writer ? m_rowids.at(size_t(index)) : index; }
    int indexOfRowId(qint64 id) override;
    int totalCount() override { return loadedCount(); }
    void reload() override;

    bool canModify() const override { return m_writer != nullptr; }
    bool beginEdit(int index) override;
    int insertRow(const QVariantList& values) override;
    int updateRow(int index, const QVariantList& values, const QVariantList& original) override;
    void deleteRow(int index, const QVariantList& shown) override;
    bool storedAsShown(int index, const QVariantList& shown) override;
    int locate(const QList<int>& fieldIndexes, const QVariantList& values, int options) override;

private:
    std::vector<QVariantList> m_rows;
    std::vector<qint64> m_rowids;
    std::unique_ptr<TableWriter> m_writer;
};
