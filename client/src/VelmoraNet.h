#pragma once
// Network helpers of the client: this machine's own address, the check of a server
// address typed by the member, and the scan of a what-is-my-address page.
#include <QString>

// The host name and the first IPv4 address of this machine (dotted decimals); true when
// both were found, otherwise both are left empty.
bool GetHostNameAndIP(QString& HostName, QString& Address);
// The client's own address on this machine when one was given: the environment variable
// KESTROVA_LOCAL_ADDRESS (trimmed), for several clients on one machine, each with a
// loopback address of its own (127.0.0.2, 127.0.0.3, ...). Empty when it is not set.
QString GivenLocalAddress();
// The given local address when there is one; otherwise the first address of this
// machine's host name; empty when there is none.
QString GetLocalIPAddress();
// True when S may be stored as a server address: it holds a '.', and nothing but '.',
// digits and letters.
bool IsValidHostText(const QString& S);
// The address a what-is-my-address page reports: the text from the 9th character after
// the first "Address:" up to the next '<'. Empty when the marker or the '<' is missing.
QString AddressFromPage(const QString& Page);
