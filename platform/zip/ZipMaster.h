#pragma once
// TZipMaster: the zip component of the backup and restore routines.
//
// Add() writes the archive ZipFileName from the file specs in FSpecArgs: each spec is a
// folder plus a file name that may hold the wildcards '*' and '?' ("<folder>/*.DAT") or
// names one file. Only files directly in that folder are taken (no subfolders), and the
// entries carry their bare file names. An existing archive of that name is updated:
// entries with the same name are replaced, others kept. The archive is written to a
// temporary file and renamed into place, so a failed add leaves the old archive as it was.
//
// Extract() extracts every entry of ZipFileName into ExtrBaseDir by its bare file name:
// folder names in the entries are not used, and folder entries are skipped. An entry name
// that leads outside the folder (a ".." part, an absolute path, a drive) refuses the
// whole archive. Every entry is first written and
// checked (CRC) beside its target under a temporary name; only when all entries are
// good are they renamed over their targets, so a damaged archive changes nothing and
// no target is ever left half-written. An entry that unpacks to more than its stated size
// is damaged: it is not written beyond that size.
//
// Both return 0 on success or an error code (TZipError); ErrCode() and Message() then
// describe the failure, SuccessCnt() counts the files added or extracted.
#include <QFlags>
#include <QString>
#include <QStringList>

enum TZipError {
    ZE_OK = 0,
    ZE_NoArchiveName = 1, // ZipFileName is empty
    ZE_NothingToDo = 2, // no file matched the specs
    ZE_OpenArchive = 3, // the archive cannot be opened or created: missing, not a zip, truncated
    ZE_ReadFile = 4, // a file to add cannot be read
    ZE_WriteArchive = 5, // the archive cannot be written
    ZE_BadEntryName = 6, // an entry name leads outside the folder: "..", an absolute path
    ZE_ReadEntry = 7, // an entry cannot be read back: damaged data, bad CRC, encrypted
    ZE_WriteFile = 8, // an extracted file cannot be written in the target folder
    ZE_ReplaceFile = 9, // an extracted file cannot replace its target
    ZE_NoBaseDir = 10, // the extract folder is missing and cannot be created
};

enum TZipExtrOpt {
    ExtrOverWrite = 0x1, // replace existing files (without it, existing files are skipped)
};
Q_DECLARE_FLAGS(TZipExtrOpts, TZipExtrOpt)
Q_DECLARE_OPERATORS_FOR_FLAGS(TZipExtrOpts)

class TZipMaster {
public:
    QString ZipFileName;
    QStringList FSpecArgs;
    QString ExtrBaseDir;
    TZipExtrOpts ExtrOptions;

    int Add();
    int Extract();
    // The bytes that extracting ZipFileName would write: the sizes its entries give for
    // themselves, added up. 0 on success, or an error code as Extract gives.
    int UnpackedSize(quint64& bytes);

    int ErrCode() const { return m_errCode; }
    const QString& Message() const { return m_message; }
    int SuccessCnt() const { return m_successCnt; }

    // The bare file name an entry is extracted as ('/' and '\\' both separate folders);
    // empty for a folder entry. safe is false for a name that leads outside the folder.
    static QString extractName(const QString& entryName, bool* safe);

private:
    int fail(int code, const QString& message);
    QStringList expandSpecs() const;
    void reset();

    int m_errCode = ZE_OK;
    QString m_message;
    int m_successCnt = 0;
};
