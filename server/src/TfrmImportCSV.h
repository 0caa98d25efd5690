#pragma once
// The text import wizard "Import Text Wizard": asks for a delimited text file, lets the
// person at the server choose the field delimiter, the date, time and number formats, the
// target table and the order of the columns, then imports the file into that table of the
// office database in one transaction (every row or none).
//
// Use (the Data Manager's import command):
//     TfrmImportCSV wizard(officeModule, this);
//     wizard.exec(); // QDialog::Accepted after Finish, Rejected after Cancel
//
// The file dialog goes through a hook (setFileChooser) so tests pick the file without a
// dialog; messages go through ui::messageBox.
#include "ImportAnalysisText.h"

#include <QChar>
#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <memory>

class TDM;
class TTable;
class TDataSource;
class TMFStringGrid;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

class TfrmImportCSV : public QDialog {
    Q_OBJECT
public:
    // What the open dialog is asked for; the chooser returns the chosen file, or the empty
    // text when the person cancels.
    struct FileRequest {
        QString title;
        QString filter;
        QString defaultSuffix;
    };
    using FileChooser = std::function<QString(QWidget* parent, const FileRequest& request)>;
    // Replaces the open dialog (nullptr restores the real one).
    static void setFileChooser(FileChooser chooser);

    // The wizard offers the tables of tableModule (for the server: DM). The form is built
    // here (FormCreate); activation (table list, locale presets, the file dialog) runs when
    // the wizard is first shown.
    explicit TfrmImportCSV(TDM& tableModule, QWidget* parent = nullptr);
    ~TfrmImportCSV() override;

    // Shows the wizard modally; Accepted after Finish, Rejected after Cancel, Esc or a
    // cancelled file dialog.
    int exec() override;

    // Activation: the table list, the locale presets, the delimiter page and the file
    // dialog with the analysis of the chosen file. Runs once, when the wizard is first shown.
    void FormActivate();
    // Asks for the file and analyses it: delimiter guess, date and time inference, preview.
    void ChooseFile();
    // Loads a file and analyses it as ChooseFile does after the dialog (EFOpenError when it
    // cannot be read; nothing is loaded then).
    void LoadFile(const QString& fileName);
    // Sets Delimiter from a delimiter choice (0 Tab, 1 ';', 2 ',', 3 blank, 4 Other).
    void SetDelimiter(int choice, const QString& otherText);
    // Guesses the date order and the time format from the loaded lines.
    void InferDateTimeFormats();
    // The table of the module whose table name is TargetTableName, or nullptr.
    TTable* FindImportTable() const;

    // Handlers.
    void rgFieldDelimiterClick();
    void btnNextClick();
    void btnBackClick();
    void btnFinishClick();
    void Insertcolumnbefore1Click();
    void Insertcolumnafter1Click();
    void Deletecolumn1Click();

    // State, for the Data Manager and tests.
    int pageIndex() const; // 0 choose file (never shown), 1 delimiter, 2 date, 3 table, 4 columns
    QStringList fileLines() const { return FileLines.toStringList(); }
    QChar delimiter() const { return Delimiter; }
    bool firstRowHasNames() const { return FirstRowHasNames; }
    QString dateFormat() const { return DateFormat; }
    QString timeFormat() const { return TimeFormat; }
    QChar decimalSymbol() const { return DecimalSymbol; }
    QString targetTableName() const { return TargetTableName; }
    // Rows imported by the last Finish (-1 before any import or after a failed one).
    qint64 importedRows() const { return m_importedRows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Splits at most maxLines lines into the grid (all lines when maxLines < 0).
    void FillGrid(int maxLines, TMFStringGrid* grid);
    void createControls();
    QWidget* createDelimiterPage();
    QWidget* createDatePage();
    QWidget* createTablePage();
    QWidget* createColumnPage();
    void showPage(int index);
    void updateButtons();
    void fillTableList();
    void applyLocalePresets();
    int delimiterChoice() const;
    bool takeDatePage();
    bool takeTablePage();
    void sgMassageMouseDown(int column);
    void showPopup(const QPoint& globalPosition);
    // Shows how far a long step (what) has come, keeping the window painted; the person's
    // input and the clients' requests wait meanwhile.
    void showProgress(const QString& what, qint64 done, qint64 total);
    void endProgress();
    // Hides the progress when a step ends, also by an exception.
    struct ProgressScope {
        TfrmImportCSV* wizard;
        ~ProgressScope() { wizard->endProgress(); }
    };
    // Runs a handler as an event would: what it throws goes to the application's handler.
    void guarded(const std::function<void()>& handler);

    TDM& m_module;
    bool m_activated = false;
    qint64 m_importedRows = -1;

    // Values taken from the pages when they are left with Next.
    // The chosen file's records (lines, where a quoted field may span line breaks).
    ImportAnalysis::TextRecords FileLines;
    QString DateOrder;
    QString DateFormat;
    QString TimeFormat;
    QString TargetTableName;
    TTable* TargetTable = nullptr;
    std::unique_ptr<TDataSource> TableSource;
    bool FirstRowHasNames = false;
    bool FourDigitYears = false;
    bool LeadingZeros = false;
    QChar Delimiter;
    QChar DateDelimiter;
    QChar TimeDelimiter;
    QChar DecimalSymbol;

    // Controls (object names as the components).
    QStackedWidget* PageControl1 = nullptr;
    QButtonGroup* rgFieldDelimiter = nullptr;
    QLineEdit* edtOtherSeparator = nullptr;
    QCheckBox* chkFirstRowContainsFieldNames = nullptr;
    QComboBox* cboTextQualifier = nullptr;
    TMFStringGrid* sgPreview = nullptr;
    QComboBox* cboDateOrder = nullptr;
    QLineEdit* edtDateDelimiter = nullptr;
    QLineEdit* edtTimeFormat = nullptr;
    QLineEdit* edtTimeDelimiter = nullptr;
    QLineEdit* edtDecimalSymbol = nullptr;
    QCheckBox* chkFourDigitYears = nullptr;
    QCheckBox* chkLeadingZerosInDates = nullptr;
    QListWidget* lbTables = nullptr;
    QTableView* DBGrid1 = nullptr;
    TMFStringGrid* sgMassage = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* pbProgress = nullptr;
    QElapsedTimer m_progressShown;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnFinish = nullptr;
};
