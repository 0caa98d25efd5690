// The server's part of the options dialog: the "Configuration" of the shared network
// settings that the clients fetch from the server.
#include "Config.h"
#include "ShowOutcome.h"
#include "TRadioGroup.h"
#include "TfrmOptions.h"
#include "VelmoraStrings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

void TfrmOptions::LoadServerOptions()
{
    chkUseLocalIPs->setChecked(m_config.UseLocalIPs);
    edtCameraPort->setText(m_config.CameraPort);
    edtDesktopPort->setText(m_config.DesktopPort);
    rdgNetworkStreaming->setItemIndex(m_config.NetworkStreaming);
    edtPublishingPoint->setText(m_config.MediaServerPublishingPointURL);
    rdgNetworkStreamingClick();
    rdgPreferredVideoSizeClick();
}

void TfrmOptions::ConfirmServerOptions()
{
    // A port is any run of digits: the capture components take what they are given.
    for (QLineEdit* port : { edtCameraPort, edtDesktopPort }) {
        if (!IsAllDigits(port->text())) {
            Refuse(port->text()
                    + Translate(QCoreApplication::translate("TfrmOptions", " is not a valid port number.")),
                tabNetwork, port);
            return;
        }
    }
    m_config.UseLocalIPs = chkUseLocalIPs->isChecked();
    m_config.CameraPort = edtCameraPort->text();
    m_config.DesktopPort = edtDesktopPort->text();
    // A stored mode that no radio button shows stays unless the user picks one.
    if (rdgNetworkStreaming->ItemIndex() >= 0)
        m_config.NetworkStreaming = quint16(rdgNetworkStreaming->ItemIndex());
    m_config.MediaServerPublishingPointURL = edtPublishingPoint->text();
    // A failed write is shown; the clients are told in any case.
    ShowOutcome(m_config.WriteServerFile());
    if (m_links.BroadcastToClients)
        m_links.BroadcastToClients(QStringLiteral("SaveIniFile"));
    accept();
}
