#pragma once
// The address a player is given. "mms://host:port" (and "tcp://host:port") name a live
// stream served by another component at that host and port; anything else is a file
// name or a URL that GStreamer opens by itself.
#include <QString>

namespace video {

struct StreamAddress {
    enum Kind { LiveStream, FileOrUri, Invalid };
    Kind kind = Invalid;
    QString host; // LiveStream: the host name or address, without brackets
    quint16 port = 0; // LiveStream: 1..65535
    QString uri; // FileOrUri: a URI that GStreamer understands
    QString error; // Invalid: why the address cannot be played

    // Splits and checks the address; never throws.
    static StreamAddress parse(const QString& address);
};

// A TCP port given as text: a whole number 1..65535, or 0 when it is not one.
quint16 portFromText(const QString& text);

} // namespace video
