#pragma once
// A dataset: the rows of a table (TTable) or of a query (TQuery) over a session, with a
// current record, fields by name, editing and controls notified through data sources.
//
// Rows are kept in a list of loaded rows that grows on demand (a table loads its rows in
// index order by pages, so even a million-row table opens at once); the grid model uses
// the row-access calls at the end. A dataset is used on its session's thread only.
#include "data/TField.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDatabase;
class TDataSource;
class RowSource;
namespace db {
class Session;
}

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

// A record's bookmark: valid until the record is deleted.
struct TBookmark {
    qint64 value = -1;
    bool isNull() const { return value < 0; }
};

class TDataSet {
public:
    explicit TDataSet(TDatabase* database = nullptr);
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The database (folder and session) the dataset works in. Opening connects it.
    TDatabase* Database() const { return m_database; }
    void setDatabase(TDatabase* database);
    db::Session& session() const; // the database's session (EDatabaseError without a database)

    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void setActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // Navigation. Eof after Next on the last record (or on an empty dataset); Bof after
    // Prior on the first record, and right after First.
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty();
    int RecordCount(); // every row, loaded or not
    int RecNo() const; // 1-based position of the current record, 0 when none
    void Refresh(); // reloads the rows, keeping the current record where it still exists

    int FieldCount() const { return int(m_fields.size()); }
    TField* Fields(int index) const;
    TField* FieldByName(const QString& name) const; // EDatabaseError "Field 'X' not found"
    TField* FindField(const QString& name) const; // nullptr when none
    QStringList FieldNames() const;

    // Editing. Post writes through the engine (its errors propagate; the record stays in
    // edit or insert state so it can be corrected or cancelled).
    bool CanModify() const;
    // Begins the edit of the current record, read again as stored now; a record another
    // session deleted raises 11000 "The record was deleted by another user" and the rows
    // show as stored now.
    void Edit();
    void Insert(); // a new record at the current position
    void Append(); // a new record at the end
    void Post();
    void Cancel();
    // Deletes the current record while it is stored as the dataset shows it; a record another
    // session changed since it was read is kept: error 8708, and it shows as stored now.
    // Runs BeforeDelete first: an exception thrown there aborts the delete.
    void Delete();

    // The first record, from the first one on, whose fields (names joined by ';') equal the
    // values (one QVariant, or a QVariantList for several fields); with loCaseInsensitive
    // letter case is ignored, with loPartialKey a text value need only begin the field.
    bool Locate(const QString& fields, const QVariant& values, TLocateOptions options = 0);

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark); // EDatabaseError when the record is gone
    bool BookmarkValid(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark = TBookmark(); }

    // Controls bound through data sources are not told about changes while disabled;
    // the last EnableControls tells them once that everything changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Writes the engine's pending changes of this dataset to disk.
    void FlushBuffers();

    // Events.
    std::function<void(TDataSet&)> BeforeDelete;
    std::function<void(TDataSet&)> AfterDelete;
    std::function<void(TDataSet&)> BeforePost;
    std::function<void(TDataSet&)> AfterPost;
    std::function<void(TDataSet&)> AfterOpen;
    std::function<void(TDataSet&)> BeforeClose;
    std::function<void(TDataSet&)> AfterScroll;
    std::function<void(TDataSet&)> OnNewRecord;

    // Row access for grids: rows loaded so far (0-based), loading more on demand. The
    // record being inserted counts as a row at its position while in insert state.
    int loadedRowCount() const;
    bool allRowsLoaded() const;
    int fetchMoreRows(int count); // loads up to count more rows; returns how many came
    QVariant rowValue(int row, int field); // a loaded row's field value
    int currentRow() const { return m_row; } // -1 when none
    void moveToRow(int row); // makes a loaded row current (posting a pending edit first)
    // The bookmark of the record a grid shows at row (the inserted record counted where it
    // shows); null for the record being inserted and beyond the rows. Unlike a row number,
    // it still names the same record after a post has moved the rows.
    TBookmark rowBookmark(int row) const;

    // Data sources register themselves.
    void attachDataSource(TDataSource* source);
    void detachDataSource(TDataSource* source);

    // For TField.
    QVariant fieldValue(int field) const;
    void setFieldValue(int field, const QVariant& value);

protected:
    // Subclasses make the row source and the field definitions when opening.
    virtual std::unique_ptr<RowSource> createRowSource() = 0;
    virtual void afterClose() { }
    // Lets go of prepared statements (they keep their tables open); Close calls it.
    virtual void releaseStatements() { }
    RowSource* rowSource() const { return m_source.get(); }
    void checkActive() const;
    void checkInactive(const char* what) const;
    void notifyDataSetChanged();
    void notifyRecordChanged();
    void notifyScrolled();
    void notifyStateChanged();
    void setCurrentRow(int row); // loads the row's values into the record buffer
    void reopenKeepingPosition();

private:
    void checkBrowse(const char* what);
    void setState(TDataSetState state);
    void startInsert(bool append);
    int findRow(const std::function<int()>& find);
    void doScrolled();

    TDatabase* m_database = nullptr;
    TDataSetState m_state = dsInactive;
    std::unique_ptr<RowSource> m_source;
    std::vector<std::unique_ptr<TField>> m_fields;
    QVariantList m_buffer; // the current record's values (edited while in edit/insert)
    QVariantList m_original; // the values before Edit
    int m_row = -1;
    int m_insertRow = -1; // where the inserted record shows, while inserting
    bool m_eof = true;
    bool m_bof = true;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
    QList<TDataSource*> m_sources;
};
