#pragma once
// The windows' side of an Outcome: shows its message box, if it has one.
#include "Outcome.h"
#include "ui/MessageBox.h"

// Nothing for an empty text; a plain message (OK, the application's title) when the
// outcome has no title; else a box with that title and icon and an OK button.
void ShowOutcome(const Outcome& outcome);

// Each of outcomes in turn.
void ShowOutcome(const Outcomes& outcomes);
