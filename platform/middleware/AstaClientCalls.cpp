// The client socket's calls of each kind of request: each builds its message, waits for
// the answer through Request() and checks the kind of what came back.
#include "middleware/AstaClientSocket.h"

#include "errors/Exceptions.h"

using namespace asta;
using K = TAstaMessageKind;

// Unlike the calls below, this does not wait for an answer; it throws at once when not connected.
// The request id comes from the socket's counter, but nothing is listed to wait for it.
void TAstaClientSocket::SendCodedMessage(qint32 MsgID, const QString& Msg)
{
    if (!Active())
        throw ESocketError(
            QStringLiteral("Not connected to the server at %1 port %2.").arg(Address).arg(Port));
    TAstaMessage message;
    message.Kind = K::CodedMessage;
    message.RequestId = m_nextRequestId++;
    message.Code = MsgID;
    message.Text = Msg;
    send(message);
}

namespace {
// Turns a reply of the wrong kind into ESocketError naming both kinds; error replies have already
// thrown inside Request.
void expectKind(const TAstaMessage& reply, TAstaMessageKind kind)
{
    if (reply.Kind != kind) {
        throw ESocketError(QStringLiteral("The server answered with a %1 where a %2 was expected.")
                               .arg(TAstaMessage::kindName(reply.Kind), TAstaMessage::kindName(kind)));
    }
}
} // namespace

TAstaParamList TAstaClientSocket::SendCodedParamList(qint32 MsgID, const TAstaParamList& Params)
{
    TAstaMessage request;
    request.Kind = K::CodedParamList;
    request.Code = MsgID;
    request.Params = Params;
    // Request assigns the RequestId, so none is set here.
    TAstaMessage reply = Request(std::move(request));
    expectKind(reply, K::CodedParamListReply);
    return std::move(reply.Params);
}

void TAstaClientSocket::StartTransaction(const QString& TransActionName)
{
    TAstaMessage request;
    request.Kind = K::TransactionBegin;
    request.Text = TransActionName;
    // An Ack carries nothing, so only its kind is checked.
    expectKind(Request(std::move(request)), K::Ack);
}

void TAstaClientSocket::EndTransaction(bool Success)
{
    TAstaMessage request;
    request.Kind = K::TransactionEnd;
    request.Flag = Success;
    expectKind(Request(std::move(request)), K::Ack);
}

qint32 TAstaClientSocket::GetAutoIncrementValue(const QString& TableName, const QString& FieldName)
{
    TAstaMessage request;
    request.Kind = K::AutoIncFetch;
    request.TableName = TableName;
    request.FieldName = FieldName;
    const TAstaMessage reply = Request(std::move(request));
    expectKind(reply, K::AutoIncReply);
    // The server's value travels back in Code.
    return reply.Code;
}

QByteArray TAstaClientSocket::FetchBlob(
    const QString& TableName, const QString& FieldName, const QString& WhereString)
{
    TAstaMessage request;
    request.Kind = K::BlobFetch;
    request.TableName = TableName;
    request.FieldName = FieldName;
    request.Where = WhereString;
    TAstaMessage reply = Request(std::move(request));
    expectKind(reply, K::BlobReply);
    return std::move(reply.Blob);
}

TAstaResultSet TAstaClientSocket::MetaDataRequest(
    TAstaMetaData Request_, const QString& Arg1, const QString& Arg2)
{
    TAstaMessage request;
    request.Kind = K::MetaData;
    // The request enum goes in Code, and Arg1 and Arg2 reuse the table and field name slots.
    request.Code = Request_;
    request.TableName = Arg1;
    request.FieldName = Arg2;
    TAstaMessage reply = Request(std::move(request));
    expectKind(reply, K::ResultSet);
    return std::move(reply.Result);
}
