/*
 * Maps a Qt socket error to the Winsock error number that the programs' messages show, through one
 * switch over the error; the connected flag matters only for NetworkError.
 */
#include "middleware/SocketErrors.h"

namespace asta {

int winsockErrorCode(QAbstractSocket::SocketError error, bool connected)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return WSAECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return WSAECONNABORTED;
    case QAbstractSocket::HostNotFoundError:
        return WSAHOST_NOT_FOUND;
    case QAbstractSocket::SocketAccessError:
        return WSAEACCES;
    case QAbstractSocket::SocketResourceError:
        return WSAENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
        return WSAETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return WSAEMSGSIZE;
    case QAbstractSocket::NetworkError:
        // A network failure on an open connection counts as an aborted connection; before that,
        // for example while connecting, the host counts as unreachable.
        return connected ? WSAECONNABORTED : WSAEHOSTUNREACH;
    case QAbstractSocket::AddressInUseError:
        return WSAEADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return WSAEADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return WSAEOPNOTSUPP;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        // Every proxy failure reads as a refused connection, 10061.
        return WSAECONNREFUSED;
    case QAbstractSocket::OperationError:
        return WSAEINPROGRESS;
    default:
        // Any error not listed here, UnknownSocketError among them, falls to the network-down
        // code.
        return WSAENETDOWN;
    }
}

} // namespace asta
