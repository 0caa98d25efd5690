// A client and the server socket in the single-session model: SQL selects and statements,
// error replies, coded messages and broadcasts, coded parameter lists, transactions,
// auto-increment, blob and metadata requests, the client list.
#include "MiddlewareFixture.h"

using namespace mwtest;

namespace {
// Adds nothing to ServerFixture; the server, handler, connectClient, waitFor, eventLog and the
// recorded senders, threads, lastSQL and lastParams that these tests use all come from it.
class MiddlewareEndToEnd : public ServerFixture { };
} // namespace

TEST_F(MiddlewareEndToEnd, SelectReturnsRowsThatTheDataSetReads)
{
    TAstaClientSocket* socket = connectClient();
    TAstaClientDataSet qry;
    qry.AstaClientSocket = socket;
    qry.SQL = "SELECT EmployeeID,Type,LastIn,Note FROM Employees";
    qry.Open();
    ASSERT_TRUE(qry.Active());
    EXPECT_EQ(qry.RecordCount(), 2);
    EXPECT_FALSE(qry.Eof());
    // Field lookup ignores case: "employeeid" finds the EmployeeID column.
    EXPECT_EQ(qry.FieldByName("employeeid").AsString(), "ann");
    // The size and type checked here come from the field definitions in the server's result set,
    // not from the value "ann".
    EXPECT_EQ(qry.FieldByName("EmployeeID").Size(), 15);
    EXPECT_EQ(qry.FieldByName("EmployeeID").DataType(), asta::ftString);
    EXPECT_EQ(qry.FieldByName("Type").AsInteger(), 3);
    EXPECT_EQ(qry.FieldByName("LastIn").AsDateTime(), QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5)));
    EXPECT_EQ(qry.FieldByName("Note").AsString(), "it's me");
    qry.Next();
    EXPECT_EQ(qry.FieldByName("EmployeeID").AsString(), "bob");
    // The second row's LastIn is null, and it reads as 0 through AsInteger; an empty Note reads as
    // an empty string.
    EXPECT_TRUE(qry.FieldByName("LastIn").IsNull());
    EXPECT_EQ(qry.FieldByName("Note").AsString(), "");
    EXPECT_EQ(qry.FieldByName("LastIn").AsInteger(), 0);
    qry.Next();
    // Moving past the last of the two rows sets Eof; First on the next line goes back to row one.
    EXPECT_TRUE(qry.Eof());
    qry.First();
    EXPECT_EQ(qry.FieldByName("EmployeeID").AsString(), "ann");
    // FieldByName throws for an unknown name, while FindField, used after Close in the next test,
    // returns nullptr instead.
    EXPECT_THROW(qry.FieldByName("Missing"), EDatabaseError);
    qry.Close();
    EXPECT_FALSE(qry.Active());
    // A closed dataset also reports Eof, as if it had no rows.
    EXPECT_TRUE(qry.Eof());
    // QList::value returns nullptr when nothing was recorded, so a handler that never ran fails
    // this check instead of crashing.
    EXPECT_EQ(senders.value(0), server.get()); // single session: the socket is the sender
    // The handler ran on the application's main thread.
    EXPECT_EQ(threads.value(0), qApp->thread());
}

// One dataset running statements in turn, each twice: every result has its own fields, and
// a closed dataset none.
TEST_F(MiddlewareEndToEnd, DataSetRunningStatementsInTurnHasEachOnesFields)
{
    // The handler answers with the columns the select names.
    handler.onSubmitSQL = [](QObject*, TCustomWinSocket*, const QString&, const QString& sql,
                              asta::TAstaSelectSQLOptions, const TAstaParamList&) {
        const TAstaResultSet all = employees();
        // The second space-separated word lists the columns. For "SELECT Type,LastIn,Note FROM
        // Employees" this gives Type, LastIn and Note, in the statement's order rather than the
        // table's.
        const QStringList names = sql.section(' ', 1, 1).split(',');
        TAstaResultSet r;
        for (const QString& name : names) {
            for (qsizetype i = 0; i < all.Fields.size(); ++i) {
                // A name that matches no column is skipped, so the result then has fewer fields
                // than the statement names.
                if (all.Fields[i].Name != name)
                    continue;
                r.Fields << all.Fields[i];
                // Each resize is to the same row count, so only the first match grows the list,
                // and the values already appended stay.
                r.Rows.resize(all.Rows.size());
                for (qsizetype row = 0; row < all.Rows.size(); ++row)
                    r.Rows[row] << all.Rows[row][i];
            }
        }
        return r;
    };
    TAstaClientSocket* socket = connectClient();
    TAstaClientDataSet qry;
    qry.AstaClientSocket = socket;
    struct Case {
        const char* sql;
        QStringList fields;
        asta::TFieldType firstType;
    };
    // The first types are those of the employees() columns: EmployeeID ftString, Type ftWord,
    // LastIn ftDateTime and Note ftMemo.
    const Case cases[] = {
        { "SELECT EmployeeID,Type FROM Employees", { "EmployeeID", "Type" }, asta::ftString },
        { "SELECT Type,LastIn,Note FROM Employees", { "Type", "LastIn", "Note" }, asta::ftWord },
        { "SELECT LastIn FROM Employees", { "LastIn" }, asta::ftDateTime },
        { "SELECT Note,EmployeeID FROM Employees", { "Note", "EmployeeID" }, asta::ftMemo },
    };
    // Two rounds of four statements, each run twice, so every statement follows both a different
    // statement and itself. Field definitions kept from the previous result would show up in one
    // of these orders.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            for (int repeat = 0; repeat < 2; ++repeat) {
                SCOPED_TRACE(testing::Message() << c.sql << ", run " << repeat);
                qry.SQL = c.sql;
                qry.Open();
                QStringList names;
                for (int i = 0; i < qry.FieldCount(); ++i) {
                    names << qry.Fields(i).FieldName();
                    // A field's Index must equal its position in the new result, not its position
                    // in an earlier one.
                    EXPECT_EQ(qry.Fields(i).Index(), i);
                }
                EXPECT_EQ(names, c.fields);
                EXPECT_EQ(qry.Fields(0).DataType(), c.firstType);
                // The value found by name and the value at the last position must be the same
                // cell.
                EXPECT_EQ(qry.FieldByName(c.fields.last()).Value(), qry.currentValue(qry.FieldCount() - 1));
                qry.Close();
                EXPECT_EQ(qry.FieldCount(), 0);
                EXPECT_EQ(qry.FindField(c.fields.first()), nullptr);
            }
        }
    }
}

TEST_F(MiddlewareEndToEnd, ServerErrorsRaiseWithTheServersTextAndTheConnectionGoesOn)
{
    TAstaClientSocket* socket = connectClient();
    TAstaClientDataSet qry;
    qry.AstaClientSocket = socket;

    qry.SQL = "SELECT * FROM Nope";
    try {
        qry.Open();
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Table Nope does not exist");
    }
    // A failed Open leaves the dataset inactive, and the same socket serves the next requests.
    EXPECT_FALSE(qry.Active());

    qry.SQL = "FAIL UPDATE Employees SET x=1";
    try {
        qry.ExecSQL();
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        // The expected texts come from the fixture's handler, and the client raises each one
        // unchanged as EDatabaseError.
        EXPECT_EQ(e.message(), "Exec SQL no such column");
    }

    // A parameter that does not convert: the handler's exception becomes the reply.
    qry.SQL = "TYPED UPDATE Employees SET Type=:T";
    // The declared type is ftInteger but the value is the text "abc", so the conversion fails on
    // the server side.
    qry.Params.Add("T", asta::ftInteger, QString("abc"));
    try {
        qry.ExecSQL();
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid integer value");
    }

    // Clearing the parameters keeps T from travelling with the select. The select returning both
    // rows shows that the connection survived three errors.
    qry.Params.Clear();
    qry.SQL = "SELECT * FROM Employees";
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 2);
}

TEST_F(MiddlewareEndToEnd, ExecSQLCarriesNamedTypedParameters)
{
    TAstaClientSocket* socket = connectClient();
    TAstaClientDataSet qry;
    qry.AstaClientSocket = socket;
    qry.SQL = "UPDATE Employees SET Note=:A, Type=:B WHERE EmployeeID=:C";
    qry.Params.Add("A", asta::ftString, QString("x"));
    qry.Params.Add("B", asta::ftInteger, 5);
    // An invalid QVariant travels as a null value; the check on lastParams[2] confirms it arrives
    // null.
    qry.Params.Add("C", asta::ftString, QVariant());
    // A thousand zero bytes show that a blob keeps its full length, zero bytes included.
    qry.Params.Add("D", asta::ftBlob, QByteArray(1000, '\0'));
    qry.Params.Add("E", asta::ftDateTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    qry.Params.Add("F", asta::ftBoolean, true);
    qry.Params.Add("G", asta::ftFloat, 2.5);
    qry.ExecSQL();
    EXPECT_EQ(lastSQL, qry.SQL);
    // The whole list arrives equal, D to G included, even though the statement names only A, B and
    // C.
    EXPECT_EQ(lastParams, qry.Params);
    EXPECT_TRUE(lastParams[2].IsNull());
    EXPECT_EQ(lastParams[3].AsBlob().size(), 1000);
    // Parameter lookup by name ignores case: "b" finds B.
    EXPECT_EQ(lastParams.ParamByName("b").AsInteger(), 5);
    EXPECT_EQ(lastParams[4].AsDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
}

TEST_F(MiddlewareEndToEnd, CodedMessageIsBroadcastToEveryClientTheSenderIncluded)
{
    TAstaClientSocket* a = connectClient("a");
    TAstaClientSocket* b = connectClient("b");
    QStringList gotA, gotB;
    a->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotA << s; };
    b->OnServerBroadcast = [&](TAstaClientSocket*, const QString& s) { gotB << s; };
    a->SendCodedMessage(1900, "REQUEST|ann|bob|0");
    // Only number 1900 with non-empty text is relayed, so of the four messages sent, just the
    // first and the last reach both clients.
    a->SendCodedMessage(1900, ""); // nothing is broadcast for an empty text
    a->SendCodedMessage(1234, "not relayed");
    a->SendCodedMessage(1900, "second");
    ASSERT_TRUE(waitFor([&] { return gotA.size() == 2 && gotB.size() == 2; }));
    EXPECT_EQ(gotA, QStringList({ "REQUEST|ann|bob|0", "second" }));
    // The sender gets its own broadcast, in the same order as the other client.
    EXPECT_EQ(gotB, gotA);

    // The server sends text to one client alone as a coded message.
    QList<QPair<int, QString>> coded;
    b->OnCodedMessage = [&](TAstaClientSocket*, qint32 id, const QString& s) { coded.append({ id, s }); };
    const auto list = server->ClientList();
    for (const auto& info : list) {
        if (info.UserName == "b") {
            // Reach the connection through a request handler's view of it.
            handler.onCodedMessage = [&](TCustomWinSocket* c, qint32, const QString&) {
                // The reply goes on c, the connection whose coded message triggered the handler,
                // so only b receives number 42.
                server->SendCodedMessage(c, 42, "just you");
            };
        }
    }
    // The handler ignores the number, so 7 serves only to trigger it.
    b->SendCodedMessage(7, "ping");
    ASSERT_TRUE(waitFor([&] { return !coded.isEmpty(); }));
    EXPECT_EQ(coded.value(0), qMakePair(42, QString("just you")));
}

TEST_F(MiddlewareEndToEnd, CodedParamListIsAnsweredAndBroadcastsArriveWhileWaiting)
{
    TAstaClientSocket* socket = connectClient();
    TAstaParamList request;
    request.Add("", asta::ftString, QString());
    // The call waits for the server's answer and returns its list.
    const TAstaParamList reply = socket->SendCodedParamList(1700, request);
    ASSERT_EQ(reply.Count(), 1);
    // This reply text for number 1700 comes from the fixture's handler.
    EXPECT_EQ(reply[0].AsString(), "[Server]\r\nCameraPort=8081\r\n");

    // An unknown number comes back unchanged.
    request[0].setValue(QString("same"));
    EXPECT_EQ(socket->SendCodedParamList(5, request), request);

    // A list without items makes the handler fail: the client gets the plain message.
    EXPECT_THROW(socket->SendCodedParamList(1700, TAstaParamList()), EDatabaseError);

    // The server broadcasts before it answers: the client's broadcast handler runs while
    // the client still waits for its answer.
    handler.onCodedParamList = [this](TCustomWinSocket*, qint32, const TAstaParamList& params) {
        // The broadcast is sent inside the handler, before the list is returned as the answer.
        server->SendBroadcast("SaveIniFile");
        return params;
    };
    bool replied = false;
    bool broadcastBeforeReply = false;
    // replied becomes true only after SendCodedParamList returns, so the flag is set only if the
    // broadcast was delivered while the client still waited.
    socket->OnServerBroadcast = [&](TAstaClientSocket*, const QString&) { broadcastBeforeReply = !replied; };
    socket->SendCodedParamList(1, request);
    replied = true;
    EXPECT_TRUE(broadcastBeforeReply);
}

TEST_F(MiddlewareEndToEnd, TransactionsAutoIncrementBlobAndMetadata)
{
    QStringList calls;
    // In the single-session model the socket itself is the Sender of every request.
    const auto by = [this](QObject* sender) { return QString(sender == server.get() ? "socket" : "other"); };
    bool inTransaction = false;
    handler.onTransactionBegin
        = [&](QObject* sender, TCustomWinSocket*, const QString&, const QString& name) {
              calls << by(sender) + " begin " + name;
              // The refused begin has already been logged, which is why "socket begin T2" appears
              // in the expected calls even though the client gets an exception.
              if (inTransaction)
                  throw EDatabaseError("Transaction already active");
              inTransaction = true;
          };
    handler.onTransactionEnd = [&](QObject* sender, TCustomWinSocket*, const QString&, bool success) {
        calls << by(sender) + (success ? " commit" : " rollback");
        // Commit and rollback both clear the flag, so a later begin would pass again.
        inTransaction = false;
    };
    handler.onInsertAutoIncrementFetch = [&](QObject* sender, TCustomWinSocket*, const QString&,
                                             const QString& table, const QString& field) {
        calls << by(sender) + " max " + table + "." + field;
        return 41;
    };
    handler.onFetchBlob
        = [](QObject*, TCustomWinSocket*, const QString&, const QString& table, const QString& field,
              const QString& where) { return (table + "." + field + " " + where).toUtf8(); };
    handler.onFetchMetaData = [](TCustomWinSocket*, asta::TAstaMetaData request, const QString&,
                                  const QString& arg1, const QString&) {
        TAstaResultSet result;
        result.Fields = { { "Table Name", "ftString", 40 } };
        if (request == asta::mdFields)
            throw EDatabaseError("MetaData Error: no table " + arg1);
        result.Rows = { { QString("Audit") }, { QString("Employees") } };
        return result;
    };

    TAstaClientSocket* socket = connectClient();
    socket->StartTransaction("T1");
    EXPECT_THROW(socket->StartTransaction("T2"), EDatabaseError);
    socket->EndTransaction(true);
    EXPECT_EQ(socket->GetAutoIncrementValue("Audit", "ID"), 41);
    EXPECT_EQ(socket->FetchBlob("Audit", "Note", "WHERE x=1"), QByteArray("Audit.Note WHERE x=1"));
    const TAstaResultSet tables = socket->MetaDataRequest(asta::mdTables);
    EXPECT_EQ(tables.Rows.size(), 2);
    EXPECT_EQ(tables.Rows[1][0].toString(), "Employees");
    try {
        socket->MetaDataRequest(asta::mdFields, "Nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "MetaData Error: no table Nope");
    }
    // Only the transaction and auto-increment handlers append to calls, so the blob and metadata
    // requests add nothing here.
    EXPECT_EQ(
        calls, QStringList({ "socket begin T1", "socket begin T2", "socket commit", "socket max Audit.ID" }));
    EXPECT_TRUE(eventLog().contains("msg Meta Data Request"));
}

TEST_F(MiddlewareEndToEnd, ClientListFollowsConnectsAndDisconnects)
{
    TAstaClientSocket* a = connectClient("ann");
    connectClient("bob");
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 2; }));
    // The log-in has been served once a request is answered.
    TAstaParamList one;
    one.Add("x", asta::ftString, QString());
    a->SendCodedParamList(3, one);
    const auto list = server->ClientList();
    ASSERT_EQ(list.size(), 2);
    // Both clients connect over loopback.
    EXPECT_EQ(list[0].Address, "127.0.0.1");
    EXPECT_EQ(list[0].UserName, "ann");
    // qAbs lets the connect time lie on either side of the current time, as long as it is within a
    // minute.
    EXPECT_LE(qAbs(list[0].ConnectTime.secsTo(QDateTime::currentDateTime())), 60);
    // Deactivating the client closes the connection; the server then drops ann, and bob moves to
    // index zero.
    a->setActive(false);
    ASSERT_TRUE(waitFor([&] { return server->ClientCount() == 1; }));
    EXPECT_EQ(server->ClientList()[0].UserName, "bob");
    const QStringList log = eventLog();
    // Two connects but only one disconnect, because bob is still connected.
    EXPECT_EQ(log.count("connect 127.0.0.1"), 2);
    EXPECT_EQ(log.count("disconnect 127.0.0.1"), 1);
}

TEST_F(MiddlewareEndToEnd, RefusedLogInClosesTheConnection)
{
    handler.onClientLogin
        = [](const QString& user, const QString&, const QString&) { return user != "intruder"; };
    // The socket is built by hand so that UserName and OnDisconnect are set before the connection
    // opens.
    auto socket = std::make_unique<TAstaClientSocket>();
    socket->Port = port;
    socket->UserName = "intruder";
    bool disconnected = false;
    socket->OnDisconnect = [&](TAstaClientSocket*) { disconnected = true; };
    socket->setActive(true);
    // The refusal shows up on the client as a disconnect, which leaves the socket inactive.
    ASSERT_TRUE(waitFor([&] { return disconnected; }));
    EXPECT_FALSE(socket->Active());
    // The refused connection is not kept in the server's client count.
    EXPECT_TRUE(waitFor([&] { return server->ClientCount() == 0; }));
}

TEST_F(MiddlewareEndToEnd, EmptyErrorTextReachesTheClientAsOneBlank)
{
    handler.onSubmitSQL = [this](QObject*, TCustomWinSocket* c, const QString&, const QString&,
                              asta::TAstaSelectSQLOptions, const TAstaParamList&) {
        // The handler sends an error reply itself and then still returns a result set.
        server->SendErrorReply(c, "");
        return TAstaResultSet();
    };
    TAstaClientDataSet qry;
    qry.AstaClientSocket = connectClient();
    qry.SQL = "SELECT 1";
    try {
        qry.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // Open still throws, so the error reply sent first decides the outcome, and its empty text
        // arrives as one space.
        EXPECT_EQ(e.message(), " ");
    }
}
