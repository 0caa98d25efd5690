#pragma once
// TSDB: a file of records of one fixed size and no header; record n occupies the bytes
// n * RecordSize to (n + 1) * RecordSize - 1. Open reads the first record into the
// caller's buffer, WriteCurrent writes a record back over the one last read, Close closes
// the file. Open and WriteCurrent show nothing and never throw: each returns its failure as
// a plain message for the caller to show.
//
// Sharing: a read-write opener takes an exclusive advisory lock (flock) on the file and
// fails when another opener holds it, as a Windows opener that shares the file for reading
// only fails while another has it open for writing. A read-only opener takes no lock, so it
// never keeps others from opening the file. Only openers that use TSDB take part.
#include "Outcome.h"

#include <QFile>
#include <QString>
#include <memory>

class TSDB {
public:
    TSDB();
    ~TSDB();
    TSDB(const TSDB&) = delete;
    TSDB& operator=(const TSDB&) = delete;

    // Opens fileName, or creates it empty when it does not exist (then read-write, whatever
    // readOnly says). An existing file gives RecordCount and its first record in buffer.
    // Failure: "An Error Occurred: could not access " and the file's name.
    [[nodiscard]] Outcome Open(void* buffer, const QString& fileName, bool readOnly, qint32 recordSize);
    // Writes RecordSize bytes from buffer over the record last read (at offset 0 after a
    // create). Failure: "An Error Occurred: could not write to file: " and the file's name.
    [[nodiscard]] Outcome WriteCurrent(const void* buffer);
    void Close();

    QString FileName;
    std::unique_ptr<QFile> Stream; // the open file; none before Open and after Close
    qint16 Eof = 0; // -1 when the last Open read less than a whole record
    qint32 RecordCount = 0; // whole records when Open found the file
    qint32 RecordSize = 0;

private:
    void openExisting(void* buffer, bool readOnly, qint64& bytesRead);
    void create();
};
