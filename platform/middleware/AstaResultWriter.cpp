#include "middleware/AstaResultWriter.h"

#include "errors/Exceptions.h"
#include "middleware/AstaReplyMeter.h"

#include <QtEndian>

TAstaResultWriter::TAstaResultWriter(qsizetype maxBytes)
    : m_maxBytes(maxBytes)
{
}

void TAstaResultWriter::writeHeader(TAstaWireWriter& writer, const QList<TAstaFieldDef>& fields)
{
    writer.u32(quint32(fields.size()));
    for (const TAstaFieldDef& f : fields) {
        writer.text(f.Name);
        writer.text(f.TypeName);
        writer.i32(f.Size);
    }
}

QByteArray TAstaResultWriter::encodeFields(const QList<TAstaFieldDef>& fields)
{
    TAstaWireWriter head;
    writeHeader(head, fields);
    return head.take();
}

void TAstaResultWriter::setFields(const QList<TAstaFieldDef>& fields)
{
    setEncodedFields(encodeFields(fields), int(fields.size()));
}

void TAstaResultWriter::setEncodedFields(const QByteArray& encoded, int fieldCount)
{
    // Room for the header, the row count and a row or two, in one allocation.
    m_writer.reserve(encoded.size() + 4 + 512);
    m_writer.raw(encoded);
    m_fieldCount = fieldCount;
    m_countAt = m_writer.data().size();
    m_writer.u32(0);
    m_revised.clear();
    checkSize();
}

void TAstaResultWriter::reviseFields(const QList<TAstaFieldDef>& fields)
{
    if (m_countAt < 0 || fields.size() != m_fieldCount)
        throw EDatabaseError(QStringLiteral("The result's fields changed while its rows were written."));
    TAstaWireWriter head;
    writeHeader(head, fields);
    m_revised = head.take();
    if (size() - m_countAt + m_revised.size() > m_maxBytes)
        refuse();
}

void TAstaResultWriter::addRow(const QList<QVariant>& row)
{
    for (int i = 0; i < m_fieldCount; ++i)
        m_writer.variant(i < row.size() ? row[i] : QVariant());
    ++m_rows;
    checkSize();
}

void TAstaResultWriter::checkSize()
{
    const qsizetype size = m_writer.data().size();
    if (size > m_maxBytes)
        refuse();
    if (size >= m_nextMeter) {
        // Told every 64 KiB: a small reply costs the meter nothing.
        m_nextMeter = size + 64 * 1024;
        if (TAstaReplyMeter* meter = TAstaReplyMeter::current()) {
            try {
                meter->grow(size);
            } catch (const EReplyDeferred&) {
                m_writer.take(); // the memory goes at once
                m_revised.clear();
                throw;
            }
        }
    }
}

void TAstaResultWriter::refuse()
{
    m_writer.take(); // the memory goes at once, not when the writer does
    m_revised.clear();
    throw EDatabaseError(
        QStringLiteral("The result of the select is larger than %1 bytes: narrow the select.")
            .arg(m_maxBytes));
}

TAstaResultSet TAstaResultWriter::take()
{
    if (m_countAt < 0)
        setFields({});
    QByteArray bytes = m_writer.take();
    if (!m_revised.isEmpty()) {
        // Mostly the fields come out as they went in (sizes from the table's own fields):
        // the header then stays where it is, with no copy of the rows behind it.
        if (QByteArrayView(bytes).first(m_countAt) != QByteArrayView(m_revised)) {
            bytes.replace(0, m_countAt, m_revised);
            m_countAt = m_revised.size();
        }
        m_revised.clear();
    }
    qToBigEndian(m_rows, bytes.data() + m_countAt);
    TAstaResultSet result;
    result.Encoded = std::move(bytes);
    m_countAt = -1;
    m_rows = 0;
    m_nextMeter = 64 * 1024;
    return result;
}
