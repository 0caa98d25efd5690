#include "middleware/AstaResultWriter.h"

#include "errors/Exceptions.h"

#include <QtEndian>

TAstaResultWriter::TAstaResultWriter(qsizetype maxBytes)
    : m_maxBytes(maxBytes)
{
}

void TAstaResultWriter::setFields(const QList<TAstaFieldDef>& fields)
{
    m_writer.u32(quint32(fields.size()));
    for (const TAstaFieldDef& f : fields) {
        m_writer.text(f.Name);
        m_writer.text(f.TypeName);
        m_writer.i32(f.Size);
    }
    m_fieldCount = int(fields.size());
    m_countAt = m_writer.data().size();
    m_writer.u32(0);
    checkSize();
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
    if (m_writer.data().size() <= m_maxBytes)
        return;
    m_writer.take(); // the memory goes at once, not when the writer does
    throw EDatabaseError(
        QStringLiteral("The result of the select is larger than %1 bytes: narrow the select.")
            .arg(m_maxBytes));
}

TAstaResultSet TAstaResultWriter::take()
{
    if (m_countAt < 0)
        setFields({});
    QByteArray bytes = m_writer.take();
    qToBigEndian(m_rows, bytes.data() + m_countAt);
    TAstaResultSet result;
    result.Encoded = std::move(bytes);
    m_countAt = -1;
    m_rows = 0;
    return result;
}
