#pragma once
// TAstaServerHandler: what a server does with its clients' requests. The server socket
// calls one handler object for every event and request and sends back what the functions
// return. Sender is the server socket, or for the database requests on a session thread
// that session's TAstaThread.
//
// A function reports a failure by TAstaServerSocket::SendErrorReply (the client gets that
// text instead of the reply; what the function returns is then not sent) or by throwing:
// the exception goes to Exception, and the client gets its message as an error reply
// unless an error reply was already sent.
#include "middleware/AstaParamList.h"
#include "middleware/AstaResultSet.h"
#include "middleware/AstaTypes.h"

#include <QByteArray>
#include <QString>
#include <exception>

class QObject;
class TCustomWinSocket;

// The outcome of a statement: whether it ran, and the error text the reply carries.
struct TAstaExecResult {
    bool Result = false;
    QString ErrorMsg;
};

class TAstaServerHandler {
public:
    virtual ~TAstaServerHandler() = default;

    // Connections (socket thread).
    virtual void ClientConnect(TCustomWinSocket* Socket);
    virtual void ClientDisconnect(TCustomWinSocket* Socket);
    // The error code left to report; 0 when the handler dealt with it.
    virtual int ClientError(TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int ErrorCode);
    // Whether the log-in is accepted.
    virtual bool ClientLogin(const QString& UserName, const QString& Password, const QString& AppName);

    // A session thread of the session models starts (socket thread, before it serves a
    // request) and ends (after its thread finished). Session is its TAstaThread, which the
    // database requests it serves get as Sender; ClientSocket is a persistent session's
    // client (null for a pooled session). What the session needs for its whole life (its
    // database module) the handler keeps under Session until SessionEnded.
    virtual void SessionStarted(
        QObject* Session, TCustomWinSocket* ClientSocket, const QString& DataBaseString);
    virtual void SessionEnded(QObject* Session);

    // Database requests (session threads in the session models). Each chooses the dataset
    // that serves it (Sender tells the session).
    virtual TAstaResultSet SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& DataBaseStr, const QString& SQLString, asta::TAstaSelectSQLOptions Options,
        const TAstaParamList& Params);
    virtual TAstaExecResult ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& DataBaseStr, const QString& SQLString, const TAstaParamList& ParamList);
    virtual void TransactionBegin(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& TransActionName);
    virtual void TransactionEnd(
        QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr, bool Success);
    virtual qint32 InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& TheDatabase, const QString& TheTable, const QString& TheAutoIncField);
    virtual QByteArray FetchBlob(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& TableName, const QString& FieldName, const QString& WhereString);

    // Whether the client's request may be served on a statement thread (set aside after its
    // slice, TAstaServerSocket::SetAside) rather than on the thread that serves it now; true
    // by default. A handler whose data of the client belongs to that thread says false.
    virtual bool MayServeAside(TCustomWinSocket* ClientSocket);

    // Requests served on the socket's thread.
    virtual TAstaResultSet FetchMetaData(TCustomWinSocket* ClientSocket, asta::TAstaMetaData MetaRequest,
        const QString& DataBaseStr, const QString& Arg1, const QString& Arg2);
    virtual void CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg);
    // The parameter list that goes back to the client (Params as it came by default).
    virtual TAstaParamList CodedParamList(
        TCustomWinSocket* ClientSocket, qint32 MsgID, const TAstaParamList& Params);
    // A message of the middleware itself (socket thread).
    virtual void ShowServerMessage(const QString& Msg);
    // An exception escaped a function while ClientSocket's request was served (on that
    // function's thread), or a socket problem (ClientSocket null).
    virtual void Exception(TCustomWinSocket* ClientSocket, const std::exception& E);
};
