#include "DataArchive.h"

#include "Config.h"
#include "OfficeSchema.h"
#include "VelmoraFile.h"
#include "data/TDatabase.h"
#include "db/EngineErrors.h"
#include "db/Session.h"
#include "errors/Exceptions.h"
#include "zip/ZipMaster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// The zip layer is linked into the program, so there is no zip library file to look for;
// this stays the one place that would tell when archives cannot be handled.
bool zipLayerAvailable()
{
    return true;
}

// A session of its own over the data folder, for copying table files in and out.
struct FolderSession {
    db::Session session;
    explicit FolderSession(const QString& folder)
    {
        session.setDatabaseFolder(folder);
        session.setPrivateDir(GetTempFolder());
        session.addPassword(OfficeSchema::TablePassword);
    }
};

bool isUnreadableTable(int code)
{
    // A table that cannot be written may still be read; every other damage makes it unreadable.
    return code == db::ErrWrongPassword || code == db::ErrTableVersion
        || (db::isDamageCode(code) && code != db::ErrWriteError);
}

// Copies every table of the data folder into staging through the engine's online backup.
// A table the engine cannot read (damaged, another password, an older layout) cannot be
// in use through the engine either: its file is copied as it is. Returns 0, or the
// engine's error code with its message.
int copyTables(const QString& dataFolder, const QString& staging, QString& message)
{
    FolderSession copy(dataFolder);
    for (const QString& table : copy.session.tableNames()) {
        const QString source = copy.session.tableFileName(table);
        const QString target = QDir(staging).filePath(QFileInfo(source).fileName());
        try {
            copy.session.backupTable(table, target);
        } catch (const EDBISAMEngineError& e) {
            if (!isUnreadableTable(e.errorCode())) {
                message = e.message();
                return e.errorCode();
            }
            qCWarning(lcServerDb) << "backing up the file of" << table << "as it is:" << e.message();
            QFile::remove(target);
            if (!QFile::copy(source, target)) {
                message = QStringLiteral("Cannot copy %1.").arg(source);
                return db::ErrReadError;
            }
        }
    }
    return 0;
}

// Writes source beside target under a scratch name, then renames it over target, so the
// target is either the old file or the new one.
bool replaceFile(const QString& source, const QString& target)
{
    const QString beside = target + QStringLiteral(".restoring");
    QFile::remove(beside);
    if (!QFile::copy(source, beside))
        return false;
    if (std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(beside);
        return false;
    }
    return true;
}

// Puts the extracted files in place: tables through the engine, other files by rename.
// Goes on after a failure; returns the first failure's code (0 when all are in place).
int placeFiles(const QString& staging, const QString& dataFolder)
{
    FolderSession target(dataFolder);
    int firstError = 0;
    const QFileInfoList files = QDir(staging).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        int code = 0;
        const QString table = file.completeBaseName();
        if (file.suffix().compare(QLatin1String("DAT"), Qt::CaseInsensitive) == 0
            && target.session.tableExists(table)) {
            try {
                target.session.restoreTable(table, file.absoluteFilePath());
            } catch (const EDBISAMEngineError& e) {
                qCWarning(lcServerDb) << "cannot restore table" << table << ":" << e.message();
                code = e.errorCode();
            }
        } else if (!replaceFile(file.absoluteFilePath(), QDir(dataFolder).filePath(file.fileName()))) {
            qCWarning(lcServerDb) << "cannot restore file" << file.fileName();
            code = ZE_ReplaceFile;
        }
        if (code && !firstError)
            firstError = code;
    }
    return firstError;
}

// The free space a restore needs beside what the archive unpacks to: every entry is first
// staged and then written into place beside its old file, and some room is left over.
quint64 spaceNeeded(quint64 unpacked)
{
    constexpr quint64 minimumMargin = quint64(64) << 20;
    if (unpacked > (~quint64(0) - minimumMargin) / 3)
        return ~quint64(0);
    return unpacked * 2 + qMax(minimumMargin, unpacked / 10);
}

QString megabytes(quint64 bytes)
{
    return QString::number((bytes + (quint64(1) << 20) - 1) >> 20);
}

// Refuses an archive whose entries would not fit in the free space of the data folder.
// An archive that cannot be read is left for the extraction to report.
Outcome checkSpace(const QString& archive, const QString& dataFolder)
{
    TZipMaster probe;
    probe.ZipFileName = archive;
    quint64 unpacked = 0;
    if (probe.UnpackedSize(unpacked) != 0)
        return Outcome::success();
    const QStorageInfo storage(dataFolder);
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return Outcome::success();
    const quint64 free = quint64(storage.bytesAvailable());
    const quint64 needed = spaceNeeded(unpacked);
    if (needed <= free)
        return Outcome::success();
    qCWarning(lcServerDb) << "restore refused:" << archive << "unpacks to" << unpacked << "bytes," << free
                          << "bytes free in" << dataFolder;
    return Outcome::failure(
        Translate(QCoreApplication::translate("DataArchive",
                      "The archive needs %1 MB of free space in %2 to be restored, but only %3 MB "
                      "are free. Nothing was restored."))
            .arg(megabytes(needed), dataFolder, megabytes(free)));
}

} // namespace

QString BackupArchiveName(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")) + QStringLiteral(".zip");
}

namespace DataArchive {

Outcome PrepareBackup(const QString& dataFolder, const QString& appFolder)
{
    if (!zipLayerAvailable())
        return Outcome::failure(Translate(QCoreApplication::translate("DataArchive", "Missing"))
            + QLatin1Char(' ') + appFolder + QStringLiteral("ZipDll.dll."));
    const QString backupFolder = dataFolder + QStringLiteral("Backup/");
    if (!QFileInfo(backupFolder).isDir()) {
        QDir().mkpath(backupFolder);
        if (!QFileInfo(backupFolder).isDir())
            return Outcome::failure(
                Translate(QCoreApplication::translate("DataArchive", "Invalid data path:")) + QLatin1Char(' ')
                + backupFolder + QLatin1Char('.'));
    }
    return Outcome::success();
}

Outcome Backup(bool silent, const QString& dataFolder, const QString& appFolder)
{
    const Outcome ready = PrepareBackup(dataFolder, appFolder);
    if (!ready.ok)
        return ready;

    TZipMaster zip;
    zip.ZipFileName
        = dataFolder + QStringLiteral("Backup/") + BackupArchiveName(QDateTime::currentDateTime());
    QTemporaryDir staging(GetTempFolder() + QStringLiteral("kestrova-backup-XXXXXX"));
    int result = 0;
    QString message;
    if (!staging.isValid()) {
        result = ZE_WriteFile;
        message = QStringLiteral("Cannot create a scratch folder in %1.").arg(GetTempFolder());
    } else {
        result = copyTables(dataFolder, staging.path(), message);
    }
    if (result == 0) {
        zip.FSpecArgs = QStringList { staging.path() + QStringLiteral("/*.DAT"),
            dataFolder + QStringLiteral("*.IDX"), appFolder + TConfig::SettingsFileName };
        result = zip.Add();
        message = zip.Message();
        if (result != 0)
            result = zip.ErrCode();
    }
    if (result != 0) {
        qCWarning(lcServerDb) << "backup failed:" << result << message;
        return silent ? Outcome::quietFailure()
                      : Outcome::failure(
                          QStringLiteral("Error: ") + QString::number(result) + QLatin1Char(' ') + message);
    }
    return Outcome::success(silent
            ? QString()
            : Translate(QCoreApplication::translate("DataArchive", "Data backed up to")) + QLatin1Char(' ')
                + zip.ZipFileName + QLatin1Char('.'));
}

Outcome CanRestore(const QString& archive, const QString& appFolder)
{
    if (!zipLayerAvailable())
        return Outcome::failure(Translate(QCoreApplication::translate("DataArchive", "Missing"))
            + QLatin1Char(' ') + appFolder + QStringLiteral("UnzDll.dll."));
    if (!QFileInfo(archive).isFile())
        return Outcome::quietFailure();
    return Outcome::success();
}

QString RestoreQuestion(const QString& dataFolder)
{
    return Translate(QCoreApplication::translate(
               "DataArchive", "Are you sure you want to overwrite your existing data in"))
        + QLatin1Char(' ') + dataFolder + QLatin1Char(' ')
        + Translate(QCoreApplication::translate("DataArchive", "with this archived data?"));
}

Outcome Restore(const QString& archive, const QString& dataFolder, TDatabase& officeDatabase)
{
    // Before anything is written or closed.
    const Outcome space = checkSpace(archive, dataFolder);
    if (!space.ok)
        return space;
    std::unique_ptr<TZipMaster> zip;
    std::unique_ptr<QTemporaryDir> staging;
    try {
        officeDatabase.Close();
        // Let go of the table files too, so the restore may take them exclusively.
        officeDatabase.Session().close();
        zip = std::make_unique<TZipMaster>();
        // Staged on the data folder's own file system: the space checked is the space used,
        // and the shared temporary folder is not filled.
        staging = std::make_unique<QTemporaryDir>(
            QDir(dataFolder).filePath(QStringLiteral(".kestrova-restore-XXXXXX")));
        if (!staging->isValid())
            throw EFCreateError(QStringLiteral("Cannot create a scratch folder in %1").arg(dataFolder));
        zip->ZipFileName = archive;
        zip->ExtrBaseDir = staging->path();
        zip->ExtrOptions = ExtrOverWrite;
    } catch (const std::exception& e) {
        qCWarning(lcServerDb) << "restore: cannot close the database:" << e.what();
        return Outcome::failure(Translate(
            QCoreApplication::translate("DataArchive", "Could not close database, data files may be open.")));
    }
    try {
        int code = zip->Extract();
        if (code != 0)
            code = zip->ErrCode();
        else
            code = placeFiles(staging->path(), dataFolder);
        if (code != 0)
            return Outcome::failure(Translate(QCoreApplication::translate("DataArchive", "Error:"))
                + QString::number(code) + QLatin1Char(' ')
                + Translate(QCoreApplication::translate("DataArchive",
                    "Not all tables could be restored. Make sure no one else is using the software.")));
        return Outcome::success(Translate(QCoreApplication::translate("DataArchive", "Data restored.")));
    } catch (const std::exception& e) {
        qCWarning(lcServerDb) << "restore failed:" << e.what();
        return Outcome::failure(Translate(QCoreApplication::translate("DataArchive", "Error in Extract.")));
    }
}

} // namespace DataArchive
