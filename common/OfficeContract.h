#pragma once
// The office contract between KestrovaHub and its clients, on top of the middleware's wire
// protocol (docs/protocol.md): the numbers of the two coded requests and the verbs of the
// person-to-person texts. Both programs take them from here only.
#include <QLatin1String>
#include <QtGlobal>

namespace office {

// Coded parameter list: one text item, answered holding the server's shared settings file.
inline constexpr qint32 ServerSettingsParamList = 1700;
// Coded message "sender;verb;addressee": the server relays it to every client, and the
// addressee's client acts on the verb.
inline constexpr qint32 ContactMessage = 1900;

// The verbs of a contact message: a request to see the addressee (Knock) or the
// addressee's screen (Screen), and the addressee's answers to each.
inline constexpr QLatin1String Knock { "Knock" };
inline constexpr QLatin1String Screen { "Screen" };
inline constexpr QLatin1String YesKnock { "YesKnock" };
inline constexpr QLatin1String NoKnock { "NoKnock" };
inline constexpr QLatin1String YesScreen { "YesScreen" };
inline constexpr QLatin1String NoScreen { "NoScreen" };

} // namespace office
