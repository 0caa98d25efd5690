#pragma once
// Backup and restore of the office database: zip archives in the folder "Backup/" of the
// data folder.
//
// A backup archive is named after the time of the backup ("2026-12-12_14-30-05.zip") and
// holds, under their bare file names, every table file "*.DAT" of the data folder (each
// taken through the engine's online backup, so it is consistent while other sessions
// write), any "*.IDX" files there (the engine keeps its indexes inside the .DAT files, so
// normally none) and the shared network settings file "Kestrova.ini".
//
// A restore extracts the archive into a scratch folder first, so an archive that is not a
// zip or is damaged changes nothing. Each table is then replaced through the engine (the
// new content is written in one transaction, and sessions that have the table attached
// see it on their next use); each other file is written beside its target and renamed
// into place. A table that cannot be replaced keeps its old content whole.
//
// These are the commands' routines: they run the window-less work of DataArchive and
// show what it reports.
#include "DataArchive.h"

#include <QString>

class TConfig;
class TDatabase;

// Silent suppresses only the two result messages ("Error: ..." and "Data backed up to ...").
// The data folder and the program folder are those of config.
void BackupData(bool Silent, const TConfig& config);

// Asks, then disconnects officeDatabase (only that one) and restores ArchiveFile over the
// data folder of config. Nothing happens when ArchiveFile does not exist.
void RestoreData(const QString& ArchiveFile, const TConfig& config, TDatabase& officeDatabase);
