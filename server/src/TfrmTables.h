#pragma once
// The Data Manager: the server's modal window in which the person at the server browses
// and edits the office tables (Audit, Employees) in a grid or on form pages, opens and
// executes SQL files, finds and replaces, copies, cuts and pastes records through the
// clipboard, deletes records, exports CSV, imports text, re-indexes a table, backs up and
// restores. It works on the office database module's datasets, which outlive the window.
//
// The handlers keep the names of the window's events and menu commands; the commands are
// spread over TfrmTables.cpp (window, binding, sorting, help), TfrmTablesCommands.cpp
// (ending the edit in progress before a command, re-reading the tables), TfrmTablesSql.cpp,
// TfrmTablesSearch.cpp, TfrmTablesClipboard.cpp and TfrmTablesMaintenance.cpp.
#include "data/TDataSet.h"
#include "widgets/TFileDialog.h"

#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QWidget;
class TConfig;
class TDatabase;
class TDBComboBox;
class TDBDateTimePicker;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBNavigator;
class TDM;
class TFindDialog;
class TLanguage;
class TRadioGroup;
class TTable;

class TfrmTables : public QDialog {
    Q_OBJECT
public:
    // On the office database module dm and the settings config.
    TfrmTables(TDM& dm, TConfig& config, QWidget* parent = nullptr);
    ~TfrmTables() override;

    // The table behind the current page and choice, or nullptr.
    TTable* GetCurrentTable() const;
    // The active page's index, -1 when no page is active.
    int ActivePageIndex() const;
    // Sets the active page from code (the page-change handling does not run).
    void setActivePage(int index);
    // Sets the table choice from code; the table-choice handling runs when it changes.
    void setTableChoice(int index);

    // Window events.
    void FormCreate();
    void FormActivate();
    void FormShow();
    void FormClose();
    void rgTableListClick();
    void PageControl1Change();
    void DBGrid1TitleClick(int column);
    // Menu commands: this window.
    void InsertRecord1Click();
    void Close1Click();
    void DataViews1Click();
    void DBEngineManual1Click();
    // SQL files.
    void ViewSQL1Click();
    void OpenSQLFile();
    void ExecuteSQLFile1Click();
    void NewSQLFile1Click();
    void EditSQLFile1Click();
    // Find, replace, delete.
    void Find1Click();
    void FindDialog1Find();
    void Replace1Click();
    void ReplaceDialog1Find();
    void ReplaceDialog1Replace();
    void DeleteRecord1Click();
    void DeleteAllRecords1Click();
    // Clipboard and CSV export.
    void CopyRecord(bool Cut);
    void Copy1Click() { CopyRecord(false); }
    void Cut1Click() { CopyRecord(true); }
    void Paste1Click();
    void ExporttoCSV1Click();
    // Re-index, backup, restore, import.
    void Repair1Click();
    void Backup1Click();
    void Restoredata1Click();
    void ImportCSVFile1Click();

    // The Data Manager's backup and restore (archives described in DataArchive.h), showing
    // what they report. Silent suppresses only the two result messages ("Error: ..." and
    // "Data backed up to ..."). The restore asks first, then disconnects officeDatabase
    // (only that one); nothing happens when ArchiveFile does not exist.
    static void BackupData(bool Silent, const TConfig& config);
    static void RestoreData(const QString& ArchiveFile, const TConfig& config, TDatabase& officeDatabase);

    // Open and save dialogs (tests give them a chooser in place of the dialog).
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;

    // A search has already run, so the next one first steps one record.
    bool FindAgain = false;
    // Where the running search began.
    TBookmark SearchBookmark;

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    // Esc cancels the edit or insert in progress; it never closes the window.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows a failed command's error in a box owned by the window where the command was
    // given, then hands it on to the application's handler (the request log). Call it
    // inside the handler of the exception.
    void reportFailure(const std::exception& error, QWidget* owner);
    void createControls();
    QWidget* createDetailPage();
    QWidget* createAuditPage();
    QWidget* createEmployeesPage();
    void createActions();
    void createMenus();
    TDataSet* navigatorDataSet() const;
    TDataSet* gridDataSet() const;
    // Drops the text of an open cell editor and cancels the navigator's dataset's edit (an
    // insert stays): switching the table or the page ends an edit so.
    void cancelNavigatorEdit();
    // How a command ends the edit in progress before it acts.
    enum class EditEnd { Keep, Post, Drop };
    // Runs a command as the person gave it: the edit in progress ended as its EditEnd says
    // (a refused post shown, and then the command does not act).
    void runCommand(EditEnd ends, const std::function<void()>& command);
    // Stores the open cell editor's text and posts the shown datasets' edit or insert (a new
    // record without any value is dropped); a refusal is shown as for any edit and false
    // returned.
    bool postEdit();
    // Reads a table again as it is stored now (other sessions' rows included), keeping its
    // current record; only while it is browsing. Queries are left as they are.
    static void freshen(TDataSet* ds);
    // Shows what other sessions wrote, when nothing is under way in the window.
    void showOthersChanges();
    // Reads the tables the window shows again (those browsing; a failure goes to the log).
    void showStored();
    // Shows a refusal kept while a command went on (records another session changed).
    void reportRefused(const std::exception_ptr& refused);
    // Opens ds when it is closed; a table that cannot be opened is reported and stays closed.
    void openIfClosed(TDataSet& ds);
    // The searched field: the grid's selected field on the Detail page, else the field of
    // the focused editor; nullptr when there is none.
    TField* searchedField(TDataSet& dataSet) const;
    QString searchedFieldName() const;
    void runSearch(TDataSet& dataSet, TField* field, bool down, bool matchCase, const QString& findText);

    // Components; each has its name as objectName.
    TDBNavigator* DBNavigator1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* tabDetail = nullptr;
    QWidget* tabAudit = nullptr;
    QWidget* tabEmployees = nullptr;
    TRadioGroup* rgTableList = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TDBLookupComboBox* DBLookupComboBox21 = nullptr;
    TDBEdit* DBEdit38 = nullptr;
    TDBDateTimePicker* DBDateTimePicker6 = nullptr;
    TDBEdit* DBEdit4 = nullptr;
    TDBEdit* DBEdit21 = nullptr;
    TDBEdit* DBEdit19 = nullptr;
    TDBComboBox* DBComboBox2 = nullptr;
    TDBEdit* DBEdit7 = nullptr;
    TDBComboBox* DBComboBox1 = nullptr;
    TDBEdit* DBEdit31 = nullptr;
    TDBEdit* DBDateTimePicker1 = nullptr;
    TDBEdit* DBDateTimePicker2 = nullptr;
    TFindDialog* FindDialog1 = nullptr;
    TFindDialog* ReplaceDialog1 = nullptr;
    TLanguage* Language1 = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QMenu* Records1 = nullptr;
    QMenu* Records2 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* ExporttoCSV1 = nullptr;
    QAction* ImportCSVFile1 = nullptr;
    QAction* N3 = nullptr;
    QAction* NewSQLFile1 = nullptr;
    QAction* EditSQLFile1 = nullptr;
    QAction* ViewSQL1 = nullptr;
    QAction* ExecuteSQLFile1 = nullptr;
    QAction* N4 = nullptr;
    QAction* Repair1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* N6 = nullptr;
    QAction* InsertRecord1 = nullptr;
    QAction* DeleteRecord1 = nullptr;
    QAction* DeleteAllRecords1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Backup1 = nullptr;
    QAction* Restoredata1 = nullptr;
    QAction* DataViews1 = nullptr;
    QAction* DBEngineManual1 = nullptr;

    TDM& m_dm;
    TConfig& m_config;
    // The editor of a form page that last had the focus: the find and replace dialogs take
    // the focus while they are used, so the searched field is read from here.
    QPointer<QWidget> m_lastEditor;
    bool m_noPage = false;
    bool m_settingPage = false;
    bool m_closed = false;
    int m_running = 0; // commands under way (they may wait in a box)
};
