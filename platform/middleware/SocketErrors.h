#pragma once
// Socket error codes as the Winsock numbers that the programs' messages show.
//
// QAbstractSocket error                  code   Winsock name
// ConnectionRefusedError                 10061  WSAECONNREFUSED
// RemoteHostClosedError (while connected) 10053 WSAECONNABORTED (only reported when a
//                                               request was still waiting; a plain close is
//                                               a disconnect, not an error)
// HostNotFoundError                      11001  WSAHOST_NOT_FOUND
// SocketAccessError                      10013  WSAEACCES
// SocketResourceError                    10055  WSAENOBUFS
// SocketTimeoutError                     10060  WSAETIMEDOUT (also our own connect time-out)
// DatagramTooLargeError                  10040  WSAEMSGSIZE
// NetworkError while connecting          10065  WSAEHOSTUNREACH
// NetworkError while connected           10053  WSAECONNABORTED
// AddressInUseError                      10048  WSAEADDRINUSE
// SocketAddressNotAvailableError         10049  WSAEADDRNOTAVAIL
// UnsupportedSocketOperationError        10045  WSAEOPNOTSUPP
// Proxy errors                           10061  WSAECONNREFUSED
// OperationError                         10036  WSAEINPROGRESS
// anything else                          10050  WSAENETDOWN
#include <QAbstractSocket>

namespace asta {
enum : int {
    WSAEACCES = 10013,
    WSAEINPROGRESS = 10036,
    WSAEMSGSIZE = 10040,
    WSAEOPNOTSUPP = 10045,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAECONNABORTED = 10053,
    WSAENOBUFS = 10055,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
};

int winsockErrorCode(QAbstractSocket::SocketError error, bool connected);
} // namespace asta
