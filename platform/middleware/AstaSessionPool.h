#pragma once
// TAstaSessionPool: the server socket's session threads (TAstaThread each) in the session
// threading models: the pooled sessions, made up front and shared by the connections bound
// to them for their whole life, and the persistent sessions, one for each client that asked
// for one, within a limit. It makes, binds, counts and ends them; what runs on a session is
// the server socket's affair. Used on the server socket's thread.
#include "middleware/AstaTypes.h"

#include <QList>
#include <QString>
#include <functional>

class QObject;
class TAstaThread;
class TCustomWinSocket;

class TAstaSessionPool {
public:
    // make: a new session, not started, its handler told (client: a persistent session's).
    // Sessions are children of owner.
    using MakeSession = std::function<TAstaThread*(TCustomWinSocket* client, int index)>;
    TAstaSessionPool(QObject* owner, MakeSession make);

    void setModel(asta::TAstaSessionModel model, int sessions);
    asta::TAstaSessionModel model() const { return m_model; }
    // The number of pooled sessions the model asks for.
    int pooled() const { return m_pooled; }
    // Pooled: makes the sessions now, once.
    void prepare();
    // Sessions that run now (pooled, or persistent ones of clients).
    int running() const { return int(m_sessions.size()); }
    // Pooled: the session a new connection is bound to (the one with the fewest); null in the
    // other models.
    TAstaThread* bind();
    // Persistent: a new running session of the client's own; null with the reason in refusal
    // when limit (> 0) sessions run already or no thread can be made.
    TAstaThread* startFor(TCustomWinSocket* client, int limit, QString& refusal);
    // A session that ended with its client, or whose client got no use of it.
    void forget(TAstaThread* session);
    // Ends every session (also those of clients that left, whose threads may still finish a
    // request) and frees them.
    void stop();

private:
    QObject* m_owner;
    MakeSession m_make;
    asta::TAstaSessionModel m_model = asta::smSingleSession;
    int m_pooled = 0;
    bool m_ready = false;
    QList<TAstaThread*> m_sessions;
};
