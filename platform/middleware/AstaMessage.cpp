/*
 * Turns a TAstaMessage into the bytes of its payload and back, with one fixed field order for each
 * kind, and names each kind in readable text. encodePayload writes and decodePayload reads the
 * same fields in the same order, so a field added to a kind must be added in both switches alike.
 * The kind and the request id travel in the frame head, not in the payload. decodePayload checks
 * the kind, reads that kind's fields, and then asks the reader to be at the end of the payload.
 */
#include "middleware/AstaMessage.h"

#include "errors/Exceptions.h"
#include "middleware/AstaWireReader.h"
#include "middleware/AstaWireWriter.h"

using K = TAstaMessageKind;

// Uses no writer at all when the result set was encoded before: those bytes are already the whole
// payload, the same ones the writer overload copies in with raw().
QByteArray TAstaMessage::encodePayload() const
{
    if (Kind == K::ResultSet && !Result.Encoded.isEmpty())
        return Result.Encoded; // the result is the whole payload
    TAstaWireWriter w;
    encodePayload(w);
    return w.take();
}

// Appends to whatever w already holds. encodeFrame hands in a writer that holds the frame head's
// room first, which is why the reserves below add w.data().size().
void TAstaMessage::encodePayload(TAstaWireWriter& w) const
{
    switch (Kind) {
    case K::Login:
        w.text(UserName);
        w.text(Password);
        w.text(AppName);
        break;
    case K::LoginReply:
        w.boolean(Flag);
        break;
    case K::Select:
        // Room for the texts as UTF-8 at most, so that writing them moves nothing.
        w.reserve(w.data().size() + 64 + 3 * (DataBase.size() + SQL.size()));
        w.text(DataBase);
        w.text(SQL);
        w.u32(Options);
        w.paramList(Params);
        break;
    // Encoded bytes must be in the layout that r.resultSet() reads back, because decodePayload
    // does not tell apart the two ways of writing a result.
    case K::ResultSet:
        if (!Result.Encoded.isEmpty())
            w.raw(Result.Encoded); // the result is the whole payload
        else
            w.resultSet(Result);
        break;
    case K::ExecSQL:
        w.reserve(w.data().size() + 64 + 3 * (DataBase.size() + SQL.size()));
        w.text(DataBase);
        w.text(SQL);
        w.paramList(Params);
        break;
    case K::ExecReply:
        w.boolean(Flag);
        w.text(Text);
        break;
    case K::MetaData:
        w.i32(Code);
        w.text(DataBase);
        w.text(TableName);
        w.text(FieldName);
        break;
    case K::TransactionBegin:
        w.text(DataBase);
        w.text(Text);
        break;
    case K::TransactionEnd:
        w.text(DataBase);
        w.boolean(Flag);
        break;
    // An acknowledgement has no fields: its payload is empty, and decoding it reads nothing before
    // the end check.
    case K::Ack:
        break;
    case K::AutoIncFetch:
        w.text(DataBase);
        w.text(TableName);
        w.text(FieldName);
        break;
    case K::AutoIncReply:
        w.i32(Code);
        break;
    case K::BlobFetch:
        w.text(DataBase);
        w.text(TableName);
        w.text(FieldName);
        w.text(Where);
        break;
    case K::BlobReply:
        w.bytes(Blob);
        break;
    case K::CodedMessage:
        w.i32(Code);
        w.text(Text);
        break;
    // The coded request and its reply share one layout, as do Broadcast and ErrorReply below.
    case K::CodedParamList:
    case K::CodedParamListReply:
        w.i32(Code);
        w.paramList(Params);
        break;
    case K::Broadcast:
    case K::ErrorReply:
        w.text(Text);
        break;
    }
}

TAstaMessage TAstaMessage::decodePayload(quint8 kind, quint32 requestId, const QByteArray& payload)
{
    // The kind is checked before the cast to TAstaMessageKind, so an unknown byte raises
    // EReadError instead of reaching the switch.
    if (!isKnownKind(kind))
        throw EReadError(QStringLiteral("Unknown message kind %1").arg(kind));
    TAstaMessage m;
    m.Kind = K(kind);
    m.RequestId = requestId;
    TAstaWireReader r(payload);
    switch (m.Kind) {
    case K::Login:
        m.UserName = r.text();
        m.Password = r.text();
        m.AppName = r.text();
        break;
    case K::LoginReply:
        m.Flag = r.boolean();
        break;
    case K::Select:
        m.DataBase = r.text();
        // The SQL text and the parameter values of Select and ExecSQL are read with the
        // MaxSQLBytes and MaxValueBytes limits. The other texts, and the coded parameter lists,
        // are read without such an argument.
        m.SQL = r.text(MaxSQLBytes);
        m.Options = r.u32();
        m.Params = r.paramList(MaxValueBytes);
        break;
    case K::ResultSet:
        m.Result = r.resultSet();
        break;
    case K::ExecSQL:
        m.DataBase = r.text();
        m.SQL = r.text(MaxSQLBytes);
        m.Params = r.paramList(MaxValueBytes);
        break;
    case K::ExecReply:
        m.Flag = r.boolean();
        m.Text = r.text();
        break;
    case K::MetaData:
        m.Code = r.i32();
        m.DataBase = r.text();
        m.TableName = r.text();
        m.FieldName = r.text();
        break;
    case K::TransactionBegin:
        m.DataBase = r.text();
        m.Text = r.text();
        break;
    case K::TransactionEnd:
        m.DataBase = r.text();
        m.Flag = r.boolean();
        break;
    case K::Ack:
        break;
    case K::AutoIncFetch:
        m.DataBase = r.text();
        m.TableName = r.text();
        m.FieldName = r.text();
        break;
    case K::AutoIncReply:
        m.Code = r.i32();
        break;
    case K::BlobFetch:
        m.DataBase = r.text();
        m.TableName = r.text();
        m.FieldName = r.text();
        m.Where = r.text();
        break;
    case K::BlobReply:
        m.Blob = r.bytes();
        break;
    case K::CodedMessage:
        m.Code = r.i32();
        m.Text = r.text();
        break;
    case K::CodedParamList:
    case K::CodedParamListReply:
        m.Code = r.i32();
        m.Params = r.paramList();
        break;
    case K::Broadcast:
    case K::ErrorReply:
        m.Text = r.text();
        break;
    }
    // This is called for every kind, Ack included, once its fields have been read.
    r.expectEnd();
    return m;
}

QString TAstaMessage::kindName(TAstaMessageKind kind)
{
    switch (kind) {
    case K::Login:
        return QStringLiteral("log-in");
    case K::LoginReply:
        return QStringLiteral("log-in reply");
    case K::Select:
        return QStringLiteral("select");
    case K::ResultSet:
        return QStringLiteral("result set");
    case K::ExecSQL:
        return QStringLiteral("statement");
    case K::ExecReply:
        return QStringLiteral("statement reply");
    case K::MetaData:
        return QStringLiteral("metadata request");
    case K::TransactionBegin:
        return QStringLiteral("transaction begin");
    case K::TransactionEnd:
        return QStringLiteral("transaction end");
    case K::Ack:
        return QStringLiteral("acknowledgement");
    case K::AutoIncFetch:
        return QStringLiteral("auto-increment fetch");
    case K::AutoIncReply:
        return QStringLiteral("auto-increment reply");
    case K::BlobFetch:
        return QStringLiteral("blob fetch");
    case K::BlobReply:
        return QStringLiteral("blob reply");
    case K::CodedMessage:
        return QStringLiteral("coded message");
    case K::CodedParamList:
        return QStringLiteral("coded parameter list");
    case K::CodedParamListReply:
        return QStringLiteral("coded parameter list reply");
    case K::Broadcast:
        return QStringLiteral("broadcast");
    case K::ErrorReply:
        return QStringLiteral("error reply");
    }
    // Reached only by a value outside the named kinds, such as one cast from an unchecked byte,
    // because the switch returns for each enumerator.
    return QStringLiteral("unknown");
}
