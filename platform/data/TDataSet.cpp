/*
 * Implements the dataset, a cursor over the rows of the RowSource that createRowSource builds on
 * Open. The current record is copied into m_buffer. Edits change the buffer until Post writes it
 * through the source or Cancel reads the row again. m_original keeps the values an edit began
 * with. During an insert, m_insertRow is the position of a row that exists only in the buffer.
 * Moving, refreshing, searching or inserting first posts a pending edit through checkBrowse.
 * Changes are reported to the attached TDataSources unless controls are disabled, and the event
 * callbacks run around open, close, post, delete and scroll.
 */
#include "data/TDataSet.h"
#include "data/RowSource.h"
#include "data/TDataSource.h"
#include "data/TDatabase.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "db/Values.h"
#include "errors/Exceptions.h"
#include <QLoggingCategory>

#include "data/DataLogging.h"

TDataSet::TDataSet(TDatabase* database)
{
    setDatabase(database);
}

TDataSet::~TDataSet()
{
    // Subclasses close in their own destructors; this only lets go of the rest.
    m_source.reset();
    // The data sources are told before the dataset leaves its database, so none of them keeps a
    // pointer to it.
    for (TDataSource* s : m_sources)
        s->dataSetDestroyed();
    if (m_database)
        m_database->removeDataSet(this);
}

void TDataSet::setDatabase(TDatabase* database)
{
    // Setting the same database again is allowed even while the dataset is open.
    if (database == m_database)
        return;
    checkInactive("change the database of");
    if (m_database)
        m_database->removeDataSet(this);
    m_database = database;
    if (m_database)
        m_database->addDataSet(this);
}

db::Session& TDataSet::session() const
{
    if (!m_database)
        throw EDatabaseError(QStringLiteral("Dataset has no database"));
    return m_database->Session();
}

void TDataSet::checkActive() const
{
    if (m_state == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::checkInactive(const char* what) const
{
    if (m_state != dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot %1 an open dataset").arg(QLatin1String(what)));
}

void TDataSet::Open()
{
    if (Active())
        return;
    if (!m_database)
        throw EDatabaseError(QStringLiteral("Dataset has no database"));
    // Opening the dataset connects its database when needed.
    if (!m_database->Connected())
        m_database->Open();
    m_source = createRowSource();
    // Fields stay the same objects across Close and Open while the definitions do not
    // change, so code holding a TField keeps a valid one.
    bool same = int(m_fields.size()) == m_source->fields.size();
    for (int i = 0; same && i < m_source->fields.size(); ++i)
        same = m_fields[size_t(i)]->def() == m_source->fields[i];
    if (!same) {
        m_fields.clear();
        for (int i = 0; i < m_source->fields.size(); ++i)
            m_fields.push_back(std::make_unique<TField>(this, i, m_source->fields[i]));
    }
    m_state = dsBrowse;
    m_row = -1;
    m_insertRow = -1;
    // Only the first 64 rows load now; Next and the controls fetch more on demand.
    m_source->fetchMore(64);
    // For an empty result the row is -1, so both Bof and Eof are true.
    setCurrentRow(m_source->loadedCount() > 0 ? 0 : -1);
    m_bof = true;
    m_eof = m_row < 0;
    notifyStateChanged();
    notifyDataSetChanged();
    if (AfterOpen)
        AfterOpen(*this);
    doScrolled();
}

void TDataSet::Close()
{
    // Statements are released even when the dataset is already closed.
    releaseStatements();
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    m_state = dsInactive;
    m_source.reset();
    m_buffer.clear();
    m_original.clear();
    m_row = -1;
    m_insertRow = -1;
    m_eof = m_bof = true;
    afterClose();
    notifyStateChanged();
    notifyDataSetChanged();
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyStateChanged();
}

void TDataSet::setCurrentRow(int row)
{
    m_row = row;
    if (row >= 0) {
        m_buffer = m_source->row(row);
    } else {
        m_buffer.clear();
    }
    // Padding to FieldCount keeps m_buffer[field] valid in setFieldValue, even with no current
    // row.
    while (m_buffer.size() < FieldCount())
        m_buffer << QVariant();
}

// Leaving a record posts its pending edit, as moving in a dataset does.
void TDataSet::checkBrowse(const char*)
{
    checkActive();
    // A failing Post throws and so cancels the move.
    if (m_state == dsEdit || m_state == dsInsert)
        Post();
}

void TDataSet::doScrolled()
{
    notifyScrolled();
    if (AfterScroll)
        AfterScroll(*this);
}

void TDataSet::First()
{
    checkBrowse("move in");
    if (m_source->loadedCount() == 0)
        m_source->fetchMore(64);
    setCurrentRow(m_source->loadedCount() > 0 ? 0 : -1);
    m_bof = true;
    m_eof = m_row < 0;
    doScrolled();
}

void TDataSet::Next()
{
    checkBrowse("move in");
    // At the last loaded row, up to 256 more rows are fetched; Eof is set only when none remain.
    if (m_row + 1 < m_source->loadedCount() || (!m_source->allLoaded() && m_source->fetchMore(256) > 0)) {
        setCurrentRow(m_row + 1);
        m_eof = false;
        m_bof = false;
        doScrolled();
    } else {
        m_eof = true;
        // Bof stays true only with no current row: Next on the only row of a one-row dataset sets
        // Eof and clears Bof.
        m_bof = m_bof && m_row < 0;
    }
}

void TDataSet::Prior()
{
    checkBrowse("move in");
    if (m_row > 0) {
        setCurrentRow(m_row - 1);
        m_bof = false;
        m_eof = false;
        doScrolled();
    } else {
        m_bof = true;
        // Mirrors Next: Eof stays true only with no current row.
        m_eof = m_eof && m_row < 0;
    }
}

void TDataSet::Last()
{
    checkBrowse("move in");
    // loadAll reads every remaining row of the source.
    const int n = m_source->loadAll();
    setCurrentRow(n - 1);
    m_eof = true;
    m_bof = n == 0;
    doScrolled();
}

int TDataSet::MoveBy(int distance)
{
    // Counts only the steps that changed the row and stops at Eof or Bof. On the last row with
    // distance 3, the first Next sets Eof and the result is 0.
    int moved = 0;
    while (distance > 0 && !Eof()) {
        const int before = m_row;
        Next();
        if (m_row != before)
            ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        const int before = m_row;
        Prior();
        if (m_row != before)
            --moved;
        ++distance;
    }
    return moved;
}

bool TDataSet::IsEmpty()
{
    checkActive();
    // fetchMore(1) checks for a row not yet loaded; a pending insert keeps the dataset from
    // counting as empty.
    return m_source->loadedCount() == 0 && m_source->fetchMore(1) == 0 && m_state != dsInsert;
}

int TDataSet::RecordCount()
{
    checkActive();
    return m_source->totalCount();
}

int TDataSet::RecNo() const
{
    if (!Active())
        return 0;
    // During an insert, the record number is the insert position plus one.
    if (m_state == dsInsert)
        return m_insertRow + 1;
    return m_row + 1;
}

void TDataSet::Refresh()
{
    checkBrowse("refresh");
    const qint64 id = m_row >= 0 ? m_source->rowId(m_row) : -1;
    const int oldRow = m_row;
    m_source->reload();
    m_source->fetchMore(64);
    // The record is found again by its id. If it is gone, the old position clamped to the loaded
    // rows is used: from row 7 with 5 rows loaded, row 4 becomes current.
    int row = id >= 0 ? m_source->indexOfRowId(id) : -1;
    const bool same = row >= 0;
    if (row < 0 && m_source->loadedCount() > 0)
        row = qBound(0, oldRow, m_source->loadedCount() - 1);
    setCurrentRow(row);
    // On the same record, the beginning and end marks stay while they are still true (a
    // search that starts at the beginning still stops there).
    const bool bof = same && m_bof && row == 0;
    // Eof stays only if the record is still the last row and nothing remains to load.
    const bool eof = same && m_eof && row == m_source->loadedCount() - 1 && m_source->allLoaded();
    m_bof = bof || row < 0;
    m_eof = eof || row < 0;
    notifyDataSetChanged();
}

void TDataSet::reopenKeepingPosition()
{
    Refresh();
}

TField* TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields[size_t(index)].get();
}

TField* TDataSet::FindField(const QString& name) const
{
    for (const auto& f : m_fields) {
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : m_fields)
        names << f->FieldName();
    return names;
}

bool TDataSet::CanModify() const
{
    return Active() && m_source->canModify();
}

void TDataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_row < 0) {
        Insert();
        return;
    }
    // Kept to tell whether the stored row differs from what was shown.
    const QVariantList shown = m_buffer;
    if (!m_source->beginEdit(m_row)) {
        // Another session deleted the record: the rows show as stored now.
        Refresh();
        db::raiseEngineError(db::ErrEngine, QStringLiteral("The record was deleted by another user"));
    }
    setCurrentRow(m_row); // the row as stored now
    m_original = m_buffer;
    setState(dsEdit);
    // Controls redraw only when the stored values differ from those shown.
    if (m_buffer != shown)
        notifyRecordChanged();
}

void TDataSet::startInsert(bool append)
{
    checkBrowse("insert into");
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    // Insert takes the current row's position (0 with no rows); Append takes the position after
    // the last loaded row.
    m_insertRow = append ? m_source->loadedCount() : qMax(m_row, 0);
    m_buffer.clear();
    for (int i = 0; i < FieldCount(); ++i)
        m_buffer << QVariant();
    // For an insert, m_original is all nulls.
    m_original = m_buffer;
    setState(dsInsert);
    if (OnNewRecord)
        OnNewRecord(*this);
    notifyDataSetChanged();
}

void TDataSet::Insert()
{
    startInsert(false);
}

void TDataSet::Append()
{
    startInsert(true);
}

void TDataSet::Post()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (BeforePost)
        BeforePost(*this);
    int row;
    if (m_state == dsEdit) {
        try {
            row = m_source->updateRow(m_row, m_buffer, m_original);
        } catch (const EDBISAMEngineError& e) {
            if (e.errorCode() != db::ErrRecordChanged)
                throw;
            // Another session changed the row since the edit began: the edit is dropped and
            // the record shows the row as it is now (its place in the order may have moved).
            m_state = dsBrowse;
            notifyStateChanged();
            try {
                // A failing Refresh is only logged, so the caller still receives the
                // record-changed error.
                Refresh();
            } catch (const std::exception& refreshError) {
                qCWarning(lcData) << "cannot read the changed record again:" << refreshError.what();
            }
            throw;
        }
    } else {
        row = m_source->insertRow(m_buffer);
    }
    const bool inserted = m_state == dsInsert;
    m_state = dsBrowse;
    m_insertRow = -1;
    // When the source returns -1, the cursor stays at its old position clamped to the loaded rows:
    // from m_row 12 with 10 rows it goes to 9, and from -1 it goes to 0.
    if (row < 0 && m_source->loadedCount() > 0)
        row = qBound(0, m_row, m_source->loadedCount() - 1);
    setCurrentRow(row);
    m_eof = m_bof = false;
    Q_UNUSED(inserted);
    notifyStateChanged();
    notifyDataSetChanged(); // the row may have moved in the order
    if (AfterPost)
        AfterPost(*this);
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    const bool inserting = m_state == dsInsert;
    m_state = dsBrowse;
    m_insertRow = -1;
    // After a cancelled insert the previous row shows again; if the rows shrank, the last row
    // does, and with none, -1.
    setCurrentRow(m_row < m_source->loadedCount() ? m_row : m_source->loadedCount() - 1);
    notifyStateChanged();
    if (inserting)
        notifyDataSetChanged();
    else
        notifyRecordChanged();
}

void TDataSet::Delete()
{
    checkActive();
    // Deleting a record that was never posted only cancels the insert.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    // A pending edit is dropped, not posted, before the delete.
    if (m_state == dsEdit)
        Cancel();
    if (m_row < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    // The record is deleted only while it is stored as it is shown: a row another session
    // changed since it was read is refused (before BeforeDelete, which may delete linked
    // rows) and shows as it is now, as for an edit that was overtaken.
    try {
        if (BeforeDelete && !m_source->storedAsShown(m_row, m_buffer))
            db::raiseEngineError(
                db::ErrRecordChanged, QStringLiteral("Record has been changed by another user"));
        if (BeforeDelete)
            BeforeDelete(*this); // an exception here aborts the delete
        m_source->deleteRow(m_row, m_buffer);
    } catch (const EDBISAMEngineError& e) {
        if (e.errorCode() == db::ErrRecordChanged) {
            // The source has refreshed the cached row; reading it into the buffer shows the values
            // stored now.
            setCurrentRow(m_row);
            notifyRecordChanged();
        }
        throw;
    }
    int row = m_row;
    // The next row takes the deleted row's index. If the last loaded row was deleted, more rows
    // are fetched first; otherwise the cursor moves to the new last row.
    if (row >= m_source->loadedCount() && !m_source->allLoaded())
        m_source->fetchMore(256);
    if (row >= m_source->loadedCount())
        row = m_source->loadedCount() - 1;
    setCurrentRow(row);
    m_eof = row < 0;
    m_bof = row <= 0;
    notifyDataSetChanged();
    if (AfterDelete)
        AfterDelete(*this);
    doScrolled();
}

bool TDataSet::Locate(const QString& fields, const QVariant& values, TLocateOptions options)
{
    checkBrowse("search");
    QList<int> indexes;
    // Field names are separated by semicolons and matched without regard to case, with surrounding
    // spaces ignored; an unknown name throws.
    for (const QString& name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        indexes << FieldByName(name.trimmed())->Index();
    QVariantList list;
    // A list is split into values only when there are several fields; a single field takes the
    // value whole.
    if (indexes.size() > 1 && values.metaType().id() == QMetaType::QVariantList)
        list = values.toList();
    else
        list << values;
    const int row = findRow([&] { return m_source->locate(indexes, list, options); });
    if (row < 0)
        return false;
    setCurrentRow(row);
    m_eof = m_bof = false;
    doScrolled();
    return true;
}

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || m_row < 0)
        return {};
    return { m_source->rowId(m_row) };
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    checkBrowse("move in");
    // A null bookmark counts as not found and throws.
    const int row = bookmark.isNull() ? -1 : findRow([&] { return m_source->indexOfRowId(bookmark.value); });
    if (row < 0)
        throw EDatabaseError(QStringLiteral("Record not found"));
    setCurrentRow(row);
    m_eof = m_bof = false;
    doScrolled();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark)
{
    return Active() && !bookmark.isNull()
        && findRow([&] { return m_source->indexOfRowId(bookmark.value); }) >= 0;
}

// Finding a row may read the rows again from the start (one another session wrote can sort
// before those loaded): the current record then keeps its own row, and controls redraw.
int TDataSet::findRow(const std::function<int()>& find)
{
    const qint64 current = m_row >= 0 ? m_source->rowId(m_row) : -1;
    const int reloads = m_source->reloads();
    int row = find();
    // Without a reload the indexes stayed valid and nothing needs redrawing.
    if (m_source->reloads() == reloads)
        return row;
    const qint64 found = row >= 0 ? m_source->rowId(row) : -1;
    if (current >= 0) {
        const int at = m_source->indexOfRowId(current);
        if (at >= 0) {
            // Only the index changes; the buffer keeps any unposted edits.
            m_row = at;
        } else {
            // The current record was deleted elsewhere: an edit of it cannot be posted.
            if (m_state == dsEdit)
                setState(dsBrowse);
            setCurrentRow(qMin(m_row, m_source->loadedCount() - 1));
        }
    }
    if (found >= 0)
        row = m_source->indexOfRowId(found);
    notifyDataSetChanged();
    return row;
}

void TDataSet::DisableControls()
{
    // Calls nest: controls stay disabled until each DisableControls has a matching EnableControls.
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    // Extra EnableControls calls are ignored. The final one always sends a data-set-changed
    // notice, whether or not anything changed.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_changedWhileDisabled = false;
        for (TDataSource* s : m_sources)
            s->notifyDataSetChanged();
    }
}

void TDataSet::FlushBuffers()
{
    // Every change is on disk once posted: the engine commits each write with a full sync.
}

int TDataSet::loadedRowCount() const
{
    if (!Active())
        return 0;
    // A pending insert counts as one more row for the controls.
    return m_source->loadedCount() + (m_state == dsInsert ? 1 : 0);
}

bool TDataSet::allRowsLoaded() const
{
    return !Active() || m_source->allLoaded();
}

int TDataSet::fetchMoreRows(int count)
{
    if (!Active())
        return 0;
    return m_source->fetchMore(count);
}

QVariant TDataSet::rowValue(int row, int field)
{
    if (!Active() || field < 0 || field >= FieldCount())
        return {};
    // Rows at or after m_insertRow shift by one: with m_insertRow 2, row 2 is the buffer and row 3
    // is source row 2.
    if (m_state == dsInsert) {
        if (row == m_insertRow)
            return m_buffer.value(field);
        if (row > m_insertRow)
            --row;
    } else if (row == m_row) {
        // The current row comes from the buffer, so controls show edits not yet posted.
        return m_buffer.value(field);
    }
    return m_source->row(row).value(field);
}

TBookmark TDataSet::rowBookmark(int row) const
{
    if (!Active() || row < 0)
        return {};
    if (m_state == dsInsert) {
        // The row being inserted has no id yet.
        if (row == m_insertRow)
            return {};
        if (row > m_insertRow)
            --row;
    }
    if (row >= m_source->loadedCount())
        return {};
    return { m_source->rowId(row) };
}

void TDataSet::moveToRow(int row)
{
    checkBrowse("move in");
    // A row outside the loaded rows is ignored, after any pending edit has been posted.
    if (row < 0 || row >= m_source->loadedCount())
        return;
    setCurrentRow(row);
    m_eof = m_bof = false;
    doScrolled();
}

void TDataSet::attachDataSource(TDataSource* source)
{
    if (!m_sources.contains(source))
        m_sources << source;
}

void TDataSet::detachDataSource(TDataSource* source)
{
    m_sources.removeAll(source);
}

QVariant TDataSet::fieldValue(int field) const
{
    if (!Active())
        return {};
    return m_buffer.value(field);
}

void TDataSet::setFieldValue(int field, const QVariant& value)
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    TField* f = Fields(field);
    if (f->ReadOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f->FieldName()));
    QVariant v;
    // Null and invalid values are stored as null without any check.
    if (!value.isNull() && value.isValid()) {
        // The round trip through the storage form gives the buffer the value as the field would
        // store it.
        v = db::fromStorage(db::toStorage(value, f->DataType()), f->DataType());
        // The size counts characters: a field of size 5 refuses "abcdef".
        if (db::isSizedType(f->DataType()) && f->Size() > 0
            && TField::characterCount(v.toString()) > f->Size())
            db::raiseEngineError(db::ErrFieldTooLong,
                QStringLiteral("Value too long for field '%1' (at most %2 characters)")
                    .arg(f->FieldName())
                    .arg(f->Size()));
        // ftWord takes 0 to 65535; the value as passed is checked, not the converted one.
        if (f->DataType() == db::ftWord && (value.toLongLong() < 0 || value.toLongLong() > 65535))
            db::raiseEngineError(
                db::ErrFieldRange, QStringLiteral("Value out of range for field '%1'").arg(f->FieldName()));
    }
    m_buffer[field] = v;
    notifyRecordChanged();
}

void TDataSet::notifyDataSetChanged()
{
    // While controls are disabled, only a data-set-changed notice is remembered; record, scroll
    // and state notices are dropped because the redraw on enable covers them.
    if (m_disableCount > 0) {
        m_changedWhileDisabled = true;
        return;
    }
    for (TDataSource* s : m_sources)
        s->notifyDataSetChanged();
}

void TDataSet::notifyRecordChanged()
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : m_sources)
        s->notifyRecordChanged();
}

void TDataSet::notifyScrolled()
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : m_sources)
        s->notifyScrolled();
}

void TDataSet::notifyStateChanged()
{
    if (m_disableCount > 0)
        return;
    for (TDataSource* s : m_sources)
        s->notifyStateChanged();
}
