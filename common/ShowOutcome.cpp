/*
 * Shows an outcome's box by its text alone: an empty text shows nothing even when ok is false.
 */
#include "ShowOutcome.h"

void ShowOutcome(const Outcome& outcome)
{
    if (outcome.text.isEmpty())
        return;
    if (outcome.title.isEmpty())
        ui::showMessage(outcome.text);
    else
        ui::messageBox(outcome.text, outcome.title, outcome.icon, ui::btOK);
}

void ShowOutcome(const Outcomes& outcomes)
{
    for (const Outcome& outcome : outcomes)
        ShowOutcome(outcome);
}
