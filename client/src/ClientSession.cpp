#include "ClientSession.h"

#include "Config.h"
#include "DataFns.h"
#include "Guarded.h"
#include "TDM.h"
#include "VelmoraNet.h"

#include <QPointer>

ClientSession::ClientSession(TConfig& config, TDM& dm, QObject* parent)
    : QObject(parent)
    , m_config(config)
    , m_dm(dm)
{
    // Direct: the steps run while the module handles the connect, before it goes on.
    connect(&dm, &TDM::connected, this, [this] { RunGuarded([this] { AfterConnect(); }); });
}

void ClientSession::AfterConnect()
{
    // The log-in dialog and the address page run nested event loops: the observers, this
    // session and the module may be gone when they return.
    const QPointer<ClientSession> self(this);
    const QPointer<TDM> dm(&m_dm);
    const auto gone = [&] { return !self || !dm; };
    emit loggingIn();
    const bool loggedInNow = logIn && logIn();
    if (gone())
        return;
    if (!loggedInNow) {
        emit logInCancelled();
        return;
    }
    emit loggedIn();
    if (gone())
        return;
    // The address colleagues reach this member's streams at.
    const QString address = m_config.UseLocalIPs ? GetLocalIPAddress() : m_dm.GetExternalIPAddress();
    if (gone())
        return;
    m_dm.MyIPAddress = address;
    emit ownWindowsWanted();
    if (gone())
        return;
    PunchIn(m_dm);
    emit present();
}
