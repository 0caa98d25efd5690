#include "middleware/AstaListener.h"

#include <QSocketNotifier>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString systemError(int code)
{
    return QString::fromLocal8Bit(strerror(code));
}

QHostAddress addressOf(const sockaddr_storage& storage, quint16& port)
{
    if (storage.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
        port = ntohs(in.sin_port);
        return QHostAddress(ntohl(in.sin_addr.s_addr));
    }
    if (storage.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
        port = ntohs(in6.sin6_port);
        return QHostAddress(in6.sin6_addr.s6_addr);
    }
    port = 0;
    return QHostAddress();
}

// TCP keepalive on an accepted connection: a peer that vanished without a word (its
// network dropped, its machine went off) is noticed after a minute of silence and six
// unanswered probes ten seconds apart, and its connection then ends as a disconnect.
void keepAlive(int fd)
{
    const int on = 1;
    const int idle = 60;
    const int interval = 10;
    const int probes = 6;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// The first descriptor number the listener must leave free.
int reserveStart()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return INT_MAX;
    const int soft = int(std::min<rlim_t>(limit.rlim_cur, rlim_t(INT_MAX)));
    return soft - TAstaListener::reserveFor(soft);
}
} // namespace

TAstaListener::TAstaListener(QObject* parent)
    : QObject(parent)
{
}

TAstaListener::~TAstaListener()
{
    close();
}

void TAstaListener::raiseOpenFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int TAstaListener::reserveFor(int softLimit)
{
    return std::clamp(softLimit / 3, 1, 32);
}

bool TAstaListener::listen(const QHostAddress& address, quint16 port, int backlog)
{
    close();
    m_error.clear();
    // Any: both IPv6 and IPv4 clients, as QTcpServer listens.
    const bool any = address == QHostAddress::Any || address == QHostAddress::AnyIPv6;
    const bool v6 = any || address.protocol() == QAbstractSocket::IPv6Protocol;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool dual = v6;
    if (fd < 0 && any) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        dual = false;
    }
    if (fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage storage {};
    socklen_t length = 0;
    if (dual) {
        const int v6only = address == QHostAddress::AnyIPv6 ? 1 : 0;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        if (any) {
            in6.sin6_addr = in6addr_any;
        } else {
            const Q_IPV6ADDR a = address.toIPv6Address();
            std::memcpy(&in6.sin6_addr, &a, sizeof a);
        }
        length = sizeof in6;
    } else {
        auto& in = reinterpret_cast<sockaddr_in&>(storage);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(any ? INADDR_ANY : address.toIPv4Address());
        length = sizeof in;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
        m_error = systemError(errno);
        ::close(fd);
        return false;
    }
    sockaddr_storage bound {};
    socklen_t boundLength = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    addressOf(bound, m_port);
    m_fd = fd;
    m_paused = false;
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TAstaListener::newConnection);
    return true;
}

void TAstaListener::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_port = 0;
    m_paused = false;
}

std::optional<TAstaListener::Accepted> TAstaListener::next()
{
    if (m_fd < 0 || m_paused)
        return std::nullopt;
    const int limit = reserveStart();
    // accept() takes the lowest free number, and so does this probe: when it lands in the
    // reserve, the waiting connection stays in the kernel's queue until one is free.
    const int probe = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (probe < 0 || probe >= limit) {
        if (probe >= 0)
            ::close(probe);
        pause();
        return std::nullopt;
    }
    ::close(probe);
    for (;;) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd
            = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            Accepted accepted;
            accepted.descriptor = fd;
            accepted.address = addressOf(peer, accepted.port);
            keepAlive(fd);
            // Another thread took descriptors meanwhile: keep this client, take no more.
            if (fd >= limit)
                pause();
            return accepted;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED: // the peer gave up while waiting: take the next one
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // The connection stays waiting in the queue; being woken for it again and again
            // would only spin.
            pause();
            return std::nullopt;
        default: // EAGAIN: none waits
            return std::nullopt;
        }
    }
}

void TAstaListener::pause()
{
    m_paused = true;
    m_notifier->setEnabled(false);
    emit outOfDescriptors();
}

void TAstaListener::resume()
{
    if (!m_paused || m_fd < 0)
        return;
    m_paused = false;
    m_notifier->setEnabled(true);
}
