#pragma once
// The Data Manager's side of what the office database module asks and tells while an
// employee is deleted: the question and the notices as message boxes.
class TDM;

// Asks "delete in all linked tables as well?" (Yes/No); true on Yes.
bool AskDeleteLinked();

// Sets module's question and notices to the message boxes above and ShowOutcome.
void InstallDataManagerPrompts(TDM& module);
