/*
 * Gives the office database module its delete question and its notices as message boxes.
 */
#include "DataManagerPrompts.h"

#include "Config.h"
#include "ShowOutcome.h"
#include "TDM.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>

bool AskDeleteLinked()
{
    return ui::messageBox(Translate(QCoreApplication::translate(
                              "TDM", "Do you wish to delete this employee in all linked tables as well?")),
               Translate(QCoreApplication::translate("TDM", "Confirmation")), ui::Icon::Question,
               ui::btYes | ui::btNo)
        == ui::mrYes;
}

// Replaces whatever handlers the module had; the notice lambda hands each outcome to ShowOutcome.
void InstallDataManagerPrompts(TDM& module)
{
    module.confirmLinkedDelete = &AskDeleteLinked;
    module.tell = [](const Outcome& outcome) { ShowOutcome(outcome); };
}
