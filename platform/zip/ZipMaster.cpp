/*
 * Uses libzip to pack files into an archive, sum an archive's unpacked sizes and extract an
 * archive into a folder. Add, UnpackedSize and Extract each start with reset and end either with
 * ZE_OK or with fail, which stores the code and message and logs them; m_successCnt counts the
 * files done. Add turns FSpecArgs into files with distinct bare names and stores each under its
 * bare name. Extract checks every entry name before writing. It writes each entry to a temporary
 * file beside its target, and renames them into place only after all are written.
 */
#include "zip/ZipMaster.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "zip/ZipLogging.h"

namespace {

// Turns a libzip error code, as zip_open reports it, into text. The text is copied into the
// QString before zip_error_fini releases the error.
QString libzipError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// A name with * or ? is a pattern to match in its folder; any other name is one file.
bool hasWildcard(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// Closes an archive opened for reading when it goes out of scope.
struct ArchiveCloser {
    // zip_discard closes the archive without writing any change, which is all a read-only archive
    // needs.
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

// The archive opened read-only, its central directory checked; null with the reason in error.
ArchivePtr openForReading(const QString& name, QString& error)
{
    int errorCode = 0;
    // ZIP_CHECKCONS asks libzip to check the archive's consistency on opening, so a damaged
    // directory fails here.
    ArchivePtr za(zip_open(QFile::encodeName(name).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode));
    if (!za)
        error = QStringLiteral("Cannot open archive %1: %2").arg(name, libzipError(errorCode));
    return za;
}

// The entry's directory record, with the fields in needed valid; false when it cannot be read.
bool statEntry(zip_t* za, zip_int64_t i, zip_uint64_t needed, zip_stat_t& st)
{
    // zip_stat_init clears st.valid first. The result is true only if the stat call succeeded and
    // every bit of needed, such as ZIP_STAT_SIZE, is valid.
    zip_stat_init(&st);
    return zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0 && (st.valid & needed) == needed;
}

QString entryError(zip_t* za, zip_int64_t i)
{
    // Uses the archive's last error, so call it right after the failing libzip call on za.
    return QStringLiteral("Cannot read entry %1: %2").arg(i).arg(QString::fromUtf8(zip_strerror(za)));
}

struct EntryFileCloser {
    // Closes an entry opened with zip_fopen_index on every return path of Extract.
    void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};
using EntryFilePtr = std::unique_ptr<zip_file_t, EntryFileCloser>;

} // namespace

void TZipMaster::reset()
{
    // Clears the last call's code, message and count, so a failed earlier call does not show
    // through.
    m_errCode = ZE_OK;
    m_message.clear();
    m_successCnt = 0;
}

int TZipMaster::fail(int code, const QString& message)
{
    // Returns code, so callers can write return fail(...).
    m_errCode = code;
    m_message = message;
    qCWarning(lcZip) << "zip error" << code << message;
    return code;
}

// Returns the bare name a file entry extracts to, or an empty string, and sets *safe only for
// names that stay inside the folder. "a\b\c.txt" gives c.txt; "dir/" and "." give an empty name
// with *safe true (a folder entry). A name starting with "/", having ":" second, containing "..",
// or empty gives false.
QString TZipMaster::extractName(const QString& entryName, bool* safe)
{
    *safe = false;
    // A NUL would cut the path short where it is passed on as a C string.
    if (entryName.isEmpty() || entryName.contains(QChar(0)))
        return {};
    QString path = entryName;
    // Backslashes count as separators, so a "..\" part is caught by the check below.
    path.replace(u'\\', u'/');
    // An absolute path or one on a drive ("C:...") leads outside the extract folder.
    if (path.startsWith(u'/') || (path.size() >= 2 && path.at(1) == u':'))
        return {};
    // Each part is checked, so "a/../../x" is refused although its last part is x.
    const QStringList parts = path.split(u'/');
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return {};
    }
    *safe = true;
    const QString name = parts.last();
    // Folders are flattened: only the last part names the file.
    return name == QLatin1String(".") ? QString() : name;
}

// The files named by the specs, in spec order and by name within a spec; a bare name
// appears once (the first file of that name wins).
QStringList TZipMaster::expandSpecs() const
{
    // names holds the bare names kept so far.
    QStringList files;
    QSet<QString> names;
    for (const QString& spec : FSpecArgs) {
        // The last path part is the name or pattern; the rest is the folder it is looked up in.
        const QFileInfo specInfo(spec);
        const QString pattern = specInfo.fileName();
        QStringList found;
        if (hasWildcard(pattern)) {
            // Name filters match without regard to letter case, as the file specs always have.
            const QDir dir(specInfo.absolutePath());
            const auto entries = dir.entryInfoList(
                { pattern }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& fi : entries)
                found << fi.absoluteFilePath();
        } else if (specInfo.isFile()) {
            found << specInfo.absoluteFilePath();
        } else {
            qCWarning(lcZip) << "file spec matches no file:" << spec;
        }
        for (const QString& path : found) {
            const QString name = QFileInfo(path).fileName();
            // The archive stores bare names, so a/x.txt and b/x.txt would collide; the file met
            // first is kept.
            if (names.contains(name)) {
                qCWarning(lcZip) << "skipping second file named" << name << ":" << path;
                continue;
            }
            names.insert(name);
            files << path;
        }
    }
    return files;
}

// Returns ZE_OK with m_successCnt set to the number of files added, or the fail code. On failure
// the archive on disk is left as it was.
int TZipMaster::Add()
{
    reset();
    if (ZipFileName.isEmpty())
        return fail(ZE_NoArchiveName, QStringLiteral("No archive name given."));
    const QStringList files = expandSpecs();
    if (files.isEmpty())
        return fail(ZE_NothingToDo, QStringLiteral("Nothing to do: no file matches the file specs."));
    // Every file's readability is checked before the archive is opened, so one unreadable file
    // stops the call before the archive is touched.
    for (const QString& path : files) {
        if (!QFileInfo(path).isReadable())
            return fail(ZE_ReadFile, QStringLiteral("Cannot read %1.").arg(path));
    }

    int errorCode = 0;
    // ZIP_CREATE opens an existing archive or creates a new one. Entries already in it stay, and
    // ZIP_FL_OVERWRITE replaces an entry of the same name.
    zip_t* za = zip_open(QFile::encodeName(ZipFileName).constData(), ZIP_CREATE, &errorCode);
    if (!za) {
        return fail(ZE_OpenArchive,
            QStringLiteral("Cannot open archive %1: %2").arg(ZipFileName, libzipError(errorCode)));
    }
    for (const QString& path : files) {
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        zip_source_t* source = zip_source_file(za, QFile::encodeName(path).constData(), 0, 0);
        if (!source) {
            const QString text = QString::fromUtf8(zip_strerror(za));
            // Discarding drops all entries added so far, leaving the archive file unchanged.
            zip_discard(za);
            return fail(ZE_ReadFile, QStringLiteral("Cannot read %1: %2").arg(path, text));
        }
        if (zip_file_add(za, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            const QString text = QString::fromUtf8(zip_strerror(za));
            // A source that zip_file_add refused still belongs to the caller and is freed here.
            zip_source_free(source);
            zip_discard(za);
            return fail(ZE_WriteArchive, QStringLiteral("Cannot add %1: %2").arg(path, text));
        }
    }
    // libzip writes the whole archive to a temporary file here and renames it into place.
    if (zip_close(za) < 0) {
        const QString text = QString::fromUtf8(zip_strerror(za));
        // When zip_close fails the handle stays open, so it is discarded here.
        zip_discard(za);
        return fail(ZE_WriteArchive, QStringLiteral("Cannot write archive %1: %2").arg(ZipFileName, text));
    }
    m_successCnt = int(files.size());
    qCInfo(lcZip) << "added" << m_successCnt << "files to" << ZipFileName;
    return ZE_OK;
}

// Sums the uncompressed sizes of all entries into bytes, which is 0 on any failure before the loop
// ends.
int TZipMaster::UnpackedSize(quint64& bytes)
{
    reset();
    bytes = 0;
    if (ZipFileName.isEmpty())
        return fail(ZE_NoArchiveName, QStringLiteral("No archive name given."));
    QString error;
    ArchivePtr za = openForReading(ZipFileName, error);
    if (!za)
        return fail(ZE_OpenArchive, error);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // An entry without a known size fails the call instead of being counted as 0.
        if (!statEntry(za.get(), i, ZIP_STAT_SIZE, st))
            return fail(ZE_ReadEntry, entryError(za.get(), i));
        // Added without overflow: an absurd size stays absurd.
        bytes = st.size > ~quint64(0) - bytes ? ~quint64(0) : bytes + st.size;
    }
    return ZE_OK;
}

int TZipMaster::Extract()
{
    reset();
    if (ZipFileName.isEmpty())
        return fail(ZE_NoArchiveName, QStringLiteral("No archive name given."));
    // ExtrBaseDir, or the current folder when it is empty, made absolute. mkpath creates any
    // missing folders and succeeds if the folder already exists.
    const QString baseDir = QDir(ExtrBaseDir.isEmpty() ? QDir::currentPath() : ExtrBaseDir).absolutePath();
    if (!QDir().mkpath(baseDir))
        return fail(ZE_NoBaseDir, QStringLiteral("Cannot create folder %1.").arg(baseDir));

    QString error;
    ArchivePtr za = openForReading(ZipFileName, error);
    if (!za)
        return fail(ZE_OpenArchive, error);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);

    // Every name is checked before anything is written.
    struct Entry {
        zip_uint64_t index;
        QString name;
        zip_stat_t stat;
    };
    std::vector<Entry> entries;
    // Any unreadable entry or any name leading outside the folder stops the call here, before any
    // file is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (!statEntry(za.get(), i, ZIP_STAT_NAME, st))
            return fail(ZE_ReadEntry, entryError(za.get(), i));
        const QString entryName = QString::fromUtf8(st.name);
        bool safe = false;
        const QString name = extractName(entryName, &safe);
        if (!safe) {
            return fail(ZE_BadEntryName,
                QStringLiteral("The archive holds the entry \"%1\", which leads outside the folder; "
                               "nothing was extracted.")
                    .arg(entryName));
        }
        // An empty name with *safe set is a folder entry and has nothing to write.
        if (name.isEmpty())
            continue; // a folder entry
        // Two entries of one bare name: the later one wins, as extracting them in turn would.
        std::erase_if(entries, [&](const Entry& e) { return e.name == name; });
        entries.push_back({ zip_uint64_t(i), name, st });
    }

    // First pass: write each entry beside its target under a temporary name.
    struct Staged {
        std::unique_ptr<QTemporaryFile> file;
        QString target;
    };
    std::vector<Staged> staged;
    // Each file goes under a temporary name in baseDir. An early return destroys staged, and the
    // QTemporaryFile objects then remove their files, so a failure leaves no part files and no
    // target changed.
    for (const Entry& entry : entries) {
        const QString target = baseDir + u'/' + entry.name;
        const QFileInfo targetInfo(target);
        // isSymLink also catches a link whose target is missing, for which exists() is false.
        if (targetInfo.exists() || targetInfo.isSymLink()) {
            // Without ExtrOverWrite an existing target is skipped and not counted.
            if (!ExtrOptions.testFlag(ExtrOverWrite)) {
                qCInfo(lcZip) << "not overwriting" << target;
                continue;
            }
            if (targetInfo.isDir())
                return fail(
                    ZE_ReplaceFile, QStringLiteral("Cannot replace the folder %1 by a file.").arg(target));
        }
        // QTemporaryFile fills in the XXXXXX. The leading dot hides the file, and keeping it in
        // baseDir keeps the later rename within one file system.
        auto temp = std::make_unique<QTemporaryFile>(
            baseDir + QStringLiteral("/.") + entry.name + QStringLiteral(".XXXXXX.part"));
        if (!temp->open()) {
            return fail(ZE_WriteFile,
                QStringLiteral("Cannot create a file in %1: %2").arg(baseDir, temp->errorString()));
        }
        EntryFilePtr zf(zip_fopen_index(za.get(), entry.index, 0));
        if (!zf) {
            return fail(ZE_ReadEntry,
                QStringLiteral("Cannot read %1 from the archive: %2")
                    .arg(entry.name, QString::fromUtf8(zip_strerror(za.get()))));
        }
        char buffer[65536];
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf.get(), buffer, sizeof buffer);
            if (n < 0) {
                return fail(ZE_ReadEntry,
                    QStringLiteral("Cannot read %1 from the archive: %2")
                        .arg(entry.name, QString::fromUtf8(zip_file_strerror(zf.get()))));
            }
            if (n == 0)
                break;
            // Stops as soon as the data runs past the recorded size, so a damaged entry cannot
            // write more than it claims.
            if ((entry.stat.valid & ZIP_STAT_SIZE) && total + zip_uint64_t(n) > entry.stat.size)
                return fail(ZE_ReadEntry, QStringLiteral("The archive entry %1 is damaged.").arg(entry.name));
            if (temp->write(buffer, n) != n) {
                return fail(ZE_WriteFile,
                    QStringLiteral("Cannot write %1: %2").arg(temp->fileName(), temp->errorString()));
            }
            total += zip_uint64_t(n);
        }
        // Fewer bytes than recorded means damage too.
        if ((entry.stat.valid & ZIP_STAT_SIZE) && total != entry.stat.size)
            return fail(ZE_ReadEntry, QStringLiteral("The archive entry %1 is damaged.").arg(entry.name));
        // flush empties Qt's buffer and fsync pushes the data to disk, so a renamed file is
        // complete.
        if (!temp->flush() || ::fsync(temp->handle()) != 0) {
            return fail(ZE_WriteFile,
                QStringLiteral("Cannot write %1: %2").arg(temp->fileName(), temp->errorString()));
        }
        // An existing target keeps its permissions; a new file gets read and write for the owner
        // and read for group and others.
        const QFileDevice::Permissions permissions = targetInfo.exists() ? QFile::permissions(target)
                                                                         : QFileDevice::ReadOwner
                | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        temp->setPermissions(permissions);
        // The file gets the entry's modification time when the archive records one.
        if (entry.stat.valid & ZIP_STAT_MTIME) {
            temp->setFileTime(
                QDateTime::fromSecsSinceEpoch(entry.stat.mtime), QFileDevice::FileModificationTime);
        }
        // The file is closed before the rename, but the object stays in staged, so it still
        // removes the file if a later step fails.
        temp->close();
        staged.push_back({ std::move(temp), target });
    }

    // Second pass: every entry is good; rename each over its target.
    for (Staged& s : staged) {
        // std::rename replaces an existing target by the new file in one step.
        if (std::rename(
                QFile::encodeName(s.file->fileName()).constData(), QFile::encodeName(s.target).constData())
            != 0) {
            // Files renamed before this one stay in place. m_successCnt counts them against the
            // number staged, and the remaining temporary files are removed as staged is destroyed.
            return fail(ZE_ReplaceFile,
                QStringLiteral("Cannot replace %1: %2 (%3 of %4 files were restored).")
                    .arg(s.target, QString::fromLocal8Bit(std::strerror(errno)))
                    .arg(m_successCnt)
                    .arg(staged.size()));
        }
        // The file now lives under the target name, so the object must not remove it.
        s.file->setAutoRemove(false);
        ++m_successCnt;
    }
    qCInfo(lcZip) << "extracted" << m_successCnt << "files from" << ZipFileName << "to" << baseDir;
    return ZE_OK;
}
