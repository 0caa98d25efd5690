// Find, replace and delete in the Data Manager: a text search through one field, a replace
// of one record at a time or of all records at once, and deleting the selected or all
// records. Replace and Delete All Records make a silent backup first.
#include "Config.h"
#include "SqlWaitCursor.h"
#include "TDM.h"
#include "TRadioGroup.h"
#include "TfrmTables.h"
#include "VelmoraStrings.h"
#include "db/EngineErrors.h"
#include "errors/Exceptions.h"
#include "ui/MessageBox.h"
#include "widgets/TDBGrid.h"
#include "widgets/TFindDialog.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QVariant>

namespace {

// Controls suspended for a scope.
class ControlsDisabled {
public:
    explicit ControlsDisabled(TDataSet& ds)
        : m_ds(ds)
    {
        m_ds.DisableControls();
    }
    ~ControlsDisabled() { m_ds.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    TDataSet& m_ds;
};

// Deletes the current record; one another session changed since it was read is kept (the
// cursor moves past it) and the refusal is kept in refused for the end of the command.
void deleteOrKeep(TDataSet& ds, std::exception_ptr& refused)
{
    try {
        ds.Delete();
    } catch (const EDBISAMEngineError& e) {
        if (e.errorCode() != db::ErrRecordChanged)
            throw;
        refused = std::current_exception();
        ds.Next();
    }
}

void noMatches()
{
    ui::showMessage(Translate(QCoreApplication::translate("TfrmTables", "No matches found.")));
}

// An identifier quoted for SQL.
QString quoted(const QString& name)
{
    QString s = name;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

} // namespace

QString TfrmTables::searchedFieldName() const
{
    if (ActivePageIndex() == 0) {
        TField* f = DBGrid1->SelectedField();
        return f ? f->DisplayName() : QString();
    }
    // On the form pages the editor last focused on the page shown names its field.
    const QWidget* page = PageControl1->currentWidget();
    if (ActivePageIndex() < 0 || !m_lastEditor || !page->isAncestorOf(m_lastEditor))
        return QString();
    return m_lastEditor->property("DataField").toString();
}

TField* TfrmTables::searchedField(TDataSet& dataSet) const
{
    const QString name = searchedFieldName();
    TField* f = name.isEmpty() ? nullptr : dataSet.FindField(name);
    if (!f)
        ui::showMessage(
            Translate(QCoreApplication::translate("TfrmTables", "Click in the field to search first.")));
    return f;
}

void TfrmTables::Find1Click()
{
    FindAgain = false;
    if (TDataSet* ds = navigatorDataSet()) {
        freshen(ds);
        ds->First();
        FindDialog1->Execute();
    }
}

void TfrmTables::runSearch(TDataSet& ds, TField* field, bool down, bool matchCase, const QString& findText)
{
    ControlsDisabled suspended(ds);
    SearchBookmark = ds.GetBookmark();
    try {
        if (FindAgain)
            down ? ds.Next() : ds.Prior();
        const QString f = matchCase ? findText : findText.toUpper();
        bool found = false;
        while (!found && !(down && ds.Eof()) && !(!down && ds.Bof())) {
            const QString v = matchCase ? field->AsString() : field->AsString().toUpper();
            if (!f.isEmpty() && v.contains(f))
                found = true;
            else
                down ? ds.Next() : ds.Prior();
        }
        if (!found) {
            noMatches();
            if (ds.BookmarkValid(SearchBookmark))
                ds.GotoBookmark(SearchBookmark);
        }
    } catch (...) {
        ds.FreeBookmark(SearchBookmark);
        throw;
    }
    ds.FreeBookmark(SearchBookmark);
    FindAgain = true;
}

void TfrmTables::FindDialog1Find()
{
    TDataSet* ds = navigatorDataSet();
    if (!ds || !ds->Active())
        return;
    TField* field = searchedField(*ds);
    if (!field)
        return;
    // The search runs through the table as it is stored now.
    freshen(ds);
    const int options = FindDialog1->options();
    runSearch(*ds, field, options & TFindDialog::frDown, options & TFindDialog::frMatchCase,
        FindDialog1->FindText());
}

void TfrmTables::Replace1Click()
{
    FindAgain = false;
    TDataSet* ds = navigatorDataSet();
    if (!ds)
        return;
    BackupData(true, m_config);
    freshen(ds);
    ds->First();
    ReplaceDialog1->Execute();
}

void TfrmTables::ReplaceDialog1Find()
{
    TDataSet* ds = gridDataSet();
    TField* field = DBGrid1->SelectedField();
    if (!ds || !ds->Active() || !field)
        return;
    freshen(ds);
    runSearch(*ds, field, true, false, ReplaceDialog1->FindText());
}

void TfrmTables::ReplaceDialog1Replace()
{
    auto* table = dynamic_cast<TTable*>(navigatorDataSet());
    if (!table || !table->Active())
        return;
    const int options = ReplaceDialog1->options();
    const bool matchCase = options & TFindDialog::frMatchCase;
    const bool down = options & TFindDialog::frDown;
    const QString findText = ReplaceDialog1->FindText();
    const QString replaceText = ReplaceDialog1->ReplaceText();

    if (options & TFindDialog::frReplaceAll) {
        const QString name = searchedFieldName();
        if (name.isEmpty() || !table->FindField(name)) {
            ui::showMessage(
                Translate(QCoreApplication::translate("TfrmTables", "Click in the field to search first.")));
            return;
        }
        // One statement changes the field of every row holding the find text (in its
        // typed letter case). The texts go in as parameters, so quotes in them are data.
        TQuery& qry = *m_dm.qry1();
        qry.Close();
        const QString n = quoted(name);
        qry.setSQL(QStringLiteral("UPDATE ") + table->TableName() + QStringLiteral(" SET ") + n
            + QStringLiteral("=REPLACE(") + n + QStringLiteral(", ?, ?) WHERE INSTR(") + n
            + QStringLiteral(", ?) > 0"));
        qry.Params(0).setAsString(findText);
        qry.Params(1).setAsString(replaceText);
        qry.Params(2).setAsString(findText);
        qry.ExecSQL();
        FindAgain = qry.RowsAffected() > 0;
        if (!FindAgain)
            noMatches();
        table->Refresh();
        return;
    }

    TField* field = searchedField(*table);
    if (!field)
        return;
    freshen(table);
    ControlsDisabled suspended(*table);
    SearchBookmark = table->GetBookmark();
    FindAgain = false;
    try {
        const QString f = matchCase ? findText : findText.toUpper();
        bool replaced = false;
        while (!replaced && !(down && table->Eof()) && !(!down && table->Bof())) {
            const QString v = matchCase ? field->AsString() : field->AsString().toUpper();
            if (!f.isEmpty() && v.contains(f)) {
                FindAgain = true;
                try {
                    table->Edit();
                } catch (const std::exception& e) {
                    ui::messageDlg(exceptionMessage(e), ui::Icon::Error, ui::btOK);
                    table->FreeBookmark(SearchBookmark);
                    return;
                }
                field->setAsString(ReplaceFirstText(field->AsString(), findText, replaceText, 1));
                table->Post();
                replaced = true;
            } else {
                down ? table->Next() : table->Prior();
            }
        }
        if (replaced) {
            table->FlushBuffers();
        } else {
            noMatches();
            if (table->BookmarkValid(SearchBookmark))
                table->GotoBookmark(SearchBookmark);
        }
    } catch (...) {
        // A replacement the table refuses is not left pending: the next command or edit of
        // any record would post it, and be refused with it.
        if (table->State() == dsEdit)
            table->Cancel();
        table->FreeBookmark(SearchBookmark);
        throw;
    }
    table->FreeBookmark(SearchBookmark);
}

void TfrmTables::DeleteRecord1Click()
{
    if (ActivePageIndex() != 0) {
        ui::showMessage(Translate(QCoreApplication::translate(
            "TfrmTables", "This operation can only be performed in detail view.")));
        return;
    }
    TDataSet* ds = gridDataSet();
    if (!ds || DBGrid1->SelectedCount() == 0) {
        ui::showMessage(Translate(QCoreApplication::translate("TfrmTables",
            "No records are selected. Select records by checking to box "
            "to the left of the desired records.")));
        return;
    }
    if (ui::messageBox(Translate(QCoreApplication::translate("TfrmTables", "Delete selected records?")),
            Translate(QCoreApplication::translate("TfrmTables", "Confirmation")), ui::Icon::Question,
            ui::btYes | ui::btNo)
        != ui::mrYes)
        return;
    // Each record is deleted only while it is stored as the grid showed it: one another
    // session changed since is kept (still ticked, showing its new values) and the person
    // is told once, as for an overtaken edit.
    std::exception_ptr refused;
    {
        ControlsDisabled suspended(*ds);
        ds->First();
        while (!ds->Eof()) {
            if (DBGrid1->isSelected(ds->GetBookmark()))
                deleteOrKeep(*ds, refused);
            else
                ds->Next();
        }
        ds->First();
    }
    reportRefused(refused);
}

void TfrmTables::DeleteAllRecords1Click()
{
    // Only a table that the window shows and names is emptied.
    auto* table = dynamic_cast<TTable*>(navigatorDataSet());
    if (!table)
        return;
    const QString name = ActivePageIndex() == 0 ? rgTableList->Items().value(rgTableList->ItemIndex())
                                                : PageControl1->tabText(ActivePageIndex());
    if (ui::messageBox(Translate(QCoreApplication::translate("TfrmTables", "Delete all records in the"))
                + u' ' + name + u' ' + Translate(QCoreApplication::translate("TfrmTables", "table?")),
            Translate(QCoreApplication::translate("TfrmTables", "Confirmation")), ui::Icon::Question,
            ui::btYes | ui::btNo)
        != ui::mrYes)
        return;
    std::exception_ptr refused;
    {
        SqlWaitCursor wait;
        BackupData(true, m_config);
        if (!table->Active())
            table->Open();
        // Every record stored when the command starts, also those other sessions wrote
        // after the table was read.
        freshen(table);
        ControlsDisabled suspended(*table);
        table->First();
        while (!table->Eof())
            deleteOrKeep(*table, refused);
    }
    // What is left (a record changed meanwhile, rows written since) shows.
    freshen(table);
    reportRefused(refused);
}
