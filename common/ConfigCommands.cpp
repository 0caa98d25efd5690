// TConfig's methods for the windows' commands: each runs its file method and shows the
// outcome, so the windows that save or load settings need no code of their own for it.
#include "Config.h"
#include "ShowOutcome.h"

void TConfig::Load()
{
    ShowOutcome(LoadFiles());
}

void TConfig::ReadLocalSettings()
{
    ShowOutcome(ReadLocalFile());
}

void TConfig::WriteLocalSettings()
{
    ShowOutcome(WriteLocalFile());
}

void TConfig::WriteServerSettings()
{
    ShowOutcome(WriteServerFile());
}
