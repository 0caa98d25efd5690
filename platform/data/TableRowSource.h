#pragma once
// The rows of a table in index order, loaded page by page (internal). Pages are found by
// key ("keyset" paging: the rows after the last loaded row's key), so reaching any page
// costs an index seek, not a scan. Only the rowids of loaded rows stay in memory; their
// values live in a bounded cache and are read again by rowid when needed.
#include "data/RowSource.h"
#include "data/TableWriter.h"
#include "db/IndexDef.h"
#include <QCache>
#include <vector>

class TableRowSource : public RowSource {
public:
    // order: the index whose fields order the rows (no fields: rowid order).
    TableRowSource(db::Session& session, const QString& table, const db::FieldDefs& fields,
        const QStringList& columns, const db::IndexDef& order, const db::FieldDefs& tableFields);

    void setOrder(const db::IndexDef& order);

    int loadedCount() const override { return int(m_rowids.size()); }
    bool allLoaded() const override { return m_allLoaded; }
    int fetchMore(int count) override;
    int loadAll() override;
    QVariantList row(int index) override;
    qint64 rowId(int index) const override { return m_rowids.at(size_t(index)); }
    int indexOfRowId(qint64 id) override;
    int totalCount() override;
    void reload() override;

    bool canModify() const override { return true; }
    bool beginEdit(int index) override;
    int insertRow(const QVariantList& values) override;
    int updateRow(int index, const QVariantList& values, const QVariantList& original) override;
    void deleteRow(int index, const QVariantList& shown) override;
    bool storedAsShown(int index, const QVariantList& shown) override;
    int locate(const QList<int>& fieldIndexes, const QVariantList& values, int options) override;

private:
    struct KeyColumn {
        QString column; // the quoted column
        QString expr; // the column, with COLLATE NOCASE when the index ignores case
        bool descending = false;
    };
    QString orderBy(bool reverse = false) const;
    QString afterCondition(int level, QVariantList* params) const;
    void cachePage(int page, const QList<QVariantList>& rows);
    int fetch(int count, bool withValues);
    QVariantList keyOf(qint64 rowid);
    int findLoaded(qint64 id, size_t from) const;
    int loadUntil(qint64 id);
    bool exists(qint64 rowid);
    // The loaded row reads as fresh from now on (only it: the other cached rows stay as shown).
    void replaceCached(int index, const QVariantList& fresh);

    db::Session& m_session;
    TableWriter m_writer;
    QString m_table;
    QList<KeyColumn> m_keys;
    std::vector<qint64> m_rowids;
    QVariantList m_lastKey; // key values of the last loaded row, then its rowid
    bool m_allLoaded = false;
    int m_total = -1;
    QCache<int, QList<QVariantList>> m_pages;
    static constexpr int pageRows = 256;
};
