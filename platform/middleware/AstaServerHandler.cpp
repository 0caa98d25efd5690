// The handler's defaults: a server that accepts everyone and answers no database request.
#include "middleware/AstaServerHandler.h"

#include "errors/Exceptions.h"

// ClientConnect and ClientDisconnect do nothing by default, so a handler that overrides neither
// lets every connection in and out without any work of its own.
void TAstaServerHandler::ClientConnect(TCustomWinSocket*) { }

void TAstaServerHandler::ClientDisconnect(TCustomWinSocket*) { }

// ErrorCode goes back unchanged, which by the header's rule means the error is still left to
// report; only a return of 0 says the handler dealt with it.
int TAstaServerHandler::ClientError(TCustomWinSocket*, asta::TErrorEvent, int ErrorCode)
{
    return ErrorCode;
}

// Every log-in is accepted by default, so serveRequest sets m_loggedIn for any user name, password
// and application name.
bool TAstaServerHandler::ClientLogin(const QString&, const QString&, const QString&)
{
    return true;
}

void TAstaServerHandler::SessionStarted(QObject*, TCustomWinSocket*, const QString&) { }

void TAstaServerHandler::SessionEnded(QObject*) { }

TAstaResultSet TAstaServerHandler::SubmitSQL(QObject*, TCustomWinSocket*, const QString&, const QString&,
    asta::TAstaSelectSQLOptions, const TAstaParamList&)
{
    // The default throws rather than returning an empty result set, so by the header's rule the
    // client gets this text as an error reply and the exception goes to Exception.
    throw EDatabaseError(QStringLiteral("The server does not answer SQL selects."));
}

TAstaExecResult TAstaServerHandler::ExecSQLParamList(
    QObject*, TCustomWinSocket*, const QString&, const QString&, const TAstaParamList&)
{
    throw EDatabaseError(QStringLiteral("The server does not execute SQL statements."));
}

void TAstaServerHandler::TransactionBegin(QObject*, TCustomWinSocket*, const QString&, const QString&) { }

void TAstaServerHandler::TransactionEnd(QObject*, TCustomWinSocket*, const QString&, bool) { }

// No row is inserted: 0 goes back to the client as the fetched value.
qint32 TAstaServerHandler::InsertAutoIncrementFetch(
    QObject*, TCustomWinSocket*, const QString&, const QString&, const QString&)
{
    return 0;
}

// An empty byte array goes back as the blob.
QByteArray TAstaServerHandler::FetchBlob(
    QObject*, TCustomWinSocket*, const QString&, const QString&, const QString&, const QString&)
{
    return {};
}

TAstaResultSet TAstaServerHandler::FetchMetaData(
    TCustomWinSocket*, asta::TAstaMetaData, const QString&, const QString&, const QString&)
{
    throw EDatabaseError(QStringLiteral("The server does not answer metadata requests."));
}

// With true, any client's request may move to a statement thread when its reply is set aside.
bool TAstaServerHandler::MayServeAside(TCustomWinSocket*)
{
    return true;
}

void TAstaServerHandler::CodedMessage(TCustomWinSocket*, qint32, const QString&) { }

// The client gets back exactly the parameters it sent.
TAstaParamList TAstaServerHandler::CodedParamList(TCustomWinSocket*, qint32, const TAstaParamList& Params)
{
    return Params;
}

void TAstaServerHandler::ShowServerMessage(const QString&) { }

void TAstaServerHandler::Exception(TCustomWinSocket*, const std::exception&) { }
