/*
 * Adapts the server socket's optional callback members to the TAstaServerHandler interface. Each
 * override checks the matching callback on the referenced socket and, when it is set, calls it.
 * The output arguments are prepared here as a default component or result, verified true, value 0,
 * an empty blob, or a copy of the params. The override returns whatever the callback left in them.
 * SubmitSQL, ExecSQLParamList and FetchMetaData fall back to the base class when their callback is
 * unset; the others then return those starting values or do nothing.
 */
#include "middleware/AstaCallbackHandler.h"

#include "middleware/AstaServerSocket.h"

// Only a reference is stored, so the socket must outlive this handler.
TAstaCallbackHandler::TAstaCallbackHandler(TAstaServerSocket& socket)
    : m_socket(socket)
{
}

void TAstaCallbackHandler::ClientConnect(TCustomWinSocket* Socket)
{
    // Connection events pass the socket itself as sender; the database events further down pass
    // their own Sender through.
    if (m_socket.OnClientConnect)
        m_socket.OnClientConnect(&m_socket, Socket);
}

void TAstaCallbackHandler::ClientDisconnect(TCustomWinSocket* Socket)
{
    if (m_socket.OnClientDisconnect)
        m_socket.OnClientDisconnect(&m_socket, Socket);
}

int TAstaCallbackHandler::ClientError(TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int ErrorCode)
{
    if (m_socket.OnClientError)
        m_socket.OnClientError(&m_socket, Socket, ErrorEvent, ErrorCode);
    return ErrorCode;
}

bool TAstaCallbackHandler::ClientLogin(
    const QString& UserName, const QString& Password, const QString& AppName)
{
    // With no login callback every login is accepted; a callback refuses by clearing verified.
    bool verified = true;
    if (m_socket.OnClientLogin)
        m_socket.OnClientLogin(&m_socket, UserName, Password, AppName, verified);
    return verified;
}

TAstaComponent TAstaCallbackHandler::ThreadedDBSupplyQuery(QObject* Sender, TCustomWinSocket* ClientSocket,
    asta::TThreadDbAction DBAction, const QString& DataBaseStr, bool CreateNew,
    asta::TAstaSelectSQLOptions SQLOptions)
{
    // Stays default-constructed when no callback is set or the callback leaves it alone.
    TAstaComponent query;
    if (m_socket.OnThreadedDBSupplyQuery)
        m_socket.OnThreadedDBSupplyQuery(
            Sender, ClientSocket, DBAction, DataBaseStr, CreateNew, query, SQLOptions);
    return query;
}

TAstaComponent TAstaCallbackHandler::ThreadedDBSupplySession(
    QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseString)
{
    TAstaComponent session;
    if (m_socket.OnThreadedDBSupplySession)
        m_socket.OnThreadedDBSupplySession(Sender, ClientSocket, DataBaseString, session);
    return session;
}

TAstaResultSet TAstaCallbackHandler::SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& DataBaseStr, const QString& SQLString,
    asta::TAstaSelectSQLOptions Options, const TAstaParamList& Params)
{
    // No callback: the base handler's behaviour applies unchanged.
    if (!m_socket.OnSubmitSQL)
        return TAstaServerHandler::SubmitSQL(
            Sender, ClientSocket, AQuery, DataBaseStr, SQLString, Options, Params);
    TAstaResultSet result;
    m_socket.OnSubmitSQL(Sender, ClientSocket, AQuery, DataBaseStr, SQLString, Options, Params, result);
    return result;
}

TAstaExecResult TAstaCallbackHandler::ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& DataBaseStr, const QString& SQLString,
    const TAstaParamList& ParamList)
{
    if (!m_socket.OnExecSQLParamList) {
        return TAstaServerHandler::ExecSQLParamList(
            Sender, ClientSocket, AQuery, DataBaseStr, SQLString, ParamList);
    }
    TAstaExecResult result;
    // The callback works on a local copy, so changes it makes to the list are not handed back to
    // the caller.
    TAstaParamList params = ParamList;
    m_socket.OnExecSQLParamList(
        Sender, ClientSocket, AQuery, DataBaseStr, SQLString, result.Result, result.ErrorMsg, params);
    return result;
}

void TAstaCallbackHandler::TransactionBegin(
    QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session, const QString& TransActionName)
{
    if (m_socket.OnTransactionBegin)
        m_socket.OnTransactionBegin(Sender, ClientSocket, Session, TransActionName);
}

void TAstaCallbackHandler::TransactionEnd(
    QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session, bool Success)
{
    if (m_socket.OnTransactionEnd)
        m_socket.OnTransactionEnd(Sender, ClientSocket, Session, Success);
}

qint32 TAstaCallbackHandler::InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& TheDatabase, const QString& TheTable,
    const QString& TheAutoIncField)
{
    // The caller receives 0 when no callback sets a value.
    qint32 value = 0;
    if (m_socket.OnInsertAutoIncrementFetch)
        m_socket.OnInsertAutoIncrementFetch(
            Sender, ClientSocket, AQuery, TheDatabase, TheTable, TheAutoIncField, value);
    return value;
}

QByteArray TAstaCallbackHandler::FetchBlob(QObject* Sender, TCustomWinSocket* ClientSocket,
    TAstaComponent& AQuery, const QString& DataBaseStr, const QString& TableName, const QString& FieldName,
    const QString& WhereString)
{
    // Empty when no callback supplies data.
    QByteArray blob;
    if (m_socket.OnFetchBlobEvent)
        m_socket.OnFetchBlobEvent(
            Sender, ClientSocket, AQuery, DataBaseStr, TableName, FieldName, WhereString, blob);
    return blob;
}

TAstaResultSet TAstaCallbackHandler::FetchMetaData(TCustomWinSocket* ClientSocket,
    asta::TAstaMetaData MetaRequest, const QString& DataBaseStr, const QString& Arg1, const QString& Arg2)
{
    if (!m_socket.OnFetchMetaData)
        return TAstaServerHandler::FetchMetaData(ClientSocket, MetaRequest, DataBaseStr, Arg1, Arg2);
    TAstaResultSet result;
    // This event has no Sender parameter, so the socket is passed in its place.
    m_socket.OnFetchMetaData(&m_socket, ClientSocket, MetaRequest, DataBaseStr, Arg1, Arg2, result);
    return result;
}

void TAstaCallbackHandler::CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg)
{
    if (m_socket.OnCodedMessage)
        m_socket.OnCodedMessage(&m_socket, ClientSocket, MsgID, Msg);
}

TAstaParamList TAstaCallbackHandler::CodedParamList(
    TCustomWinSocket* ClientSocket, qint32 MsgID, const TAstaParamList& Params)
{
    // Returned whether or not a callback ran, so without one the reply echoes the request's
    // params.
    TAstaParamList params = Params;
    if (m_socket.OnCodedParamList)
        m_socket.OnCodedParamList(&m_socket, ClientSocket, MsgID, params);
    return params;
}

void TAstaCallbackHandler::ShowServerMessage(const QString& Msg)
{
    if (m_socket.OnShowServerMessage)
        m_socket.OnShowServerMessage(&m_socket, Msg);
}

void TAstaCallbackHandler::Exception(TCustomWinSocket* ClientSocket, const std::exception& E)
{
    // Unlike the other callbacks, OnException receives no sender argument.
    if (m_socket.OnException)
        m_socket.OnException(ClientSocket, E);
}
