#pragma once
// Writes the primitive values of the wire format (docs/protocol.md) into a byte array:
// integers big-endian, texts as UTF-8 with a 32-bit length, typed values with a tag byte.
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"

#include <QByteArray>

class TAstaWireWriter {
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u32(quint32 v);
    void i32(qint32 v) { u32(quint32(v)); }
    void i64(qint64 v);
    void boolean(bool v) { u8(v ? 1 : 0); }
    void f64(double v);
    void text(const QString& v);
    void bytes(const QByteArray& v);
    void variant(const QVariant& v);
    void paramList(const TAstaParamList& params);
    void resultSet(const TAstaResultSet& result);
    // Bytes already in the wire form, as they are.
    void raw(QByteArrayView v) { m_data.append(v); }
    void reserve(qsizetype size) { m_data.reserve(size); }

    const QByteArray& data() const { return m_data; }
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};
