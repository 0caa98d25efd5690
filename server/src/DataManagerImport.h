#pragma once
// The Data Manager's way into the text import wizard: shows the wizard modally on the
// tables of the module and releases it when it returns.
class QWidget;
class TDM;

void RunImportCSVWizard(TDM& tableModule, QWidget* parent);
