#pragma once
// A query dataset: SQL text with positional parameters. Open runs a select and loads its
// rows; ExecSQL runs any other statement (RowsAffected tells how many rows it changed).
// With RequestLive, a select on a single table gives a live result that can be edited,
// inserted into and deleted from; other selects give a read-only result.
#include "data/TDataSet.h"
#include "data/TParam.h"
#include <memory>
#include <vector>

namespace db {
class Statement;
}

class TQuery : public TDataSet {
public:
    explicit TQuery(TDatabase* database = nullptr);
    ~TQuery() override;

    QString SQL() const { return m_sql; }
    void setSQL(const QString& sql); // closes the query; parameters follow the new text
    void clearSQL() { setSQL(QString()); }
    void addSQL(const QString& line); // appends a line to the text

    bool RequestLive() const { return m_requestLive; }
    void setRequestLive(bool live) { m_requestLive = live; }
    bool Live() const; // the open result is editable

    // Parameters by position (prepared from the text on first use).
    void Prepare();
    int ParamCount();
    TParam& Params(int index); // EDatabaseError for an index out of range
    TParam& ParamByName(const QString& name);

    void ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

protected:
    std::unique_ptr<RowSource> createRowSource() override;
    void releaseStatements() override;

private:
    friend class TQueryCursor; // reads a select without opening the query

    QVariantList paramValues() const;
    // The prepared statement, or a new one; liveTable gets the table of a live select
    // prepared with its rowid first (empty otherwise).
    std::unique_ptr<db::Statement> takeStatement(QString& liveTable);
    std::unique_ptr<db::Statement> prepareLive(QString& table);

    QString m_sql;
    bool m_requestLive = false;
    bool m_prepared = false;
    std::vector<TParam> m_params;
    std::unique_ptr<db::Statement> m_statement; // prepared by Prepare, used by the next Open/ExecSQL
    QString m_liveTable; // m_statement is the live form of the select on this table
    int m_rowsAffected = 0;
};
