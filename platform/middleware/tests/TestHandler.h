/*
 * Each override tests its matching std::function member and, when it is set, passes it the same
 * arguments and returns its result. When it is unset, the overrides that return a value forward to
 * TAstaServerHandler's own method. The void overrides then do nothing: they do not call the base.
 * A member is read on every call, so what a test assigns governs the calls that come after it. An
 * exception thrown by a lambda leaves the override as it is and reaches whoever called the
 * handler.
 */
#pragma once
// A server handler whose answers a test sets as lambdas, with the handler's own signatures;
// where none is set it does what TAstaServerHandler does.
#include "middleware/AstaServerHandler.h"

#include <functional>

namespace mwtest {

class TestHandler : public TAstaServerHandler {
public:
    // These notification members, like the other void ones, have no base fallback here: when unset
    // the event is simply dropped.
    std::function<void(TCustomWinSocket*)> onClientConnect;
    std::function<void(TCustomWinSocket*)> onClientDisconnect;
    // Receives the event and code, and returns the code the handler gives back; unset, the base
    // decides it.
    std::function<int(TCustomWinSocket*, asta::TErrorEvent, int)> onClientError;
    // Its bool is returned as it stands, and when unset the base's check applies.
    std::function<bool(const QString& user, const QString& password, const QString& app)> onClientLogin;
    std::function<void(QObject* session, TCustomWinSocket*, const QString& database)> onSessionStarted;
    std::function<void(QObject* session)> onSessionEnded;
    // The fixture's version throws EDatabaseError for some statements, and that exception leaves
    // SubmitSQL as it is.
    std::function<TAstaResultSet(QObject* sender, TCustomWinSocket*, const QString& database,
        const QString& sql, asta::TAstaSelectSQLOptions, const TAstaParamList&)>
        onSubmitSQL;
    std::function<TAstaExecResult(QObject* sender, TCustomWinSocket*, const QString& database,
        const QString& sql, const TAstaParamList&)>
        onExecSQLParamList;
    std::function<void(QObject* sender, TCustomWinSocket*, const QString& database, const QString& name)>
        onTransactionBegin;
    std::function<void(QObject* sender, TCustomWinSocket*, const QString& database, bool success)>
        onTransactionEnd;
    std::function<qint32(QObject* sender, TCustomWinSocket*, const QString& database, const QString& table,
        const QString& field)>
        onInsertAutoIncrementFetch;
    std::function<QByteArray(QObject* sender, TCustomWinSocket*, const QString& database,
        const QString& table, const QString& field, const QString& where)>
        onFetchBlob;
    std::function<TAstaResultSet(TCustomWinSocket*, asta::TAstaMetaData, const QString& database,
        const QString& arg1, const QString& arg2)>
        onFetchMetaData;
    std::function<void(TCustomWinSocket*, qint32 id, const QString& text)> onCodedMessage;
    std::function<TAstaParamList(TCustomWinSocket*, qint32 id, const TAstaParamList&)> onCodedParamList;
    std::function<void(const QString& text)> onShowServerMessage;
    std::function<void(TCustomWinSocket*, const std::exception&)> onException;

    void ClientConnect(TCustomWinSocket* Socket) override
    {
        if (onClientConnect)
            onClientConnect(Socket);
    }
    void ClientDisconnect(TCustomWinSocket* Socket) override
    {
        if (onClientDisconnect)
            onClientDisconnect(Socket);
    }
    int ClientError(TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int ErrorCode) override
    {
        // The conditional picks the lambda when it is set and otherwise the base, with the
        // arguments passed through unchanged.
        return onClientError ? onClientError(Socket, ErrorEvent, ErrorCode)
                             : TAstaServerHandler::ClientError(Socket, ErrorEvent, ErrorCode);
    }
    bool ClientLogin(const QString& UserName, const QString& Password, const QString& AppName) override
    {
        return onClientLogin ? onClientLogin(UserName, Password, AppName)
                             : TAstaServerHandler::ClientLogin(UserName, Password, AppName);
    }
    void SessionStarted(
        QObject* Session, TCustomWinSocket* ClientSocket, const QString& DataBaseString) override
    {
        if (onSessionStarted)
            onSessionStarted(Session, ClientSocket, DataBaseString);
    }
    void SessionEnded(QObject* Session) override
    {
        if (onSessionEnded)
            onSessionEnded(Session);
    }
    TAstaResultSet SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& SQLString, asta::TAstaSelectSQLOptions Options, const TAstaParamList& Params) override
    {
        // Unset, the base gets exactly the arguments this override received.
        if (!onSubmitSQL)
            return TAstaServerHandler::SubmitSQL(
                Sender, ClientSocket, DataBaseStr, SQLString, Options, Params);
        return onSubmitSQL(Sender, ClientSocket, DataBaseStr, SQLString, Options, Params);
    }
    TAstaExecResult ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& DataBaseStr, const QString& SQLString, const TAstaParamList& ParamList) override
    {
        // Same pattern as SubmitSQL: the base is called only when no lambda is set.
        if (!onExecSQLParamList)
            return TAstaServerHandler::ExecSQLParamList(
                Sender, ClientSocket, DataBaseStr, SQLString, ParamList);
        return onExecSQLParamList(Sender, ClientSocket, DataBaseStr, SQLString, ParamList);
    }
    void TransactionBegin(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& TransActionName) override
    {
        if (onTransactionBegin)
            onTransactionBegin(Sender, ClientSocket, DataBaseStr, TransActionName);
    }
    void TransactionEnd(
        QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr, bool Success) override
    {
        if (onTransactionEnd)
            onTransactionEnd(Sender, ClientSocket, DataBaseStr, Success);
    }
    qint32 InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket,
        const QString& TheDatabase, const QString& TheTable, const QString& TheAutoIncField) override
    {
        // An unset member forwards to the base implementation, so its return value is used.
        if (!onInsertAutoIncrementFetch)
            return TAstaServerHandler::InsertAutoIncrementFetch(
                Sender, ClientSocket, TheDatabase, TheTable, TheAutoIncField);
        return onInsertAutoIncrementFetch(Sender, ClientSocket, TheDatabase, TheTable, TheAutoIncField);
    }
    QByteArray FetchBlob(QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseStr,
        const QString& TableName, const QString& FieldName, const QString& WhereString) override
    {
        if (!onFetchBlob)
            return TAstaServerHandler::FetchBlob(
                Sender, ClientSocket, DataBaseStr, TableName, FieldName, WhereString);
        return onFetchBlob(Sender, ClientSocket, DataBaseStr, TableName, FieldName, WhereString);
    }
    TAstaResultSet FetchMetaData(TCustomWinSocket* ClientSocket, asta::TAstaMetaData MetaRequest,
        const QString& DataBaseStr, const QString& Arg1, const QString& Arg2) override
    {
        // The metadata request kind and both arguments are passed through untouched to whichever
        // side answers.
        return onFetchMetaData
            ? onFetchMetaData(ClientSocket, MetaRequest, DataBaseStr, Arg1, Arg2)
            : TAstaServerHandler::FetchMetaData(ClientSocket, MetaRequest, DataBaseStr, Arg1, Arg2);
    }
    void CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg) override
    {
        if (onCodedMessage)
            onCodedMessage(ClientSocket, MsgID, Msg);
    }
    TAstaParamList CodedParamList(
        TCustomWinSocket* ClientSocket, qint32 MsgID, const TAstaParamList& Params) override
    {
        // An unset member makes the base answer the parameter list.
        return onCodedParamList ? onCodedParamList(ClientSocket, MsgID, Params)
                                : TAstaServerHandler::CodedParamList(ClientSocket, MsgID, Params);
    }
    void ShowServerMessage(const QString& Msg) override
    {
        if (onShowServerMessage)
            onShowServerMessage(Msg);
    }
    void Exception(TCustomWinSocket* ClientSocket, const std::exception& E) override
    {
        // The lambda gets the same exception object by reference, not a copy, so its dynamic type
        // can still be tested.
        if (onException)
            onException(ClientSocket, E);
    }
};

} // namespace mwtest
