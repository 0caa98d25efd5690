#pragma once
// The work of backup and restore of the office database, without a window: each routine
// returns what the person who asked should be told, and shows nothing (the Data Manager's
// commands show it).
//
// A backup archive is named after the time of the backup ("2026-12-12_14-30-05.zip") and
// holds, under their bare file names, every table file "*.DAT" of the data folder (each
// taken through the engine's online backup, so it is consistent while other sessions
// write), any "*.IDX" files there (the engine keeps its indexes inside the .DAT files, so
// normally none) and the shared network settings file "Kestrova.ini".
//
// A restore first checks that what the archive's entries unpack to fits in the free space
// of the data folder, twice over (staged, then written into place) with room to spare, and
// otherwise refuses it before anything is closed or written. It extracts the archive into
// a scratch folder inside the data folder (its own file system, not the shared temporary
// folder), so an archive that is not a zip or is damaged changes nothing. Each table is
// then replaced through the engine (the new content is written in one transaction, and
// sessions that have the table attached see it on their next use); each other file is
// written beside its target and renamed into place. A table that cannot be replaced keeps
// its old content whole.
#include "Outcome.h"

#include <QDateTime>
#include <QString>

class TDatabase;

// The name of a backup archive made at time t: "yyyy-MM-dd_hh-mm-ss.zip".
QString BackupArchiveName(const QDateTime& t);

namespace DataArchive {

// Whether a backup can be made: the zip layer is there ("Missing ..." otherwise) and the
// folder "Backup/" of dataFolder exists or can be created ("Invalid data path: ..."). These
// messages are told even for a silent backup.
Outcome PrepareBackup(const QString& dataFolder, const QString& appFolder);

// PrepareBackup, then writes a new archive into dataFolder + "Backup/" with the tables of
// dataFolder, its index files and appFolder's shared settings file. Unless silent, the
// outcome tells the result ("Error: ..." or "Data backed up to ...").
Outcome Backup(bool silent, const QString& dataFolder, const QString& appFolder);

// Whether a restore of archive can start: the zip layer is there ("Missing ..." otherwise);
// a quiet failure when archive is not a file.
Outcome CanRestore(const QString& archive, const QString& appFolder);

// The question to ask before a restore over dataFolder.
QString RestoreQuestion(const QString& dataFolder);

// Checks the free space, disconnects officeDatabase (only that one) and restores archive
// over dataFolder. The outcome tells "Data restored." or what went wrong.
Outcome Restore(const QString& archive, const QString& dataFolder, TDatabase& officeDatabase);

} // namespace DataArchive
