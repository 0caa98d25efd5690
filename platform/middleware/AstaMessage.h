#pragma once
// One middleware message: its kind, the request id that ties a reply to its request, and
// the fields its kind uses (docs/protocol.md lists which). encodePayload/decodePayload
// turn the fields into the uncompressed payload and back.
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"

#include <QByteArray>
#include <QString>

class TAstaWireWriter;

enum class TAstaMessageKind : quint8 {
    Login = 1,
    LoginReply = 2,
    Select = 3,
    ResultSet = 4,
    ExecSQL = 5,
    ExecReply = 6,
    MetaData = 7,
    TransactionBegin = 8,
    TransactionEnd = 9,
    Ack = 10,
    AutoIncFetch = 11,
    AutoIncReply = 12,
    BlobFetch = 13,
    BlobReply = 14,
    CodedMessage = 15,
    CodedParamList = 16,
    CodedParamListReply = 17,
    Broadcast = 18,
    ErrorReply = 19,
};
constexpr quint8 astaLastMessageKind = 19;

struct TAstaMessage {
    // The longest SQL text and parameter value a request may carry: what the engine accepts
    // from a client session. Longer ones are refused while the request is decoded, before any
    // copy of them is made.
    static constexpr qsizetype MaxSQLBytes = 1000000;
    static constexpr qsizetype MaxValueBytes = 16 * 1024 * 1024;

    TAstaMessageKind Kind = TAstaMessageKind::Ack;
    quint32 RequestId = 0;

    QString UserName; // Login
    QString Password; // Login
    QString AppName; // Login
    QString DataBase; // Select, ExecSQL, MetaData, transactions, AutoIncFetch, BlobFetch
    QString SQL; // Select, ExecSQL
    quint32 Options = 0; // Select: TAstaSelectSQLOptions
    TAstaParamList Params; // Select, ExecSQL, CodedParamList, CodedParamListReply
    TAstaResultSet Result; // ResultSet
    bool Flag = false; // LoginReply: verified; ExecReply: result; TransactionEnd: success
    QString Text; // ExecReply: error text; TransactionBegin: name; CodedMessage, Broadcast, ErrorReply
    qint32 Code
        = 0; // MetaData: request kind; CodedMessage, CodedParamList(Reply): number; AutoIncReply: value
    QString TableName; // AutoIncFetch, BlobFetch; MetaData: Arg1
    QString FieldName; // AutoIncFetch, BlobFetch; MetaData: Arg2
    QString Where; // BlobFetch
    QByteArray Blob; // BlobReply

    QByteArray encodePayload() const;
    // Appends the payload to what w holds already.
    void encodePayload(TAstaWireWriter& w) const;
    // Raises EReadError when the payload does not hold exactly the fields of kind.
    static TAstaMessage decodePayload(quint8 kind, quint32 requestId, const QByteArray& payload);

    static bool isKnownKind(quint8 kind) { return kind >= 1 && kind <= astaLastMessageKind; }
    static QString kindName(TAstaMessageKind kind);
};
