#include "video/GstRuntime.h"

#include <QElapsedTimer>
#include <gst/gst.h>
#include <mutex>

#include "video/VideoLogging.h"

namespace video {

void GstRuntime::ensureInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool GstRuntime::hasElement(const char* factory)
{
    ensureInitialized();
    GstElementFactory* f = gst_element_factory_find(factory);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

bool GstRuntime::opens(const QString& description)
{
    ensureInitialized();
    GError* err = nullptr;
    GstElement* element = gst_parse_launch(description.toUtf8().constData(), &err);
    if (err) {
        g_error_free(err);
        if (element)
            gst_object_unref(element);
        return false;
    }
    if (!element)
        return false;
    const bool ok = gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    return ok;
}

QString GstRuntime::audioSinkElement()
{
    static std::mutex mutex;
    static QElapsedTimer age;
    static QString cached;
    std::lock_guard lock(mutex);
    if (age.isValid() && age.elapsed() < 5000)
        return cached;
    cached.clear();
    if (hasElement("pulsesink") && opens(QStringLiteral("pulsesink")))
        cached = QStringLiteral("pulsesink");
    else if (hasElement("autoaudiosink") && opens(QStringLiteral("autoaudiosink")))
        cached = QStringLiteral("autoaudiosink");
    age.start();
    return cached;
}

} // namespace video
