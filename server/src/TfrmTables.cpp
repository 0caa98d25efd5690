// The Data Manager window: layout, opening, activation and closing, binding the grid and
// the navigator to the chosen table or page, command states, sorting by a column title,
// Insert Record, Close and help.
#include "TfrmTables.h"

#include "Config.h"
#include "DataManagerPrompts.h"
#include "ShowOutcome.h"
#include "TDM.h"
#include "TLanguage.h"
#include "TRadioGroup.h"
#include "VelmoraDBISAM.h"
#include "VelmoraForm.h"
#include "crash/KestrovaApplication.h"
#include "errors/Exceptions.h"
#include "help/HelpSystem.h"
#include "ui/MessageBox.h"
#include "widgets/TDBComboBox.h"
#include "widgets/TDBDateTimePicker.h"
#include "widgets/TDBEdit.h"
#include "widgets/TDBGrid.h"
#include "widgets/TDBLookupComboBox.h"
#include "widgets/TDBNavigator.h"
#include "widgets/TFieldDataLink.h"
#include "widgets/TFindDialog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The pictures of the menu items, by the index that items sharing a picture share.
QIcon menuIcon(const QStyle* style, int index)
{
    // The index passed to action() picks an entry here. It must lie between 0 and 18, because the
    // array is read without a range check. Some pictures repeat (0 and 7, 6 and 15) for items that
    // share them.
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileIcon, // 0 new SQL file
        QStyle::SP_FileDialogContentsView, // 1 edit SQL file
        QStyle::SP_DialogOpenButton, // 2 open SQL file
        QStyle::SP_MediaPlay, // 3 execute SQL file
        QStyle::SP_DialogCloseButton, // 4 close
        QStyle::SP_FileDialogDetailedView, // 5 find
        QStyle::SP_BrowserReload, // 6 replace
        QStyle::SP_FileIcon, // 7
        QStyle::SP_TrashIcon, // 8 delete
        QStyle::SP_DialogHelpButton, // 9 help
        QStyle::SP_ArrowDown, // 10 paste
        QStyle::SP_DialogDiscardButton, // 11 cut
        QStyle::SP_FileDialogListView, // 12 copy
        QStyle::SP_ArrowRight, // 13 import
        QStyle::SP_ArrowLeft, // 14 export
        QStyle::SP_BrowserReload, // 15 re-index
        QStyle::SP_DriveHDIcon, // 16 backup
        QStyle::SP_DialogResetButton, // 17 restore
        QStyle::SP_FileDialogNewFolder, // 18 insert record
    };
    return style->standardIcon(pictures[index]);
}

// Creates a data-aware edit bound to one field of the given source, named as the form's component.
// The field is set before the source.
TDBEdit* makeEdit(QWidget* parent, const char* name, TDataSource* source, const QString& field)
{
    auto* edit = new TDBEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDataField(field);
    edit->setDataSource(source);
    return edit;
}

// The items are the numbers 0 to last as text. For example, last 7 gives the eight items "0" to
// "7", and last 1 gives "0" and "1".
TDBComboBox* makeCombo(QWidget* parent, const char* name, TDataSource* source, const QString& field, int last)
{
    auto* combo = new TDBComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i <= last; ++i)
        combo->addItem(QString::number(i));
    combo->setDataField(field);
    combo->setDataSource(source);
    return combo;
}

} // namespace

TfrmTables::TfrmTables(TDM& dm, TConfig& config, QWidget* parent)
    : QDialog(parent)
    , OpenDialog1(TFileDialog::Open, this)
    , SaveDialog1(TFileDialog::Save, this)
    , m_dm(dm)
    , m_config(config)
{
    setObjectName(QStringLiteral("frmTables"));
    // Deleting an employee here asks about their Audit rows and shows what the module tells.
    InstallDataManagerPrompts(m_dm);
    setWindowTitle(Translate(QCoreApplication::translate("TfrmTables", "Data Manager")));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    // 1100 is the same help context that DataViews1Click shows.
    setProperty("HelpContext", 1100);
    resize(583, 370);
    // The dialog is centred at its starting size of 583 by 370 on the primary screen's free area.
    // Without a primary screen it stays where Qt places it. FormActivate later restores the saved
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    OpenDialog1.FileMustExist = true;
    OpenDialog1.DefaultExt = QStringLiteral("*.SQL");
    OpenDialog1.Filter = QStringLiteral("SQL Files|*.SQL|Text Files|*.TXT|All Files|*.*");
    SaveDialog1.OverwritePrompt = true;
    Language1 = new TLanguage(this);
    Language1->setObjectName(QStringLiteral("Language1"));

    // The order matters. The actions must exist before createMenus adds them, and createControls
    // installs MainMenu1 as the layout's menu bar.
    createActions();
    createMenus();
    createControls();
    // The loop walks up from the newly focused widget toward the dialog. It remembers the first
    // widget with a DataField property as m_lastEditor. isAncestorOf keeps widgets of other
    // windows out. A focus change that finds no such widget leaves m_lastEditor unchanged.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w && w != this; w = w->parentWidget())
            if (w->property("DataField").isValid() && isAncestorOf(w)) {
                m_lastEditor = w;
                return;
            }
    });
    // FormCreate runs last because it picks the table and the page, which bind the grid and the
    // navigator created above.
    FormCreate();
}

TfrmTables::~TfrmTables() = default;

void TfrmTables::createControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);

    DBNavigator1 = new TDBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setFixedHeight(20);
    DBNavigator1->setVisibleButtons({ TDBNavigator::nbFirst, TDBNavigator::nbPrior, TDBNavigator::nbNext,
        TDBNavigator::nbLast, TDBNavigator::nbInsert, TDBNavigator::nbDelete, TDBNavigator::nbPost,
        TDBNavigator::nbCancel, TDBNavigator::nbRefresh });
    layout->addWidget(DBNavigator1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(createDetailPage(), Translate(QCoreApplication::translate("TfrmTables", "Detail")));
    PageControl1->addTab(createAuditPage(), Translate(QCoreApplication::translate("TfrmTables", "Audit")));
    PageControl1->addTab(
        createEmployeesPage(), Translate(QCoreApplication::translate("TfrmTables", "Employees")));
    layout->addWidget(PageControl1, 1);
    // setActivePage sets m_settingPage, so a page switch made in code is ignored here; its caller
    // must call PageControl1Change itself, as FormCreate does. A switch by the person first clears
    // m_noPage, so ActivePageIndex reports the new page.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_settingPage)
            return;
        m_noPage = false;
        PageControl1Change();
    });
    // A click on the tab of the hidden page (no page active) shows that page.
    connect(PageControl1, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (m_noPage && index == PageControl1->currentIndex()) {
            m_noPage = false;
            PageControl1->widget(index)->show();
            PageControl1Change();
        }
    });

    FindDialog1 = new TFindDialog(false, this);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    FindDialog1->setOptions(TFindDialog::frDown | TFindDialog::frHideWholeWord);
    DBNavigator1->OnError = [this](const std::exception& e) { reportFailure(e, this); };
    DBGrid1->OnError = [this](const std::exception& e) { reportFailure(e, this); };
    // A navigator button first ends an open cell editor: Cancel drops its text, the others
    // store it (a refusal is shown and the button does nothing more).
    DBNavigator1->BeforeAction = [this](TDBNavigator::Button b) {
        if (b == TDBNavigator::nbCancel)
            return DBGrid1->EndCellEdit(false);
        return DBGrid1->EndCellEdit(true);
    };
    // A click on the table choice ends the cell edit by its own rule (dropped), so the
    // editor does not store its text when the focus goes there.
    DBGrid1->EditorKeptOnFocus
        = [this](const QWidget* w) { return w && (w == rgTableList || rgTableList->isAncestorOf(w)); };
    // Typing on a form page that cannot begin the record's edit (another session changed the
    // field shown) is shown as a refused post is.
    for (TFieldDataLink* link : findChildren<TFieldDataLink*>())
        link->OnError = [this](const std::exception& e) { reportFailure(e, this); };
    // The dialogs' commands show their failures (a refused Post) in the dialog used.
    const auto inDialog = [this](TFindDialog* dialog, void (TfrmTables::*command)()) {
        return [this, dialog, command] {
            runCommand(EditEnd::Post, [this, dialog, command] {
                try {
                    (this->*command)();
                } catch (const std::exception& e) {
                    reportFailure(e, dialog);
                }
            });
        };
    };
    FindDialog1->OnFind = inDialog(FindDialog1, &TfrmTables::FindDialog1Find);
    ReplaceDialog1 = new TFindDialog(true, this);
    ReplaceDialog1->setObjectName(QStringLiteral("ReplaceDialog1"));
    ReplaceDialog1->setOptions(TFindDialog::frDown | TFindDialog::frHideMatchCase
        | TFindDialog::frHideWholeWord | TFindDialog::frHideUpDown);
    ReplaceDialog1->OnFind = inDialog(ReplaceDialog1, &TfrmTables::ReplaceDialog1Find);
    ReplaceDialog1->OnReplace = inDialog(ReplaceDialog1, &TfrmTables::ReplaceDialog1Replace);
}

QWidget* TfrmTables::createDetailPage()
{
    tabDetail = new QWidget(this);
    tabDetail->setObjectName(QStringLiteral("tabDetail"));
    auto* row = new QHBoxLayout(tabDetail);
    row->setContentsMargins(0, 0, 0, 0);
    // The item order gives the indices 0 Audit, 1 Employees and 2 SQL File. GetCurrentTable,
    // rgTableListClick, PageControl1Change and FormCreate all test these numbers.
    rgTableList = new TRadioGroup(
        Translate(QCoreApplication::translate("TfrmTables", "Select Data to View")), tabDetail);
    rgTableList->setObjectName(QStringLiteral("rgTableList"));
    rgTableList->setFixedWidth(145);
    rgTableList->setItems({ Translate(QCoreApplication::translate("TfrmTables", "Audit")),
        Translate(QCoreApplication::translate("TfrmTables", "Employees")),
        Translate(QCoreApplication::translate("TfrmTables", "SQL File")) });
    rgTableList->OnClick = [this] { rgTableListClick(); };
    row->addWidget(rgTableList, 0, Qt::AlignTop);

    DBGrid1 = new TDBGrid(tabDetail);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->horizontalHeader()->setFixedHeight(24);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setMinimumWidth(11);
    DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(DBGrid1, &TDBGrid::titleClick, this, &TfrmTables::DBGrid1TitleClick);
    row->addWidget(DBGrid1, 1);
    return tabDetail;
}

QWidget* TfrmTables::createAuditPage()
{
    tabAudit = new QWidget(this);
    tabAudit->setObjectName(QStringLiteral("tabAudit"));
    auto* form = new QFormLayout(tabAudit);
    TDataSource* ds = m_dm.dsAudit();
    DBLookupComboBox21 = new TDBLookupComboBox(tabAudit);
    DBLookupComboBox21->setObjectName(QStringLiteral("DBLookupComboBox21"));
    DBLookupComboBox21->setDataField(QStringLiteral("EmployeeID"));
    DBLookupComboBox21->setKeyField(QStringLiteral("EmployeeID"));
    // The lookup stores EmployeeID in the Audit record and lists EmployeeID and Name from
    // dsEmployees. PageControl1Change opens and refreshes tblEmployees on the Audit page so that
    // this list is current.
    DBLookupComboBox21->setListField(QStringLiteral("EmployeeID;Name"));
    DBLookupComboBox21->setListSource(m_dm.dsEmployees());
    DBLookupComboBox21->setDataSource(ds);
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Employee ID:")), DBLookupComboBox21);
    DBEdit38 = makeEdit(tabAudit, "DBEdit38", ds, QStringLiteral("IPAddress"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "IP Address:")), DBEdit38);
    DBDateTimePicker6 = new TDBDateTimePicker(tabAudit);
    DBDateTimePicker6->setObjectName(QStringLiteral("DBDateTimePicker6"));
    DBDateTimePicker6->setDateOnly(true);
    DBDateTimePicker6->setDataField(QStringLiteral("TimeStamp"));
    DBDateTimePicker6->setDataSource(ds);
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Timestamp:")), DBDateTimePicker6);
    DBEdit4 = makeEdit(tabAudit, "DBEdit4", ds, QStringLiteral("Note"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Note:")), DBEdit4);
    return tabAudit;
}

QWidget* TfrmTables::createEmployeesPage()
{
    tabEmployees = new QWidget(this);
    tabEmployees->setObjectName(QStringLiteral("tabEmployees"));
    auto* form = new QFormLayout(tabEmployees);
    TDataSource* ds = m_dm.dsEmployees();
    DBEdit21 = makeEdit(tabEmployees, "DBEdit21", ds, QStringLiteral("EmployeeID"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Employee ID:")), DBEdit21);
    DBEdit19 = makeEdit(tabEmployees, "DBEdit19", ds, QStringLiteral("Name"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Name:")), DBEdit19);
    DBComboBox2 = makeCombo(tabEmployees, "DBComboBox2", ds, QStringLiteral("Type"), 7);
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Type:")), DBComboBox2);
    DBEdit7 = makeEdit(tabEmployees, "DBEdit7", ds, QStringLiteral("Password"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Password:")), DBEdit7);
    DBComboBox1 = makeCombo(tabEmployees, "DBComboBox1", ds, QStringLiteral("Level"), 1);
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Level:")), DBComboBox1);
    DBEdit31 = makeEdit(tabEmployees, "DBEdit31", ds, QStringLiteral("IPAddress"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "IP Address:")), DBEdit31);
    // Both "DateTimePicker" members on this page are made with makeEdit, so they are plain TDBEdit
    // controls bound to LastIn and LastOut.
    DBDateTimePicker1 = makeEdit(tabEmployees, "DBDateTimePicker1", ds, QStringLiteral("LastIn"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Last In:")), DBDateTimePicker1);
    DBDateTimePicker2 = makeEdit(tabEmployees, "DBDateTimePicker2", ds, QStringLiteral("LastOut"));
    form->addRow(Translate(QCoreApplication::translate("TfrmTables", "Last Out:")), DBDateTimePicker2);
    return tabEmployees;
}

void TfrmTables::createActions()
{
    // Commands that act on the data end the edit in progress by posting it; Open SQL File
    // changes what the grid shows, which drops it; the others leave it.
    const auto endsOf = [](const char* name) {
        // Actions are matched by object name. Renaming an action therefore changes how it ends an
        // edit in progress: every name in neither list posts the edit.
        static const char* const keeping[]
            = { "NewSQLFile1", "EditSQLFile1", "Close1", "DataViews1", "DBEngineManual1" };
        if (qstrcmp(name, "ViewSQL1") == 0)
            return EditEnd::Drop;
        for (const char* k : keeping)
            if (qstrcmp(name, k) == 0)
                return EditEnd::Keep;
        return EditEnd::Post;
    };
    // Creates each action, names it, gives it its icon and optional shortcut, and routes the
    // trigger through runCommand with the edit ending chosen from the name. For example, "Find1"
    // ends by Post, "ViewSQL1" by Drop and "Close1" by Keep.
    const auto action = [this, endsOf](QAction*& member, const char* name, const char* caption, int icon,
                            void (TfrmTables::*command)(), const QKeySequence& shortcut = QKeySequence()) {
        member = new QAction(Translate(QCoreApplication::translate("TfrmTables", caption)), this);
        member->setObjectName(QString::fromLatin1(name));
        member->setIcon(menuIcon(style(), icon));
        member->setShortcut(shortcut);
        const EditEnd ends = endsOf(name);
        connect(member, &QAction::triggered, this,
            [this, ends, command] { runCommand(ends, [this, command] { (this->*command)(); }); });
    };
    action(ExporttoCSV1, "ExporttoCSV1", QT_TRANSLATE_NOOP("TfrmTables", "&Export to CSV"), 14,
        &TfrmTables::ExporttoCSV1Click);
    action(ImportCSVFile1, "ImportCSVFile1", QT_TRANSLATE_NOOP("TfrmTables", "I&mport CSV File"), 13,
        &TfrmTables::ImportCSVFile1Click);
    action(NewSQLFile1, "NewSQLFile1", QT_TRANSLATE_NOOP("TfrmTables", "&New SQL File"), 0,
        &TfrmTables::NewSQLFile1Click);
    action(EditSQLFile1, "EditSQLFile1", QT_TRANSLATE_NOOP("TfrmTables", "E&dit SQL File"), 1,
        &TfrmTables::EditSQLFile1Click);
    action(ViewSQL1, "ViewSQL1", QT_TRANSLATE_NOOP("TfrmTables", "&Open SQL File"), 2,
        &TfrmTables::ViewSQL1Click);
    action(ExecuteSQLFile1, "ExecuteSQLFile1", QT_TRANSLATE_NOOP("TfrmTables", "E&xecute SQL File"), 3,
        &TfrmTables::ExecuteSQLFile1Click);
    action(Repair1, "Repair1", QT_TRANSLATE_NOOP("TfrmTables", "&Re-index Table"), 15,
        &TfrmTables::Repair1Click);
    action(Close1, "Close1", QT_TRANSLATE_NOOP("TfrmTables", "&Close"), 4, &TfrmTables::Close1Click,
        QKeySequence(Qt::ALT | Qt::Key_X));
    action(Find1, "Find1", QT_TRANSLATE_NOOP("TfrmTables", "&Find"), 5, &TfrmTables::Find1Click,
        QKeySequence(Qt::CTRL | Qt::Key_F));
    action(Replace1, "Replace1", QT_TRANSLATE_NOOP("TfrmTables", "&Replace"), 6, &TfrmTables::Replace1Click,
        QKeySequence(Qt::CTRL | Qt::Key_R));
    action(Copy1, "Copy1", QT_TRANSLATE_NOOP("TfrmTables", "&Copy"), 12, &TfrmTables::Copy1Click);
    action(Paste1, "Paste1", QT_TRANSLATE_NOOP("TfrmTables", "&Paste"), 10, &TfrmTables::Paste1Click);
    action(Cut1, "Cut1", QT_TRANSLATE_NOOP("TfrmTables", "C&ut"), 11, &TfrmTables::Cut1Click);
    action(InsertRecord1, "InsertRecord1", QT_TRANSLATE_NOOP("TfrmTables", "&Insert Record"), 18,
        &TfrmTables::InsertRecord1Click);
    action(DeleteRecord1, "DeleteRecord1", QT_TRANSLATE_NOOP("TfrmTables", "&Delete Selected Records"), 8,
        &TfrmTables::DeleteRecord1Click, QKeySequence(Qt::CTRL | Qt::Key_D));
    action(DeleteAllRecords1, "DeleteAllRecords1", QT_TRANSLATE_NOOP("TfrmTables", "Delete &All Records"), 8,
        &TfrmTables::DeleteAllRecords1Click);
    action(
        Backup1, "Backup1", QT_TRANSLATE_NOOP("TfrmTables", "&Backup Data"), 16, &TfrmTables::Backup1Click);
    action(Restoredata1, "Restoredata1", QT_TRANSLATE_NOOP("TfrmTables", "&Restore data"), 17,
        &TfrmTables::Restoredata1Click);
    action(DataViews1, "DataViews1", QT_TRANSLATE_NOOP("TfrmTables", "&Data Manager"), 9,
        &TfrmTables::DataViews1Click);
    action(DBEngineManual1, "DBEngineManual1", QT_TRANSLATE_NOOP("TfrmTables", "DB &Engine Manual"), 9,
        &TfrmTables::DBEngineManual1Click);
}

void TfrmTables::createMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    const auto menu = [this](QMenu*& member, const char* name, const char* title) {
        member = MainMenu1->addMenu(Translate(QCoreApplication::translate("TfrmTables", title)));
        member->setObjectName(QString::fromLatin1(name));
    };
    // Each separator's action is stored in its member (N1 to N6) and named like a component.
    const auto separator = [](QMenu* m, QAction*& member, const char* name) {
        member = m->addSeparator();
        member->setObjectName(QString::fromLatin1(name));
    };
    menu(File1, "File1", QT_TRANSLATE_NOOP("TfrmTables", "&File"));
    File1->addAction(ExporttoCSV1);
    File1->addAction(ImportCSVFile1);
    separator(File1, N3, "N3");
    File1->addAction(NewSQLFile1);
    File1->addAction(EditSQLFile1);
    File1->addAction(ViewSQL1);
    File1->addAction(ExecuteSQLFile1);
    separator(File1, N4, "N4");
    File1->addAction(Repair1);
    separator(File1, N1, "N1");
    File1->addAction(Close1);
    menu(Records1, "Records1", QT_TRANSLATE_NOOP("TfrmTables", "&Search"));
    Records1->addAction(Find1);
    Records1->addAction(Replace1);
    menu(Records2, "Records2", QT_TRANSLATE_NOOP("TfrmTables", "&Records"));
    Records2->addAction(Copy1);
    Records2->addAction(Paste1);
    Records2->addAction(Cut1);
    separator(Records2, N6, "N6");
    Records2->addAction(InsertRecord1);
    Records2->addAction(DeleteRecord1);
    Records2->addAction(DeleteAllRecords1);
    separator(Records2, N2, "N2");
    Records2->addAction(Backup1);
    Records2->addAction(Restoredata1);
    menu(Help1, "Help1", QT_TRANSLATE_NOOP("TfrmTables", "&Help"));
    Help1->addAction(DataViews1);
    Help1->addAction(DBEngineManual1);
}

// On the Detail page, choice 0 gives Audit and 1 gives Employees. Choice 2 (SQL File) or no choice
// gives null. Page 1 always gives Audit and page 2 Employees. When no page is shown (-1), the
// result is null.
TTable* TfrmTables::GetCurrentTable() const
{
    switch (ActivePageIndex()) {
    case 0:
        switch (rgTableList->ItemIndex()) {
        case 0:
            return m_dm.tblAudit();
        case 1:
            return m_dm.tblEmployees();
        default:
            return nullptr;
        }
    case 1:
        return m_dm.tblAudit();
    case 2:
        return m_dm.tblEmployees();
    default:
        return nullptr;
    }
}

// While no page is shown this returns -1, even though the tab widget still has a current index.
int TfrmTables::ActivePageIndex() const
{
    return m_noPage ? -1 : PageControl1->currentIndex();
}

// Any index outside 0 to count-1 hides the current page and sets m_noPage. For example, FormClose
// stores -1 as the quint16 65535, which reads back here as 65535 and gives no page. m_settingPage
// keeps the currentChanged handler from running during the switch.
void TfrmTables::setActivePage(int index)
{
    m_settingPage = true;
    if (index >= 0 && index < PageControl1->count()) {
        PageControl1->setCurrentIndex(index);
        if (m_noPage)
            PageControl1->currentWidget()->show();
        m_noPage = false;
    } else {
        // No page: the tabs stay, none of the pages is shown.
        m_noPage = true;
        PageControl1->currentWidget()->hide();
    }
    m_settingPage = false;
}

// Choosing the item already chosen returns at once, without rgTableListClick, so nothing is
// rebound. On the Detail page FormCreate's later PageControl1Change does the binding.
void TfrmTables::setTableChoice(int index)
{
    if (index == rgTableList->ItemIndex())
        return;
    rgTableList->setItemIndex(index);
    rgTableListClick();
}

// The navigator's dataset when the window shows it: on the Detail page the navigator can
// still be bound to a table while the grid shows an SQL file or nothing, and commands must
// not act on a table the person does not see.
TDataSet* TfrmTables::navigatorDataSet() const
{
    TDataSet* ds = DBNavigator1->dataSet();
    const int page = ActivePageIndex();
    // Page 0 counts only when the navigator shares the grid's source. After the grid shows an SQL
    // file or nothing, a table still bound to the navigator gives null here.
    if (page < 0 || (page == 0 && DBNavigator1->DataSource() != DBGrid1->DataSource()))
        return nullptr;
    return ds;
}

TDataSet* TfrmTables::gridDataSet() const
{
    return DBGrid1->dataSet();
}

// The cell editor's text is dropped, and only an edit is cancelled. A record being inserted
// (dsInsert) is kept, in line with rgTableListClick.
void TfrmTables::cancelNavigatorEdit()
{
    DBGrid1->EndCellEdit(false);
    TDataSet* ds = DBNavigator1->dataSet();
    if (ds && ds->State() == dsEdit)
        ds->Cancel();
}

void TfrmTables::FormCreate()
{
    OpenDialog1.InitialDir = m_config.ServerSettingsFolder;
    SaveDialog1.InitialDir = m_config.ServerSettingsFolder;
    const int last = int(m_config.LastTable);
    const int count = int(rgTableList->Items().size());
    // A stored "SQL File" opens on "Audit"; values beyond the list choose its last item.
    setTableChoice(last == 2 ? 0 : qMin(last, count - 1));
    setActivePage(int(m_config.LastTableTab));
    // Called explicitly because setActivePage suppresses the currentChanged handler.
    PageControl1Change();
}

void TfrmTables::FormActivate()
{
    RestoreFormPosition(this, m_config.IniFileName);
}

void TfrmTables::FormShow()
{
    raise();
    activateWindow();
}

// Every activation of the window, not only the first, restores the saved position and runs
// showOthersChanges before the base class handles the event.
bool TfrmTables::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        FormActivate();
        showOthersChanges();
    }
    return QDialog::event(e);
}

void TfrmTables::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

// m_closed makes FormClose run only once, even when done is reached again (for example accept
// followed by reject).
void TfrmTables::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}

void TfrmTables::keyPressEvent(QKeyEvent* e)
{
    // Escape is consumed here, so it never reaches QDialog, which would reject and close the
    // window. Instead it cancels an edit or an insert in the navigator's dataset.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        TDataSet* ds = DBNavigator1->dataSet();
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Cancel();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Shows the error in a box owned by the given window, then hands the still-current exception to
// the application's handler. It must be called from inside a catch block.
void TfrmTables::reportFailure(const std::exception& error, QWidget* owner)
{
    ui::messageBox(exceptionMessage(error), Translate(QCoreApplication::translate("TfrmTables", "Error")),
        ui::Icon::Error, ui::btOK, owner);
    KestrovaApplication::handleCurrentException();
}

void TfrmTables::FormClose()
{
    // The order matters. The cell editor and the navigator's edit are dropped before the grid is
    // unbound. Only then are the choices saved: no page is stored as quint16(-1). A std::exception
    // on the way is shown, and closing still goes on.
    try {
        DBGrid1->EndCellEdit(false);
        if (TDataSet* ds = DBNavigator1->dataSet())
            ds->Cancel();
        DBGrid1->setDataSource(nullptr);
        m_config.LastTable = quint16(rgTableList->ItemIndex());
        m_config.LastTableTab = quint16(ActivePageIndex());
        ShowOutcome(m_config.WriteLocalFile());
        // Both tables get an empty index-field list, whichever of them a column click sorted.
        for (TTable* table : { m_dm.tblAudit(), m_dm.tblEmployees() })
            table->setIndexFieldNames(QString());
        SaveFormPosition(this, m_config.IniFileName);
    } catch (const std::exception& e) {
        ui::showMessage(exceptionMessage(e));
    }
}

void TfrmTables::rgTableListClick()
{
    const int choice = rgTableList->ItemIndex();
    const bool table = choice != 2;
    // Actions that change a table's rows are disabled while SQL File (choice 2) is chosen, and
    // enabled again for either table.
    for (QAction* a : { Repair1, Replace1, Paste1, Cut1, InsertRecord1, DeleteRecord1, DeleteAllRecords1 })
        a->setEnabled(table);
    cancelNavigatorEdit();
    // The grid is unbound first. A choice outside 0 to 2 leaves it with no source, and choice 2
    // lets OpenSQLFile set what it shows.
    DBGrid1->setDataSource(nullptr);
    if (choice == 0)
        DBGrid1->setDataSource(m_dm.dsAudit());
    else if (choice == 1)
        DBGrid1->setDataSource(m_dm.dsEmployees());
    else if (choice == 2)
        OpenSQLFile();
    if (TDataSet* ds = gridDataSet()) {
        openIfClosed(*ds);
        // The table shows as it is stored now. A record being inserted stays (moving would
        // post it half-typed).
        if (ds->Active() && ds->State() != dsInsert) {
            freshen(ds);
            ds->First();
        }
    }
    // The navigator follows the grid's source. That equality is what navigatorDataSet checks on
    // the Detail page.
    DBNavigator1->setDataSource(DBGrid1->DataSource());
}

void TfrmTables::PageControl1Change()
{
    const int page = ActivePageIndex();
    const int choice = rgTableList->ItemIndex();
    // Re-index is disabled only when the Detail page, or no page, goes with the SQL File choice.
    // For example, page -1 with choice 2 disables it, and page 1 with choice 2 enables it.
    Repair1->setEnabled(!((page == 0 || page < 0) && choice == 2));
    // Copy, Paste, Cut and Delete Selected act only on the Detail page's grid, so they are enabled
    // just there.
    for (QAction* a : { Copy1, Paste1, Cut1, DeleteRecord1 })
        a->setEnabled(page == 0);
    InsertRecord1->setEnabled(true);
    DeleteAllRecords1->setEnabled(true);
    cancelNavigatorEdit();
    if (page == 0 && choice != 2) {
        rgTableListClick();
    } else if (page == 1) {
        DBNavigator1->setDataSource(m_dm.dsAudit());
        // The Audit page opens tblEmployees because the Audit page's employee lookup lists from
        // it.
        ShowOutcome(OpenTableOrReport(*m_dm.tblEmployees()));
        // The employee look-up lists the employees stored now.
        freshen(m_dm.tblEmployees());
    } else if (page == 2) {
        DBNavigator1->setDataSource(m_dm.dsEmployees());
    }
    // Pages 1 and 2 open and refresh the navigator's dataset here. The Detail page has already
    // done so through rgTableListClick.
    if ((page == 1 || page == 2) && DBNavigator1->DataSource()) {
        if (TDataSet* ds = navigatorDataSet()) {
            openIfClosed(*ds);
            freshen(ds);
        }
    }
}

// Tables open through OpenTableOrReport, and ShowOutcome shows the result. Any other dataset opens
// directly, and an exception from it reaches the caller.
void TfrmTables::openIfClosed(TDataSet& ds)
{
    if (ds.Active())
        return;
    if (auto* t = dynamic_cast<TTable*>(&ds))
        ShowOutcome(OpenTableOrReport(*t));
    else
        ds.Open();
}

void TfrmTables::DBGrid1TitleClick(int column)
{
    TDataSet* ds = gridDataSet();
    if (!ds)
        return;
    // EnableControls comes after the try block, so it runs whether or not the sort threw a
    // std::exception. Each DisableControls is matched by one EnableControls.
    ds->DisableControls();
    try {
        // Only a table gets a new index, chosen from the clicked column's field name. Any other
        // dataset only gets the marker moved.
        if (auto* table = dynamic_cast<TTable*>(ds)) {
            const QString field = ds->Fields(column)->FieldName();
            table->setIndexName(IndexNameForField(*table, field));
        }
        DBGrid1->ClearSortMarkers();
        DBGrid1->setSortMarker(column);
    } catch (const std::exception&) {
        // A column the engine cannot sort by keeps the order and markers it had.
    }
    ds->EnableControls();
}

void TfrmTables::InsertRecord1Click()
{
    // Nothing happens when navigatorDataSet is null: no page is shown, or the Detail grid shows an
    // SQL file or nothing.
    if (TDataSet* ds = navigatorDataSet())
        ds->Insert();
}

void TfrmTables::Close1Click()
{
    // accept() goes through done, so FormClose saves the settings.
    accept();
}

void TfrmTables::DataViews1Click()
{
    HelpSystem::setHelpFile(m_config.AppFolder + QStringLiteral("Rodava.chm"));
    HelpSystem::showContext(1100);
}

void TfrmTables::DBEngineManual1Click()
{
    const QString manual = m_config.AppFolder + QStringLiteral("mand500.hlp");
    // The engine manual is set as the help file only while it is shown. Then the main help file is
    // set again, so later context help uses it.
    HelpSystem::setHelpFile(manual);
    HelpSystem::showFile(manual, 0);
    HelpSystem::setHelpFile(m_config.AppFolder + QStringLiteral("Rodava.chm"));
}
