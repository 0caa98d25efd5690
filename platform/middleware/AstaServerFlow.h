#pragma once
// TAstaServerFlow: the budgets of the server socket's connections (unfinished frames, unread
// output, the large replies being made) and the order in which the socket serves them; see
// AstaServerFlow.cpp. The settings of the budgets are the server socket's (its facade). Each
// function runs on the connection's I/O thread unless it says otherwise.
#include <QtGlobal>
#include <atomic>
#include <memory>

class TAstaBudget;
class TAstaServerSocket;
class TAstaServerConnection;

class TAstaServerFlow {
public:
    using ClientPtr = std::shared_ptr<TAstaServerConnection>;
    explicit TAstaServerFlow(TAstaServerSocket& socket);

    // Input: how much a new connection's socket reads at a time; after its bytes were taken
    // into frames, its unfinished frame is charged (and it stops reading when there is no
    // room for it).
    void prepare(const ClientPtr& client);
    void accountInput(const ClientPtr& client);
    // On the server socket's thread: closes connections whose frame has not completed in
    // time, or whose client has read none of its output in time.
    void closeStalled();

    // Output: charged after output was written or went out; whether the connection's next
    // request waits until its client reads.
    void accountOutput(const ClientPtr& client);
    void onOutputWritten(const ClientPtr& client);
    bool outputHeld(const ClientPtr& client);
    // On a session thread, after a request of a client that has more waiting: its next one
    // waits for its turn.
    void yieldPump(const ClientPtr& client);
    // A reply deferred while it was made waits for room (its request kept in the connection);
    // the charge of a reply made is released once it was handed to its socket.
    void waitForOutputRoom(const ClientPtr& client);
    void releaseMaking(const ClientPtr& client);
    // Everything the connection holds and waits for, when it ends.
    void release(const ClientPtr& client);

    // For the reply meter of each request (TAstaOutputMeter).
    TAstaBudget& outputBudget() { return *m_outputBudget; }
    const std::atomic<int>& repliesWaiting() const { return m_repliesWaiting; }

private:
    void resumeInput(const ClientPtr& client);
    void deferPump(const ClientPtr& client);
    static void nextBulkTurn();

    TAstaServerSocket& m_socket;
    std::shared_ptr<TAstaBudget> m_inputBudget;
    std::shared_ptr<TAstaBudget> m_outputBudget;
    std::atomic<int> m_repliesWaiting { 0 }; // deferred replies that wait for room
    std::atomic<quint64> m_nextReplyTurn { 0 };
};
