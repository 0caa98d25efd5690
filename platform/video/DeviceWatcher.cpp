/*
 * Reports capture devices that come and go, using a GStreamer device monitor filtered to video and
 * audio sources. The monitor's bus messages are handled synchronously on whichever thread posts
 * them. busSync copies the name, class and path, then queues the signal on the watcher's thread
 * through a QPointer. The constructor installs the handler, start begins monitoring, and the
 * destructor stops monitoring and clears the handler before releasing the monitor.
 */
#include "video/DeviceWatcher.h"

#include "video/GstRuntime.h"

#include <QMetaObject>
#include <QPointer>
#include <gst/gst.h>

namespace video {

DeviceWatcher::DeviceWatcher(QObject* parent)
    : QObject(parent)
{
    GstRuntime::ensureInitialized();
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(m_monitor, "Audio/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    // The sync handler runs on the posting thread, so it reaches the watcher only through a queued
    // call. The lambda converts busSync's int into GstBusSyncReply.
    gst_bus_set_sync_handler(
        bus, [](GstBus* b, GstMessage* m, gpointer self) { return GstBusSyncReply(busSync(b, m, self)); },
        this, nullptr);
    gst_object_unref(bus);
}

DeviceWatcher::~DeviceWatcher()
{
    if (m_started)
        gst_device_monitor_stop(m_monitor);
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    // The handler is cleared before the monitor is released, so no later message reaches a
    // destroyed watcher.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_monitor);
}

bool DeviceWatcher::start()
{
    // After a successful start, further calls do nothing. After a failed start, each call tries
    // again.
    if (!m_started)
        m_started = gst_device_monitor_start(m_monitor);
    return m_started;
}

int DeviceWatcher::busSync(GstBus*, GstMessage* message, void* self)
{
    const bool added = GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED;
    if (added || GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
        GstDevice* device = nullptr;
        if (added)
            gst_message_parse_device_added(message, &device);
        else
            gst_message_parse_device_removed(message, &device);
        gchar* name = gst_device_get_display_name(device);
        const bool isVideo = gst_device_has_classes(device, "Video/Source");
        QString path;
        if (GstStructure* props = gst_device_get_properties(device)) {
            for (const char* key : { "api.v4l2.path", "device.path" }) {
                if (const gchar* value = gst_structure_get_string(props, key)) {
                    path = QString::fromUtf8(value);
                    break;
                }
            }
            gst_structure_free(props);
        }
        const QString deviceName = QString::fromUtf8(name);
        g_free(name);
        // The parse call handed over a reference to the device, which is released once the copies
        // are made.
        gst_object_unref(device);
        // If the watcher is gone before the queued call runs, the QPointer is null and no signal
        // is emitted.
        QPointer<DeviceWatcher> watcher(static_cast<DeviceWatcher*>(self));
        QMetaObject::invokeMethod(
            watcher.data(),
            [watcher, added, isVideo, deviceName, path] {
                if (watcher)
                    emit watcher->arrivalOrRemoval(added, isVideo, deviceName, path);
            },
            Qt::QueuedConnection);
    }
    // A dropped message is the handler's to release (it holds the device it reports).
    gst_message_unref(message);
    // Every message is dropped here, so none piles up on the bus.
    return GST_BUS_DROP;
}

} // namespace video
