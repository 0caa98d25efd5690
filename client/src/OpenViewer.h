#pragma once
// Opening a viewer on a colleague's live stream: the work of the main window's
// OpenViewer, with what it needs passed in.
#include <QString>
#include <functional>

class QMdiArea;
class TChildForm;
class TConfig;

// The address of a colleague's stream: "mms://" + IPAddress + ":" + the view's port as
// stored (CameraPort for view 0, DesktopPort for view 1).
QString ViewerStreamAddress(const TConfig& config, const QString& IPAddress, quint16 View);

// Opens a viewer in the MDI area on the colleague EmployeeID's camera (View 0) or
// desktop (View 1): reads the colleague's address with getEmployeeIP, creates the window
// with the member's settings, captions it EmployeeID + " - Camera" or " - Desktop", sets
// the stream address, writes the audit note EmployeeID + " accepts " + View with
// auditLog, starts playing and makes the window the active child. Exceptions of
// getEmployeeIP (no window is made) and of auditLog (the window stays, not playing) go
// to the caller. Returns the window.
TChildForm* OpenViewer(QMdiArea* mdi, const TConfig& config, const QString& EmployeeID, quint16 View,
    const std::function<QString(const QString& EmployeeID)>& getEmployeeIP,
    const std::function<void(const QString& Note)>& auditLog);
