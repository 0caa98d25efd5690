/*
 * Shows the CSV import wizard modally over tableModule; it is destroyed when exec returns.
 */
#include "DataManagerImport.h"

#include "TfrmImportCSV.h"

void RunImportCSVWizard(TDM& tableModule, QWidget* parent)
{
    TfrmImportCSV wizard(tableModule, parent);
    wizard.exec();
}
