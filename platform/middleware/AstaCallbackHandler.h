/*
 * Declares the default handler that routes every TAstaServerHandler event to a callback member of
 * TAstaServerSocket. It holds only a reference to the socket, taken in the constructor. Each
 * override reads the socket's callbacks when the event arrives, so a callback set or cleared while
 * the server runs applies from the next event on.
 */
#pragma once
// TAstaCallbackHandler: the server socket's handler while no other is set. It passes each
// event to the socket's On... callback when one is set, and does what TAstaServerHandler
// does otherwise: small servers and tests fill in a few callbacks instead of writing a
// handler class.
#include "middleware/AstaServerHandler.h"

// A forward declaration suffices because only a reference is held; the .cpp includes the full
// type.
class TAstaServerSocket;

class TAstaCallbackHandler : public TAstaServerHandler {
public:
    // Explicit, so a socket never converts implicitly into a handler.
    explicit TAstaCallbackHandler(TAstaServerSocket& socket);

    void ClientConnect(TCustomWinSocket* Socket) override;
    void ClientDisconnect(TCustomWinSocket* Socket) override;
    int ClientError(TCustomWinSocket* Socket, asta::TErrorEvent ErrorEvent, int ErrorCode) override;
    // True when the socket has no login callback.
    bool ClientLogin(const QString& UserName, const QString& Password, const QString& AppName) override;
    TAstaComponent ThreadedDBSupplyQuery(QObject* Sender, TCustomWinSocket* ClientSocket,
        asta::TThreadDbAction DBAction, const QString& DataBaseStr, bool CreateNew,
        asta::TAstaSelectSQLOptions SQLOptions) override;
    TAstaComponent ThreadedDBSupplySession(
        QObject* Sender, TCustomWinSocket* ClientSocket, const QString& DataBaseString) override;
    TAstaResultSet SubmitSQL(QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
        const QString& DataBaseStr, const QString& SQLString, asta::TAstaSelectSQLOptions Options,
        const TAstaParamList& Params) override;
    TAstaExecResult ExecSQLParamList(QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
        const QString& DataBaseStr, const QString& SQLString, const TAstaParamList& ParamList) override;
    void TransactionBegin(QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session,
        const QString& TransActionName) override;
    void TransactionEnd(
        QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& Session, bool Success) override;
    qint32 InsertAutoIncrementFetch(QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
        const QString& TheDatabase, const QString& TheTable, const QString& TheAutoIncField) override;
    QByteArray FetchBlob(QObject* Sender, TCustomWinSocket* ClientSocket, TAstaComponent& AQuery,
        const QString& DataBaseStr, const QString& TableName, const QString& FieldName,
        const QString& WhereString) override;
    TAstaResultSet FetchMetaData(TCustomWinSocket* ClientSocket, asta::TAstaMetaData MetaRequest,
        const QString& DataBaseStr, const QString& Arg1, const QString& Arg2) override;
    void CodedMessage(TCustomWinSocket* ClientSocket, qint32 MsgID, const QString& Msg) override;
    // Returns the params after the callback has had the chance to change them.
    TAstaParamList CodedParamList(
        TCustomWinSocket* ClientSocket, qint32 MsgID, const TAstaParamList& Params) override;
    void ShowServerMessage(const QString& Msg) override;
    void Exception(TCustomWinSocket* ClientSocket, const std::exception& E) override;

private:
    // Not owned; as a reference member it also makes the class non-copy-assignable.
    TAstaServerSocket& m_socket;
};
