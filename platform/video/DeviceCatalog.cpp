/*
 * Lists capture devices through GStreamer's device monitor and turns a device's chosen size,
 * subtype and frame rate into a caps text. probe asks the monitor for one device class. For each
 * device it reads the display name and builds the launch text of the element the device would
 * create, with its device path. For video it also collects sizes and subtypes from the device's
 * caps. videoDevices returns a fixed test camera instead when asked to by the environment.
 * captureCaps indexes the lists these produce.
 */
#include "video/DeviceCatalog.h"

#include "video/GstRuntime.h"
#include "video/PipelineDescription.h"

#include <gst/gst.h>

namespace video {

namespace {

// Keeps the first-seen order and skips empty items, so each list holds every entry once.
void addOnce(QStringList& list, const QString& item)
{
    if (!item.isEmpty() && !list.contains(item))
        list.append(item);
}

// "factory device=..." of the element the device provider would make.
QString elementText(GstDevice* device, QString* path)
{
    // The element is created only to read its factory name and device property, and it is released
    // before returning.
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element)
        return QString();
    GstElementFactory* factory = gst_element_get_factory(element);
    QString text = QString::fromUtf8(GST_OBJECT_NAME(factory));
    // An element without a "device" property gives the factory name alone and leaves path
    // untouched.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
        gchar* value = nullptr;
        g_object_get(element, "device", &value, nullptr);
        if (value) {
            text += QStringLiteral(" device=") + quoted(QString::fromUtf8(value));
            if (path)
                *path = QString::fromUtf8(value);
            g_free(value);
        }
    }
    gst_object_unref(element);
    return text;
}

void readCaps(GstDevice* device, CaptureDevice& info)
{
    GstCaps* caps = gst_device_get_caps(device);
    if (!caps)
        return;
    // Caps repeat a size across formats and frame rates, and addOnce collapses the repeats. JPEG
    // is listed as "MJPG". Raw video lists its format only when that format is one fixed string. A
    // size is added only when width and height are both fixed integers, so ranges add nothing.
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const QString mediaType = QString::fromUtf8(gst_structure_get_name(s));
        if (mediaType == QLatin1String("image/jpeg")) {
            addOnce(info.subtypes, QStringLiteral("MJPG"));
        } else if (mediaType == QLatin1String("video/x-raw")) {
            if (const gchar* format = gst_structure_get_string(s, "format"))
                addOnce(info.subtypes, QString::fromUtf8(format));
        }
        int width = 0;
        int height = 0;
        if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height))
            addOnce(info.sizes, QStringLiteral("%1x%2").arg(width).arg(height));
    }
    gst_caps_unref(caps);
}

QList<CaptureDevice> probe(const char* deviceClass, bool withCaps)
{
    GstRuntime::ensureInitialized();
    QList<CaptureDevice> result;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    // This takes a snapshot of the current devices without starting the monitor.
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        CaptureDevice info;
        gchar* name = gst_device_get_display_name(device);
        info.name = QString::fromUtf8(name);
        g_free(name);
        info.element = elementText(device, &info.path);
        if (withCaps)
            readCaps(device, info);
        // A device whose element cannot be created is left out, so the index properties count only
        // devices that yield a launch text.
        if (!info.element.isEmpty())
            result.append(info);
    }
    // The list holds a reference to each device, and gst_object_unref releases it along with the
    // list.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return result;
}

} // namespace

bool DeviceCatalog::testCameraEnabled()
{
    // Only the exact value "1" enables the test camera.
    return qEnvironmentVariable("KESTROVA_TEST_CAMERA") == QLatin1String("1");
}

QList<CaptureDevice> DeviceCatalog::videoDevices()
{
    if (testCameraEnabled()) {
        CaptureDevice test;
        test.name = QStringLiteral("Kestrova Test Camera");
        // A white bar moving across black: it shows that the picture is live, and costs a
        // small fraction of the ball pattern's processor time (which draws every pixel of
        // every frame anew).
        test.element = QStringLiteral("videotestsrc is-live=true pattern=bar horizontal-speed=2");
        // Odd sizes as some cameras offer them, after the common ones.
        test.sizes = { QStringLiteral("320x240"), QStringLiteral("640x480"), QStringLiteral("1280x720"),
            QStringLiteral("321x241"), QStringLiteral("176x145") };
        test.subtypes = { QStringLiteral("I420"), QStringLiteral("YUY2"), QStringLiteral("BGRx") };
        // Left to choose, it makes what the component's own picture shows: that picture
        // then needs no conversion.
        test.ownSubtype = QStringLiteral("BGRx");
        return { test };
    }
    return probe("Video/Source", true);
}

QList<CaptureDevice> DeviceCatalog::audioDevices()
{
    return probe("Audio/Source", false);
}

// Example: 15.0 gives "15/1". If the conversion leaves the fraction unset, the result is "0/1".
QString DeviceCatalog::fraction(double frameRate)
{
    gint num = 0;
    gint den = 1;
    gst_util_double_to_fraction(frameRate, &num, &den);
    return QStringLiteral("%1/%2").arg(num).arg(den);
}

QString DeviceCatalog::captureCaps(
    const CaptureDevice& device, int sizeIndex, int subtypeIndex, double frameRate)
{
    // An index outside the list, such as -1, falls back to ownSubtype: "BGRx" for the test camera,
    // empty for real devices.
    const QString subtype = subtypeIndex >= 0 && subtypeIndex < device.subtypes.size()
        ? device.subtypes[subtypeIndex]
        : device.ownSubtype;
    // Example: subtype "MJPG", size "640x480" and rate 30 give
    // "image/jpeg,width=640,height=480,framerate=30/1 ! jpegdec".
    const bool jpeg = subtype == QLatin1String("MJPG");
    QString caps = jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("video/x-raw");
    if (!subtype.isEmpty() && !jpeg)
        caps += QStringLiteral(",format=") + subtype;
    if (sizeIndex >= 0 && sizeIndex < device.sizes.size()) {
        // A size that does not split into exactly two parts adds nothing.
        const QStringList wh = device.sizes[sizeIndex].split(QLatin1Char('x'));
        if (wh.size() == 2)
            caps += QStringLiteral(",width=%1,height=%2").arg(wh[0], wh[1]);
    }
    if (frameRate > 0)
        caps += QStringLiteral(",framerate=") + fraction(frameRate);
    // Raw video with nothing chosen gives the empty text, leaving negotiation to GStreamer. Bare
    // "image/jpeg" is kept, because it still chooses JPEG.
    if (caps == QLatin1String("video/x-raw"))
        return QString();
    return jpeg ? caps + QStringLiteral(" ! jpegdec") : caps;
}

} // namespace video
