#pragma once
// Reads the primitive values of the wire format from a byte array that came from a peer.
// Every read checks the bytes that remain, so no length or count in the data can make it
// read past the end or reserve more than the data could hold; a malformed value raises
// EReadError.
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"

#include <QByteArray>

class TAstaWireReader {
public:
    // Most items a parameter list may hold: the engine binds no more parameters to a
    // statement, and a list of millions of empty items would cost far more memory than the
    // few bytes each takes on the wire.
    static constexpr quint32 MaxParamCount = 32766;
    // Most fields a result set may hold (the engine's own column limit).
    static constexpr quint32 MaxFieldCount = 32767;

    explicit TAstaWireReader(const QByteArray& data)
        : m_data(data)
    {
    }

    quint8 u8();
    quint32 u32();
    qint32 i32() { return qint32(u32()); }
    qint64 i64();
    bool boolean();
    double f64();
    // maxBytes >= 0: a longer item is refused (EReadError) before anything is built from it.
    QString text(qsizetype maxBytes = -1);
    QByteArray bytes(qsizetype maxBytes = -1);
    QVariant variant(qsizetype maxBytes = -1); // maxBytes for texts and bytes
    TAstaParamList paramList(qsizetype maxValueBytes = -1);
    TAstaResultSet resultSet();
    // Takes the rows of a result that its owner is done with: the next small result read
    // on this thread fills their lists again instead of allocating new ones. Lists that
    // are shared, and large results, are left to their owner.
    static void recycleRows(QList<QList<QVariant>>&& rows);

    bool atEnd() const { return m_pos == m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    // Raises EReadError unless every byte was read.
    void expectEnd() const;

private:
    const char* take(qsizetype n);
    // The length of a text or bytes item, checked against what remains and maxBytes.
    qsizetype length(qsizetype maxBytes);
    // A count of items of at least minItemSize bytes each, checked against what remains
    // and against limit, before anything is built from it.
    quint32 count(qsizetype minItemSize, quint32 limit);

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_zoneChecked = false; // a date-time was read: the time zone was looked at
};
