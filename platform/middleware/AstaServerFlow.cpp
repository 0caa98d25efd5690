// TAstaServerFlow: what the server socket's connections may cost it, and in which order it
// serves them:
// - input: the unfinished frames of all connections together are kept within
//   MaxUnfinishedFrames. A connection reserves the whole of a frame once its length has
//   come (a small frame needs no reservation); one that finds no room stops reading, and TCP
//   holds its client back, until a reserved frame completes or its connection ends. A frame
//   not whole FrameTimeout ms after its first byte closes its connection;
// - output: a connection whose client has not read more than MaxUnreadOutput is not served
//   until it reads, and while the output of all clients together passes MaxQueuedOutput
//   only connections with none waiting are served. Output is counted per connection: a
//   broadcast is held once but counts for each listener that has not read it;
// - order: the single session serves the requests of clients that wait for their one
//   answer before requests sent behind others or while output waits, and reads its sockets
//   again after each of the latter; a session thread serves one of the latter per pass of
//   its event loop, after reading its sockets.
#include "middleware/AstaServerFlow.h"
#include "middleware/AstaServerConnection.h"

#include "middleware/AstaBudget.h"
#include "middleware/AstaServerSocket.h"
#include "middleware/AstaThread.h"
#include "middleware/StreamSocket.h"

#include <algorithm>
#include <chrono>
#include <deque>

namespace {
// While the unfinished frames leave no room for a full read, connections read this much at
// a time: a small request still comes whole, and no more waits unreserved.
constexpr qsizetype tightRead = 4096;
constexpr qsizetype fullRead = 64 * 1024;

// A session thread's connections whose next request waits for its turn: one of them is
// served per pass of the thread's event loop, after the sockets were read.
struct BulkTurns {
    std::deque<std::pair<TAstaServerSocket*, std::weak_ptr<TAstaServerConnection>>> waiting;
    QObject* context = nullptr;
    bool scheduled = false;
};
thread_local BulkTurns bulkTurns;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TAstaServerFlow::TAstaServerFlow(TAstaServerSocket& socket)
    : m_socket(socket)
    , m_inputBudget(std::make_shared<TAstaBudget>())
    , m_outputBudget(std::make_shared<TAstaBudget>())
{
}

void TAstaServerFlow::prepare(const ClientPtr& client)
{
    TStreamSocket* socket = client->m_socket;
    if (!socket)
        return;
    // The socket reads on its I/O thread; it ends before the server socket does.
    socket->setReadSize([this, budget = m_inputBudget] {
        return budget->used() + fullRead > m_socket.MaxUnfinishedFrames ? tightRead : 0;
    });
}

// On the connection's I/O thread, after its bytes were taken into frames.
void TAstaServerFlow::accountInput(const ClientPtr& client)
{
    client->assertIoThread();
    const TAstaFrameDecoder& decoder = client->m_decoder;
    const qsizetype held = decoder.buffered();
    const bool newFrame = decoder.framesTaken() != client->m_framesSeen;
    client->m_framesSeen = decoder.framesTaken();
    if (held == 0) {
        client->m_frameStarted = 0;
        m_inputBudget->charge(client->m_inputCharged, 0, m_socket.MaxUnfinishedFrames);
        return;
    }
    if (newFrame || client->m_frameStarted == 0) {
        client->m_frameStarted = steadyMs();
        // The reservation of the frame before is over.
        m_inputBudget->charge(client->m_inputCharged, qMin(held, tightRead), m_socket.MaxUnfinishedFrames);
    }
    const qsizetype whole = decoder.unfinishedFrameSize();
    if (whole <= tightRead) {
        // Its length not read yet, or a small frame: what it holds, without a wait.
        m_inputBudget->charge(client->m_inputCharged, held, m_socket.MaxUnfinishedFrames);
        return;
    }
    if (client->m_inputCharged >= whole)
        return; // reserved
    if (m_inputBudget->tryCharge(client->m_inputCharged, whole, m_socket.MaxUnfinishedFrames))
        return;
    // No room for this frame: the rest of it waits in the client's socket.
    m_inputBudget->charge(client->m_inputCharged, held, m_socket.MaxUnfinishedFrames);
    if (TStreamSocket* socket = client->m_socket)
        socket->setReading(false);
    client->m_inputWait = true;
    // Woken once there is room for the whole frame: not before, or it would try again and
    // again for as long as the others hold their frames.
    std::weak_ptr<TAstaServerConnection> weak = client;
    m_inputBudget->waitForRoom(
        client->m_id, client->m_inputCharged, whole, m_socket.MaxUnfinishedFrames, [this, weak] {
            if (const ClientPtr c = weak.lock(); c && c->Valid())
                QMetaObject::invokeMethod(
                    c->ioContext(), [this, c] { resumeInput(c); }, Qt::QueuedConnection);
        });
}

// On the connection's I/O thread: room was freed; the frame tries again for its reservation.
void TAstaServerFlow::resumeInput(const ClientPtr& client)
{
    client->assertIoThread();
    if (!client->Valid() || !client->m_inputWait)
        return;
    client->m_inputWait = false;
    accountInput(client);
    if (!client->m_inputWait)
        m_socket.pump(client); // reading goes on once no request waits
}

// On the server socket's thread.
void TAstaServerFlow::closeStalled()
{
    const qint64 now = steadyMs();
    for (const auto& [id, client] : m_socket.clientsNow()) {
        const qint64 stalled = client->m_outputStalled;
        if (m_socket.OutputTimeout > 0 && stalled != 0 && now - stalled >= m_socket.OutputTimeout
            && client->Valid()) {
            const auto close = [this, client, stalled] {
                if (!client->Valid() || client->m_outputStalled != stalled)
                    return; // it read meanwhile, or is gone
                client->close(QStringLiteral("the client has read none of its replies for %1 ms")
                                  .arg(m_socket.OutputTimeout));
            };
            if (client->onIoThread())
                close();
            else
                QMetaObject::invokeMethod(client->ioContext(), close, Qt::QueuedConnection);
            continue;
        }
        if (m_socket.FrameTimeout <= 0)
            continue;
        const qint64 started = client->m_frameStarted;
        if (started == 0 || now - started < m_socket.FrameTimeout || !client->Valid())
            continue;
        const QString reason
            = QStringLiteral("a frame not completed within %1 ms").arg(m_socket.FrameTimeout);
        const auto close = [this, client, reason, started] {
            if (!client->Valid() || client->m_frameStarted != started)
                return; // completed meanwhile, or gone
            client->close(reason);
            const QString text
                = QStringLiteral("Closing the connection from %1: %2").arg(client->m_address, reason);
            QMetaObject::invokeMethod(
                &m_socket, [this, text] { m_socket.reportSocketProblem(text); }, Qt::QueuedConnection);
        };
        if (client->onIoThread())
            close();
        else
            QMetaObject::invokeMethod(client->ioContext(), close, Qt::QueuedConnection);
    }
}

// On the connection's I/O thread, after output was written or went out.
void TAstaServerFlow::accountOutput(const ClientPtr& client)
{
    TStreamSocket* socket = client->m_socket;
    const qsizetype queued = socket ? socket->bytesToWrite() : 0;
    if (queued == 0)
        client->m_outputStalled = 0;
    else if (client->m_outputStalled == 0)
        client->m_outputStalled = steadyMs();
    m_outputBudget->charge(client->m_outputCharged, queued, m_socket.MaxQueuedOutput);
}

void TAstaServerFlow::onOutputWritten(const ClientPtr& client)
{
    client->m_outputStalled = 0; // its client reads: the wait starts again
    accountOutput(client);
    if (client->m_outputWait && client->Valid() && !outputHeld(client))
        m_socket.pump(client);
}

// On the connection's I/O thread: whether its next request waits until its client reads.
bool TAstaServerFlow::outputHeld(const ClientPtr& client)
{
    TStreamSocket* socket = client->m_socket;
    const qsizetype queued = socket ? socket->bytesToWrite() : 0;
    const bool own = queued > m_socket.MaxUnreadOutput;
    const bool all = queued > 0 && m_outputBudget->exceeded(m_socket.MaxQueuedOutput);
    client->m_outputWait = own || all;
    if (!own && all) {
        // What it waits for may go out to other clients: it is woken when the total falls.
        std::weak_ptr<TAstaServerConnection> weak = client;
        m_outputBudget->waitForRoom(client->m_id, 0, 0, m_socket.MaxQueuedOutput, [this, weak] {
            if (const ClientPtr c = weak.lock(); c && c->Valid())
                deferPump(c);
        });
    }
    return client->m_outputWait;
}

void TAstaServerFlow::deferPump(const ClientPtr& client)
{
    QMetaObject::invokeMethod(
        client->ioContext(), [this, client] { m_socket.pump(client); }, Qt::QueuedConnection);
}

// On a session thread, after a request of a client that has more waiting: its next one
// waits for its turn, so that a request of a client that waits for its one answer comes
// first.
void TAstaServerFlow::yieldPump(const ClientPtr& client)
{
    BulkTurns& turns = bulkTurns;
    turns.waiting.emplace_back(&m_socket, client);
    turns.context = client->ioContext();
    if (turns.scheduled)
        return;
    turns.scheduled = true;
    QMetaObject::invokeMethod(turns.context, &TAstaServerFlow::nextBulkTurn, Qt::QueuedConnection);
}

void TAstaServerFlow::nextBulkTurn()
{
    BulkTurns& turns = bulkTurns;
    turns.scheduled = false;
    while (!turns.waiting.empty()) {
        auto [server, weak] = turns.waiting.front();
        turns.waiting.pop_front();
        if (const ClientPtr client = weak.lock(); client && client->Valid()) {
            server->pump(client); // one request; the client waits for its turn again after it
            break;
        }
    }
    if (!turns.waiting.empty() && !turns.scheduled) {
        turns.scheduled = true;
        QMetaObject::invokeMethod(turns.context, &TAstaServerFlow::nextBulkTurn, Qt::QueuedConnection);
    }
}

namespace {
// The key of a connection's wait for room for a deferred reply (beside its other wait).
quint64 replyKey(quint64 id)
{
    return id | (quint64(1) << 63);
}
} // namespace

// On the connection's I/O thread, with its request kept in m_resume.
void TAstaServerFlow::waitForOutputRoom(const ClientPtr& client)
{
    client->assertIoThread();
    if (!client->m_replyParked.exchange(true))
        ++m_repliesWaiting;
    // Deferred replies take their turns in the order they were first deferred: one woken
    // and deferred again keeps its place.
    if (client->m_replyTurn == 0) {
        client->m_replyTurn = ++m_nextReplyTurn;
        client->m_deferredSince = steadyMs();
    }
    std::weak_ptr<TAstaServerConnection> weak = client;
    const auto wake = [this, weak] {
        const ClientPtr c = weak.lock();
        if (!c || !c->m_replyParked.exchange(false))
            return;
        --m_repliesWaiting;
        QMetaObject::invokeMethod(
            c->ioContext(),
            [this, c] {
                if (!c->Valid() || !c->m_resume)
                    return;
                c->m_replyWoken = true;
                c->m_busy = false;
                m_socket.pump(c);
            },
            Qt::QueuedConnection);
    };
    m_outputBudget->waitForRoom(
        replyKey(client->m_id), 0, client->m_deferredAt, m_socket.MaxQueuedOutput, wake, client->m_replyTurn);
    if (m_socket.OutputTimeout <= 0)
        return;
    // No request waits for ever: one that found no room within the output time-out is
    // answered with an error, and the requests behind it go on.
    const quint64 turn = client->m_replyTurn;
    const qint64 left = qMax<qint64>(0, client->m_deferredSince + m_socket.OutputTimeout - steadyMs());
    QTimer::singleShot(left, client->ioContext(), [this, weak, turn] {
        const ClientPtr c = weak.lock();
        if (!c || !c->Valid() || c->m_replyTurn != turn || !c->m_replyParked.exchange(false))
            return;
        --m_repliesWaiting;
        m_outputBudget->cancelWait(replyKey(c->m_id));
        std::optional<TAstaMessage> request = std::move(c->m_resume);
        c->m_resume.reset();
        c->m_currentRequest = request ? request->RequestId : 0;
        c->m_replyDeferred = false;
        c->m_retrySince = -1;
        m_socket.SendErrorReply(c.get(),
            QStringLiteral("The reply found no room to be sent within %1 s: try again later.")
                .arg(QString::number(m_socket.OutputTimeout / 1000.0, 'g', 4)));
        m_socket.completeRequest(c, QByteArray());
    });
}

void TAstaServerFlow::releaseMaking(const ClientPtr& client)
{
    client->m_replyTurn = 0; // its reply went out: a later one queues anew
    m_outputBudget->charge(client->m_makingCharged, 0, m_socket.MaxQueuedOutput);
}

void TAstaServerFlow::release(const ClientPtr& client)
{
    client->m_frameStarted = 0;
    m_inputBudget->cancelWait(client->m_id);
    m_outputBudget->cancelWait(client->m_id);
    m_outputBudget->cancelWait(replyKey(client->m_id));
    if (client->m_replyParked.exchange(false))
        --m_repliesWaiting;
    // A reply being made on a statement thread is let go there when it ends.
    if (!client->m_aside)
        m_outputBudget->charge(client->m_makingCharged, 0, m_socket.MaxQueuedOutput);
    m_inputBudget->charge(client->m_inputCharged, 0, m_socket.MaxUnfinishedFrames);
    m_outputBudget->charge(client->m_outputCharged, 0, m_socket.MaxQueuedOutput);
}
