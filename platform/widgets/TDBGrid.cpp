#include "widgets/TDBGrid.h"

#include "data/TDataSetTableModel.h"
#include "data/TDataSource.h"
#include "data/TField.h"
#include "db/EngineErrors.h"
#include "widgets/WidgetsLogging.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>

// The data model with the indicator column: the row header shows a ticked box for the
// selected rows and an empty one for the others.
class TDBGrid::Model : public TDataSetTableModel {
public:
    Model(TDBGrid* grid)
        : TDataSetTableModel(nullptr, grid)
        , m_grid(grid)
    {
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return m_grid->m_markedRows.contains(section) ? QStringLiteral("\u2611")
                                                          : QStringLiteral("\u2610");
        return TDataSetTableModel::headerData(section, orientation, role);
    }
    void markersChanged()
    {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }

private:
    TDBGrid* m_grid;
};

// The cell editors: opening one begins the record's edit, and a value the dataset refuses
// never leaves the commit as an exception (the view would stay marked as committing and
// drop every later commit).
class TDBGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TDBGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!m_grid->beginCellEdit(index))
            return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_grid->m_editor = editor;
        return editor;
    }
    // The editor keeps its text, unstored, while it is hidden with its page or the focus goes
    // where the grid's window decides how the edit ends (a table choice): the window then ends
    // it. Otherwise losing the focus stores the text, as usual.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            auto* editor = qobject_cast<QWidget*>(object);
            QWidget* now = QApplication::focusWidget();
            if (editor
                && (!editor->isVisible() || (m_grid->EditorKeptOnFocus && m_grid->EditorKeptOnFocus(now))))
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        try {
            QStyledItemDelegate::setModelData(editor, model, index);
        } catch (const std::exception&) {
            m_grid->refuse(std::current_exception());
        }
    }

private:
    TDBGrid* m_grid;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The header flips its own marker on a click; the markers are the handler's to set.
        horizontalHeader()->setSortIndicatorShown(m_sortColumn >= 0);
        if (m_sortColumn >= 0)
            horizontalHeader()->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
        emit titleClick(column);
    });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::toggleRow);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        fitDateTimeColumns();
        refreshMarkers();
        syncToDataSet();
    });
    connect(m_model, &TDataSetTableModel::rowsRefreshed, this, &TDBGrid::rowsRefreshed);
}

TDBGrid::~TDBGrid() = default;

TDataSetTableModel* TDBGrid::tableModel() const
{
    return m_model;
}

void TDBGrid::setDataSource(TDataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_selected.clear();
    m_markedRows.clear();
    m_column = 0;
    if (m_source) {
        connect(m_source, &TDataSource::dataSetScrolled, this, &TDBGrid::syncToDataSet);
        connect(m_source, &QObject::destroyed, this, [this] { setDataSource(nullptr); });
    }
    ClearSortMarkers();
    m_model->setDataSource(source);
}

TDataSet* TDBGrid::dataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

TField* TDBGrid::SelectedField() const
{
    TDataSet* ds = dataSet();
    const int column = SelectedIndex();
    return ds && ds->Active() && column >= 0 && column < ds->FieldCount() ? ds->Fields(column) : nullptr;
}

int TDBGrid::SelectedIndex() const
{
    const int columns = m_model->columnCount();
    return columns == 0 ? -1 : qBound(0, m_column, columns - 1);
}

void TDBGrid::setSelectedIndex(int column)
{
    if (column >= 0 && column < m_model->columnCount())
        m_column = column;
    int row = currentIndex().row();
    if (row < 0)
        row = 0;
    if (row < m_model->rowCount() && column >= 0 && column < m_model->columnCount())
        setCurrentIndex(m_model->index(row, column));
}

bool TDBGrid::isSelected(const TBookmark& bookmark) const
{
    for (const TBookmark& b : m_selected)
        if (b.value == bookmark.value)
            return true;
    return false;
}

bool TDBGrid::CurrentRowSelected() const
{
    TDataSet* ds = dataSet();
    return ds && ds->Active() && isSelected(ds->GetBookmark());
}

void TDBGrid::setCurrentRowSelected(bool selected)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active())
        return;
    const TBookmark b = ds->GetBookmark();
    if (b.isNull())
        return;
    const bool was = isSelected(b);
    if (selected && !was) {
        m_selected.append(b);
        m_markedRows.append(ds->currentRow());
    } else if (!selected && was) {
        for (int i = 0; i < m_selected.size(); ++i)
            if (m_selected[i].value == b.value) {
                m_selected.removeAt(i);
                m_markedRows.removeAt(i);
                break;
            }
    }
    m_model->markersChanged();
}

void TDBGrid::toggleRow(int row)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active() || ds->State() != dsBrowse || row < 0 || row >= ds->loadedRowCount())
        return;
    ds->moveToRow(row);
    setCurrentRowSelected(!CurrentRowSelected());
}

void TDBGrid::clearSelection()
{
    m_selected.clear();
    m_markedRows.clear();
    m_model->markersChanged();
}

void TDBGrid::ClearSortMarkers()
{
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TDBGrid::setSortMarker(int column)
{
    m_sortColumn = column;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid() && !m_syncing)
        m_column = current.column();
    if (m_syncing || !current.isValid())
        return;
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active())
        return;
    if (ds->State() == dsInsert || ds->State() == dsEdit) {
        leaveRecord(current.row());
        return;
    }
    if (ds->State() != dsBrowse || current.row() == ds->currentRow())
        return;
    m_syncing = true;
    try {
        ds->moveToRow(current.row());
    } catch (const std::exception& e) {
        qCWarning(lcWidgets) << "cannot move to row" << current.row() << ":" << e.what();
    }
    m_syncing = false;
}

// Moving off a record being inserted or edited posts it, then makes the record moved to
// current (found by its bookmark: the post may have moved the rows). A record that cannot
// be posted stays, the refusal is shown and the grid goes back to it.
void TDBGrid::leaveRecord(int row)
{
    TDataSet* ds = dataSet();
    const int editing = ds->State() == dsInsert ? ds->RecNo() - 1 : ds->currentRow();
    if (row == editing)
        return;
    const TBookmark target = ds->rowBookmark(row);
    bool filled = ds->State() == dsEdit;
    for (int i = 0; !filled && i < ds->FieldCount(); ++i)
        filled = !ds->Fields(i)->IsNull();
    m_syncing = true;
    try {
        // A new record left without a value is dropped, as nothing was typed into it.
        if (filled)
            ds->Post();
        else
            ds->Cancel();
    } catch (const std::exception&) {
        m_syncing = false;
        refuse(std::current_exception());
        QMetaObject::invokeMethod(this, &TDBGrid::syncToDataSet, Qt::QueuedConnection);
        return;
    }
    m_syncing = false;
    try {
        if (!target.isNull() && ds->BookmarkValid(target))
            ds->GotoBookmark(target);
    } catch (const std::exception& e) {
        qCWarning(lcWidgets) << "cannot move to row" << row << ":" << e.what();
    }
    refreshMarkers();
    syncToDataSet();
}

bool TDBGrid::EndCellEdit(bool store)
{
    QWidget* editor = m_editor;
    if (!editor || state() != EditingState)
        return true;
    if (!store) {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        return true;
    }
    m_refusal = nullptr;
    m_collectRefusal = true;
    commitData(editor);
    m_collectRefusal = false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (const std::exception_ptr error = std::exchange(m_refusal, nullptr)) {
        report(error);
        return false;
    }
    return true;
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A double-click whose first click posted a record may find another record under the
    // pointer: the edit is for the record the grid highlighted, where the click's record went.
    QModelIndex at = index;
    if (trigger == DoubleClicked && index.isValid() && currentIndex().isValid()
        && currentIndex().row() != index.row())
        at = m_model->index(currentIndex().row(), index.column());
    const EditTrigger before = std::exchange(m_trigger, trigger);
    const bool opened = QTableView::edit(at, trigger, event);
    m_trigger = before;
    return opened;
}

void TDBGrid::syncToDataSet()
{
    TDataSet* ds = dataSet();
    if (m_syncing || !ds || !ds->Active())
        return;
    const int row = ds->State() == dsInsert ? ds->RecNo() - 1 : ds->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int column = SelectedIndex();
    if (column < 0)
        return;
    m_syncing = true;
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

// After the rows changed as a whole, finds the rows of the ticked bookmarks again (records
// deleted meanwhile drop out of the selection). The dataset's position is kept.
void TDBGrid::refreshMarkers()
{
    TDataSet* ds = dataSet();
    if (m_syncing || m_selected.isEmpty())
        return;
    if (!ds || !ds->Active()) {
        m_selected.clear();
        m_markedRows.clear();
        return;
    }
    if (ds->State() != dsBrowse || ds->ControlsDisabled())
        return;
    m_syncing = true;
    try {
        const TBookmark here = ds->GetBookmark();
        QList<TBookmark> kept;
        QList<int> rows;
        for (const TBookmark& b : std::as_const(m_selected)) {
            if (!ds->BookmarkValid(b))
                continue;
            ds->GotoBookmark(b);
            kept.append(b);
            rows.append(ds->currentRow());
        }
        if (!here.isNull() && ds->BookmarkValid(here))
            ds->GotoBookmark(here);
        m_selected = kept;
        m_markedRows = rows;
    } catch (const std::exception& e) {
        qCWarning(lcWidgets) << "cannot find the selected rows:" << e.what();
    }
    m_syncing = false;
    m_model->markersChanged();
}

bool TDBGrid::beginCellEdit(const QModelIndex& index)
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active())
        return false;
    try {
        const bool browsing = ds->State() == dsBrowse;
        const QVariant shown = ds->rowValue(index.row(), index.column());
        m_model->beginEdit(index.row());
        m_cellEdit = browsing && ds->State() == dsEdit;
        // The key that opens the editor replaces the cell's text at once, unseen: when
        // another session changed the value since the grid showed it, that key would
        // overwrite a change the person never saw. The edit is refused as an overtaken one
        // is, and the cell shows the value as stored now.
        if (m_trigger == AnyKeyPressed && ds->State() == dsEdit
            && ds->Fields(index.column())->Value() != shown) {
            m_cellEdit = false;
            ds->Cancel();
            db::raiseEngineError(
                db::ErrRecordChanged, QStringLiteral("Record has been changed by another user"));
        }
    } catch (const std::exception&) {
        refuse(std::current_exception());
        return false;
    }
    return true;
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // An editor closed without storing its value (Esc) leaves the record as it was.
    if (std::exchange(m_cellEdit, false)) {
        TDataSet* ds = dataSet();
        if (ds && ds->Active() && ds->State() == dsEdit) {
            try {
                ds->Cancel();
            } catch (const std::exception& e) {
                qCWarning(lcWidgets) << "cannot cancel the cell's edit:" << e.what();
            }
        }
    }
    QTableView::closeEditor(editor, hint);
}

void TDBGrid::refuse(std::exception_ptr error)
{
    if (m_collectRefusal) {
        m_refusal = error;
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, error] { report(error); }, Qt::QueuedConnection);
}

void TDBGrid::report(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (OnError)
            OnError(e);
        else
            qCWarning(lcWidgets) << "the cell's edit was refused:" << e.what();
    }
}

// Records may have moved after a post: the grid follows the current record and the ticked
// rows once the editor whose commit posted has closed.
void TDBGrid::rowsRefreshed()
{
    const auto follow = [this] {
        refreshMarkers();
        syncToDataSet();
    };
    if (state() == EditingState)
        QMetaObject::invokeMethod(this, follow, Qt::QueuedConnection);
    else
        follow();
}

void TDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitDateTimeColumns();
}

void TDBGrid::fitDateTimeColumns()
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->Active())
        return;
    // A wide date and time of day in the current locale's notation, with milliseconds (they
    // show when a value has any), measured as the item view lays out a cell's text.
    const QDateTime sample(QDate(2000, 12, 28), QTime(23, 58, 58, 888));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    for (int column = 0; column < m_model->columnCount() && column < ds->FieldCount(); ++column) {
        const db::TFieldType type = ds->Fields(column)->DataType();
        if (type != db::ftDate && type != db::ftTime && type != db::ftDateTime)
            continue;
        option.text = TField::textOf(sample, type);
        const int text = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
        // The grid line and the focus frame take their share of the cell.
        const int width = qMax(text, fontMetrics().horizontalAdvance(option.text)) + 8;
        if (columnWidth(column) < width)
            setColumnWidth(column, width);
    }
}
