#pragma once
// Builds a result set in its wire form row by row, as a server reads the rows: no row is
// held in any other form, and the result is refused (EDatabaseError) as
// soon as its bytes pass the limit, not after every row has been read. Its size is reported
// to the thread's reply meter as it grows (AstaReplyMeter.h).
#include "middleware/AstaResultSet.h"
#include "middleware/AstaWireWriter.h"

class TAstaResultWriter {
public:
    explicit TAstaResultWriter(qsizetype maxBytes);

    // Fields first, once; then the rows.
    void setFields(const QList<TAstaFieldDef>& fields);
    // The same with the fields already encoded (encodeFields): a caller that writes the same
    // fields again and again encodes them once.
    void setEncodedFields(const QByteArray& encoded, int fieldCount);
    static QByteArray encodeFields(const QList<TAstaFieldDef>& fields);
    // The same fields again after the rows, where the rows decided their sizes or types: the
    // result is taken with these.
    void reviseFields(const QList<TAstaFieldDef>& fields);
    // Raises EDatabaseError when the result passes the limit with this row.
    void addRow(const QList<QVariant>& row);
    qsizetype size() const { return m_writer.data().size(); }
    // The result, ready to send (its Encoded form); the writer is empty afterwards.
    TAstaResultSet take();

private:
    void checkSize();
    [[noreturn]] void refuse();
    static void writeHeader(TAstaWireWriter& writer, const QList<TAstaFieldDef>& fields);

    qsizetype m_maxBytes;
    qsizetype m_nextMeter = 64 * 1024; // the size at which the meter is told next
    TAstaWireWriter m_writer;
    qsizetype m_countAt = -1; // where the row count stands
    int m_fieldCount = 0;
    quint32 m_rows = 0;
    QByteArray m_revised; // the header to take the result with (empty: as written)
};
