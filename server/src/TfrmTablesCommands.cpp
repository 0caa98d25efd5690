// How the Data Manager's commands meet the edit in progress and other sessions' writes:
// a command first ends the edit (posted, or dropped where it switches what is shown), works
// on the tables as they are stored when it starts, and leaves them shown as stored; the
// window reads its tables again when the person comes back to it.
#include "TDM.h"
#include "TfrmTables.h"
#include "crash/KestrovaApplication.h"
#include "data/TTable.h"
#include "widgets/TDBGrid.h"
#include "widgets/TDBNavigator.h"

#include <QScopeGuard>

void TfrmTables::runCommand(EditEnd ends, const std::function<void()>& command)
{
    ++m_running;
    const auto running = qScopeGuard([this] { --m_running; });
    if (ends == EditEnd::Post && !postEdit())
        return;
    if (ends == EditEnd::Drop)
        cancelNavigatorEdit();
    command();
    // What the command and other sessions meanwhile left in the tables shows.
    if (ends != EditEnd::Keep)
        showStored();
}

bool TfrmTables::postEdit()
{
    if (!DBGrid1->EndCellEdit(true))
        return false;
    TDataSet* shown[] = { navigatorDataSet(), ActivePageIndex() == 0 ? gridDataSet() : nullptr };
    for (TDataSet* ds : shown) {
        if (!ds || !ds->Active() || (ds->State() != dsEdit && ds->State() != dsInsert))
            continue;
        try {
            bool filled = ds->State() == dsEdit;
            for (int i = 0; !filled && i < ds->FieldCount(); ++i)
                filled = !ds->Fields(i)->IsNull();
            if (filled)
                ds->Post();
            else
                ds->Cancel();
        } catch (const std::exception& e) {
            reportFailure(e, this);
            return false;
        }
    }
    return true;
}

void TfrmTables::freshen(TDataSet* ds)
{
    auto* table = dynamic_cast<TTable*>(ds);
    if (table && table->Active() && table->State() == dsBrowse && !table->ControlsDisabled())
        table->Refresh();
}

// The person comes back to the window: the tables shown are read again, so that rows other
// sessions inserted or deleted meanwhile show. Nothing is re-read while a command or a
// navigator button is under way (they may wait in a box) or a cell is being edited.
void TfrmTables::showOthersChanges()
{
    if (m_running > 0 || DBNavigator1->Acting() || DBGrid1->CellEditOpen())
        return;
    showStored();
}

void TfrmTables::showStored()
{
    try {
        TDataSet* nav = navigatorDataSet();
        freshen(nav);
        if (gridDataSet() != nav)
            freshen(gridDataSet());
        if (ActivePageIndex() == 1)
            freshen(m_dm.tblEmployees()); // the employee look-up's list
    } catch (const std::exception&) {
        KestrovaApplication::handleCurrentException();
    }
}

void TfrmTables::reportRefused(const std::exception_ptr& refused)
{
    if (!refused)
        return;
    try {
        std::rethrow_exception(refused);
    } catch (const std::exception& e) {
        reportFailure(e, this);
    }
}
