/*
 * Runs the fixed-record file. Open stores the size and name, then either opens an existing file or
 * creates an empty one. Opening an existing file reads its first record into the caller's buffer
 * and counts its whole records. A read-write open takes a non-blocking exclusive flock.
 * WriteCurrent steps back one record from the file position and overwrites it. Errors inside are
 * thrown, logged under lcSdb and turned into plain failure Outcomes.
 */
#include "SDB.h"

#include "CommonLogging.h"
#include "errors/Exceptions.h"

#include <limits>
#include <sys/file.h>

namespace {

// Exclusive, without waiting: fails while another opener holds the lock.
void lockForWriting(QFile& file)
{
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0)
        throw EFOpenError(QStringLiteral("%1 is in use by another program").arg(file.fileName()));
}

} // namespace

TSDB::TSDB() = default;
TSDB::~TSDB() = default;

Outcome TSDB::Open(void* buffer, const QString& fileName, bool readOnly, qint32 recordSize)
{
    Outcome outcome = Outcome::success();
    // RecordSize and FileName take the new values even when Open then fails.
    RecordSize = recordSize;
    FileName = fileName;
    qint64 bytesRead = 0;
    try {
        // Checked before openExisting divides by RecordSize.
        if (RecordSize <= 0)
            throw EFOpenError(QStringLiteral("invalid record size %1").arg(RecordSize));
        if (QFile::exists(fileName))
            openExisting(buffer, readOnly, bytesRead);
        else
            create();
    } catch (const std::exception& e) {
        qCWarning(lcSdb) << "open failed:" << e.what();
        bytesRead = 0;
        outcome = Outcome::failure(QStringLiteral("An Error Occurred: could not access ") + FileName);
    }
    // -1 whenever fewer than RecordSize bytes were read. That covers a create, where 0 bytes are
    // read, and a file shorter than one record: a 10-byte file with RecordSize 16 reads 10.
    Eof = bytesRead != RecordSize ? -1 : 0;
    return outcome;
}

void TSDB::openExisting(void* buffer, bool readOnly, qint64& bytesRead)
{
    auto file = std::make_unique<QFile>(FileName);
    // Unbuffered: each write reaches the file at once, as the records are shared with others.
    const auto mode = (readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered;
    if (!file->open(mode))
        throw EFOpenError(file->errorString());
    if (!readOnly)
        lockForWriting(*file);
    const qint64 size = file->size();
    // A trailing partial record is not counted: 40 bytes with RecordSize 16 gives 2.
    const qint64 count = size / RecordSize;
    // Reads at most RecordSize bytes, so the buffer must hold RecordSize bytes.
    const qint64 read = file->read(static_cast<char*>(buffer), qMin<qint64>(RecordSize, size));
    if (read < 0)
        throw EReadError(file->errorString());
    // Replace an earlier stream only once the new one is good, so a failed Open keeps the state.
    RecordCount = qint32(qMin<qint64>(count, std::numeric_limits<qint32>::max()));
    bytesRead = read;
    Stream = std::move(file);
}

void TSDB::create()
{
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw EFCreateError(file->errorString());
    // A created file is always read-write, so it is always locked.
    lockForWriting(*file);
    Stream = std::move(file);
}

Outcome TSDB::WriteCurrent(const void* buffer)
{
    try {
        if (!Stream)
            throw EWriteError(QStringLiteral("the file is not open"));
        if (!Stream->isWritable())
            throw EWriteError(QStringLiteral("the file is open for reading only"));
        // After Open the position sits just past the first record, so back is 0 and record 0 is
        // rewritten. After a create the position is 0, so back is negative and the write lands at
        // 0 with no seek. Each write moves the position past the record it wrote, so repeated
        // calls keep rewriting that same record.
        const qint64 back = Stream->pos() - RecordSize;
        if (back >= 0 && !Stream->seek(back))
            throw EWriteError(Stream->errorString());
        // A short write goes unreported; a write that fails outright does not.
        if (Stream->write(static_cast<const char*>(buffer), RecordSize) < 0)
            throw EWriteError(Stream->errorString());
    } catch (const std::exception& e) {
        qCWarning(lcSdb) << "write failed:" << e.what();
        return Outcome::failure(QStringLiteral("An Error Occurred: could not write to file: ") + FileName);
    }
    return Outcome::success();
}

void TSDB::Close()
{
    // Destroying the QFile closes it and so releases its flock. FileName, RecordCount, RecordSize
    // and Eof keep their values.
    Stream.reset();
}
