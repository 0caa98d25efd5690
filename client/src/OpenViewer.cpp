#include "OpenViewer.h"

#include "ClientLogging.h"
#include "Config.h"
#include "MdiChild.h"
#include "TChildForm.h"

QString ViewerStreamAddress(const TConfig& config, const QString& IPAddress, quint16 View)
{
    return QStringLiteral("mms://") + IPAddress + QLatin1Char(':')
        + (View == 0 ? config.CameraPort : config.DesktopPort);
}

TChildForm* OpenViewer(QMdiArea* mdi, const TConfig& config, const QString& EmployeeID, quint16 View,
    const std::function<QString(const QString& EmployeeID)>& getEmployeeIP,
    const std::function<void(const QString& Note)>& auditLog)
{
    const QString ip = getEmployeeIP(EmployeeID);
    // An MDI child is on screen from its creation on.
    auto* viewer = new TChildForm(config);
    // Tile and Cascade never shrink a viewer below its designed size, so the picture stays
    // whole; the MDI area scrolls instead.
    viewer->setMinimumSize(viewer->size());
    ShowMdiChild(mdi, viewer);
    QString caption = EmployeeID;
    const QString address = ViewerStreamAddress(config, ip, View);
    viewer->setStreamAddress(address);
    caption += View == 0 ? QStringLiteral(" - Camera") : QStringLiteral(" - Desktop");
    viewer->setWindowTitle(caption);
    qCInfo(lcClientVideo).noquote() << "viewer on" << address;
    auditLog(EmployeeID + QStringLiteral(" accepts ") + QString::number(View));
    viewer->Play();
    ActivateMdiChild(viewer);
    return viewer;
}
