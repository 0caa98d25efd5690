#pragma once
// TAstaReplyMeter: what a reply being made on this thread may grow to. While the server
// socket serves a request it sets a meter for the thread (Scope); TAstaResultWriter reports
// its size to it as the rows come, and the meter raises EReplyDeferred when the reply may
// not grow now (the server socket then serves the request again later, once there is room).
// Without a meter a reply may grow as far as its own limit.
#include <QtGlobal>
#include <exception>

class EReplyDeferred : public std::exception {
public:
    const char* what() const noexcept override { return "The reply waits for room to be sent."; }
};

class TAstaReplyMeter {
public:
    virtual ~TAstaReplyMeter() = default;
    // The reply has grown to bytes; raises EReplyDeferred when it may not.
    virtual void grow(qsizetype bytes) = 0;

    // The meter of this thread while it lives.
    class Scope {
    public:
        explicit Scope(TAstaReplyMeter* meter)
            : m_previous(s_current)
        {
            s_current = meter;
        }
        ~Scope() { s_current = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TAstaReplyMeter* m_previous;
    };
    static TAstaReplyMeter* current() { return s_current; }

private:
    static inline thread_local TAstaReplyMeter* s_current = nullptr;
};
