#include "video/GstRuntime.h"

#include <QElapsedTimer>
#include <gst/gst.h>
#include <mutex>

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
    // Sinks that open their output when they get ready, so a sink that opens is one that
    // plays. The automatic sink is no test: it opens whatever happens (falling back to a
    // sink that discards the sound) and warns on the way ("Failed to connect").
    for (const char* sink : { "pulsesink", "alsasink" }) {
        if (hasElement(sink) && opens(QString::fromLatin1(sink))) {
            cached = QString::fromLatin1(sink);
            break;
        }
    }
    age.start();
    return cached;
}

} // namespace video
