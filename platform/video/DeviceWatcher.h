#pragma once
// Watches for video and audio capture devices that arrive or go away while a camera
// component runs, and reports them on the GUI thread.
#include <QObject>
#include <QString>

typedef struct _GstDeviceMonitor GstDeviceMonitor;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

namespace video {

class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatcher(QObject* parent = nullptr);
    ~DeviceWatcher() override;
    // Starts watching; false when no device provider could be started.
    bool start();

signals:
    // path: the device node of a video device ("/dev/video0"), else empty.
    void arrivalOrRemoval(bool isArrival, bool isVideo, const QString& name, const QString& path);

private:
    static int busSync(GstBus* bus, GstMessage* message, void* self);
    GstDeviceMonitor* m_monitor = nullptr;
    bool m_started = false;
};

} // namespace video
