// GIO's headers use "signals" as a name: they come before Qt's.
#include <gio/gio.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <unistd.h>

#include "video/VideoPipeline.h"

#include "video/GstRuntime.h"
#include "video/PipelineDescription.h"
#include "video/StreamSize.h"
#include "video/VideoLogging.h"

#include <QMetaObject>

namespace video {

namespace {

// Keeps a mapped sample alive for as long as a QImage paints from its memory.
struct MappedSample {
    // The sample owns the buffer, and this pointer is only borrowed from it. It stays valid until
    // the sample is unreffed, which is why releaseMappedSample unmaps before it unrefs.
    GstSample* sample;
    GstBuffer* buffer;
    GstMapInfo map;
};

// QImage calls this once the last image sharing the mapped memory is destroyed. That can happen on
// the GUI thread rather than on the streaming thread that mapped it.
void releaseMappedSample(void* data)
{
    auto* mapped = static_cast<MappedSample*>(data);
    gst_buffer_unmap(mapped->buffer, &mapped->map);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

// An object without a source gives an empty name, so messages with no sender still pass through.
QString elementName(GstObject* object)
{
    return object ? QString::fromUtf8(GST_OBJECT_NAME(object)) : QString();
}

// Walks from the object up through every parent, the object itself included. An error from any
// element nested inside a bin whose name begins with audioBinPrefix therefore counts as an audio
// error.
bool inAudioBranch(GstObject* object)
{
    for (GstObject* o = object; o; o = GST_OBJECT_PARENT(o)) {
        if (elementName(o).startsWith(QLatin1String(audioBinPrefix)))
            return true;
    }
    return false;
}

// What the probe on the stream scaler needs: the capsfilter after it and the wanted width.
struct StreamSizeWatch {
    // A reference from gst_bin_get_by_name, owned by the watch and dropped in freeStreamSizeWatch.
    GstElement* capsFilter;
    // Copied from m_streamWidth when the probe is added, so later changes to it do not reach a
    // running pipeline.
    int wantedWidth;
};

// The probe's destroy function: it runs when the probe goes away with its pad and releases the
// capsfilter reference together with the watch.
void freeStreamSizeWatch(gpointer data)
{
    auto* watch = static_cast<StreamSizeWatch*>(data);
    gst_object_unref(watch->capsFilter);
    delete watch;
}

// The video format of a caps event passing a probe; false for other events and other caps.
bool videoInfoOfCapsEvent(GstPadProbeInfo* info, GstVideoInfo& video)
{
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return false;
    GstCaps* caps = nullptr;
    // The caps stay owned by the event and are not unreffed here.
    gst_event_parse_caps(event, &caps);
    // gst_video_info_from_caps fails for caps that are not usable raw video, such as audio caps,
    // so such events leave the probes idle.
    return caps && gst_video_info_from_caps(&video, caps);
}

// Runs on the streaming thread for every downstream event reaching the stream scaler's sink pad.
// Each new input format sets the stream's output size afresh.
GstPadProbeReturn onStreamCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstVideoInfo video;
    if (!videoInfoOfCapsEvent(info, video))
        return GST_PAD_PROBE_OK;
    auto* watch = static_cast<StreamSizeWatch*>(data);
    // evenStreamSize turns the input width, height and pixel aspect ratio, together with the
    // wanted width, into the size the stream is sent at.
    const QSize size = evenStreamSize(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video),
        GST_VIDEO_INFO_PAR_N(&video), GST_VIDEO_INFO_PAR_D(&video), watch->wantedWidth);
    // Set before the scaler takes the new input caps, so it negotiates the new output size.
    GstCaps* sent = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.width(), "height",
        G_TYPE_INT, size.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    // The output is set to square pixels, so the picture's shape is carried by the width and
    // height alone.
    g_object_set(watch->capsFilter, "caps", sent, nullptr);
    gst_caps_unref(sent);
    // The event itself always passes on unchanged.
    return GST_PAD_PROBE_OK;
}

// Records the picture's size as it reaches the preview scaler, that is before it is scaled to the
// shown size. takeFrame reports this size.
GstPadProbeReturn onPictureCaps(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstVideoInfo video;
    if (videoInfoOfCapsEvent(info, video))
        static_cast<VideoPipeline*>(data)->notePictureSize(
            QSize(GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video)));
    return GST_PAD_PROBE_OK;
}

// Keeps the size a capture's own picture is shown at away from the source: the picture's
// converter takes any raw video, and a new picture size renegotiates the converter's output
// only. Otherwise a source of no fixed size would follow the window's size (and the served
// stream with it).
GstPadProbeReturn isolatePicture(GstPad*, GstPadProbeInfo* info, gpointer)
{
    // A capsfilter sends a reconfigure event upstream when its caps change. Dropping it here keeps
    // a new preview size from making the source renegotiate.
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_UPSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        return event && GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP
                                                                       : GST_PAD_PROBE_OK;
    }
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (!query || GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* filter = nullptr;
    gst_query_parse_caps(query, &filter);
    // Answers "any raw video", narrowed by the asker's filter, instead of passing the query on to
    // the preview's size caps.
    GstCaps* any = gst_caps_from_string("video/x-raw");
    GstCaps* result = filter ? gst_caps_intersect(filter, any) : gst_caps_ref(any);
    gst_query_set_caps_result(query, result);
    gst_caps_unref(result);
    gst_caps_unref(any);
    // HANDLED: the query counts as answered with the result set above and is not forwarded
    // downstream.
    return GST_PAD_PROBE_HANDLED;
}

} // namespace

// GStreamer must be set up before start() parses or makes any element.
VideoPipeline::VideoPipeline(QObject* parent)
    : QObject(parent)
{
    GstRuntime::ensureInitialized();
}

VideoPipeline::~VideoPipeline()
{
    // Stopping takes the pipeline to NULL and removes the bus handler and the server's signal
    // handlers before the object goes away.
    stop();
}

bool VideoPipeline::start(const QString& description, QString* error, int socketFd, int waitMs)
{
    // Any earlier pipeline is removed before the new one is parsed. The stop in startElement is
    // then a no-op.
    stop();
    qCDebug(lcVideo) << "pipeline:" << description;
    GError* err = nullptr;
    // gst_parse_launch can return an element and set an error at the same time, for example for an
    // unknown element. Either way the error fails the start and the partial pipeline is freed.
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &err);
    if (err) {
        if (error)
            *error = QString::fromUtf8(err->message);
        g_error_free(err);
        if (pipeline)
            gst_object_unref(pipeline);
        // From this call on the descriptor belongs to this method: every failing path closes it,
        // so the caller must never close it afterwards.
        if (socketFd >= 0)
            ::close(socketFd);
        return false;
    }
    if (socketFd >= 0) {
        // The player's source element, found by streamSourceName, reads from the connection that
        // was handed over.
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), streamSourceName);
        // On success the GSocket takes over the descriptor; on failure it stays with the caller,
        // which is why only that case closes it below.
        GSocket* socket = g_socket_new_from_fd(socketFd, nullptr);
        if (!src || !socket) {
            if (src)
                gst_object_unref(src);
            // Unreffing the GSocket closes the descriptor it took over.
            if (socket)
                g_object_unref(socket);
            else
                ::close(socketFd);
            gst_object_unref(pipeline);
            if (error)
                *error = QStringLiteral("cannot hand the connection to the player");
            return false;
        }
        // The source holds its own reference to the socket, so the local one is dropped right
        // after.
        g_object_set(src, "socket", socket, nullptr);
        g_object_unref(socket);
        gst_object_unref(src);
    }
    return startElement(pipeline, error, waitMs);
}

bool VideoPipeline::startElement(GstElement* element, QString* error, int waitMs)
{
    // Matters when this is called directly rather than through start().
    stop();
    // gst_parse_launch and gst_element_factory_make hand out a floating reference: take it
    // over, so the one unref in stop() frees the pipeline.
    if (g_object_is_floating(element))
        gst_object_ref_sink(element);
    m_pipeline = element;
    // The new generation makes every queued frame, error and end-of-stream notice of an earlier
    // pipeline be dropped on arrival.
    ++m_generation;
    {
        // These members are shared with the streaming threads, so they are only touched under
        // m_mutex.
        std::lock_guard lock(m_mutex);
        m_frame = QImage();
        m_pictureSize = QSize();
        m_arrived = 0;
        m_framePosted = false;
        m_startError.clear();
        m_startAudioError.clear();
    }
    m_audioFailed = false;
    m_nominalRate = 0.0;
    m_encodedFrames = 0;
    return finishStart(error, waitMs);
}

// Returns a new reference that the caller must unref, or null when there is no preview sink.
GstElement* VideoPipeline::previewSink(GstElement* pipeline)
{
    if (!GST_IS_BIN(pipeline))
        return nullptr;
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), previewSinkName))
        return sink;
    // A playbin adds its video sink to itself only once the stream is known: look in the
    // sink it was given.
    GstElement* sink = nullptr;
    // The property check skips pipelines that are not playbins.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "video-sink")) {
        GstElement* videoSink = nullptr;
        g_object_get(pipeline, "video-sink", &videoSink, nullptr);
        if (videoSink && GST_IS_BIN(videoSink))
            sink = gst_bin_get_by_name(GST_BIN(videoSink), previewSinkName);
        if (videoSink)
            gst_object_unref(videoSink);
    }
    return sink;
}

void VideoPipeline::notePictureSize(const QSize& size)
{
    std::lock_guard lock(m_mutex);
    m_pictureSize = size;
}

void VideoPipeline::watchPictureSize()
{
    GstElement* scale = element(previewScaleName);
    m_previewSize = element(previewSizeName);
    // Reset, so the next setPreviewSize writes its caps, unless it too asks for no particular
    // size.
    m_previewSizeSet = QSize();
    if (!scale)
        return;
    GstPad* pad = gst_element_get_static_pad(scale, "sink");
    // The first probe records the incoming size. The second keeps the preview's size from reaching
    // upstream, and it needs no data.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onPictureCaps, this, nullptr);
    gst_pad_add_probe(pad,
        GstPadProbeType(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM),
        isolatePicture, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(scale);
}

// Does nothing without the preview size capsfilter, and writes caps only when the wanted size
// changes.
void VideoPipeline::setPreviewSize(const QSize& size)
{
    // Every empty size becomes a null QSize, so for example 0x100 and -1x-1 both mean "any size"
    // and compare equal.
    const QSize wanted = size.isEmpty() ? QSize() : size;
    if (!m_previewSize || wanted == m_previewSizeSet)
        return;
    m_previewSizeSet = wanted;
    // The format is always BGRx, which newSample reads as QImage's RGB32.
    GstCaps* caps = wanted.isEmpty()
        ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr)
        : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
            wanted.width(), "height", G_TYPE_INT, wanted.height(), nullptr);
    g_object_set(m_previewSize, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

// Needs both the stream scaler and its capsfilter; with either one missing, no probe is added and
// the stream keeps its negotiated size.
void VideoPipeline::watchStreamSize()
{
    if (!GST_IS_BIN(m_pipeline))
        return;
    GstElement* scale = gst_bin_get_by_name(GST_BIN(m_pipeline), streamScaleName);
    GstElement* capsFilter = gst_bin_get_by_name(GST_BIN(m_pipeline), streamCapsName);
    if (scale && capsFilter) {
        GstPad* pad = gst_element_get_static_pad(scale, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onStreamCaps,
            new StreamSizeWatch { capsFilter, m_streamWidth }, freeStreamSizeWatch);
        gst_object_unref(pad);
        // Ownership of the capsfilter reference has passed to the watch, so it must not be
        // unreffed here.
        capsFilter = nullptr; // the watch holds it now
    }
    if (scale)
        gst_object_unref(scale);
    if (capsFilter)
        gst_object_unref(capsFilter);
}

// Returns a new reference that the caller must unref, or null when the pipeline is not a bin or
// has no element of that name.
GstElement* VideoPipeline::element(const char* name) const
{
    return GST_IS_BIN(m_pipeline) ? gst_bin_get_by_name(GST_BIN(m_pipeline), name) : nullptr;
}

void VideoPipeline::watchEncoder()
{
    GstElement* encoder = element(streamEncoderName);
    if (!encoder)
        return;
    GstPad* pad = gst_element_get_static_pad(encoder, "sink");
    // Counts every buffer that reaches the encoder. It runs on the streaming thread.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer self) {
            ++static_cast<VideoPipeline*>(self)->m_encodedFrames;
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
    GstElement* valve = element(streamValveName);
    GstElement* server = element(serverSinkName);
    // The server's client signals arrive on its own threads, so the valve state and the viewer
    // count are kept under m_viewerMutex.
    std::lock_guard lock(m_viewerMutex);
    m_encoder = encoder;
    m_viewers = 0;
    if (!valve || !server) {
        // Nothing to open: the stream goes out all the time.
        m_encoding = true;
    } else {
        // These references stay held until releaseEncoderElements. The valves start out as they
        // were built, and the first viewer opens them.
        m_streamValve = valve;
        m_audioValve = element(audioValveName);
        m_encoding = false;
        g_signal_connect(server, "client-added", G_CALLBACK(viewerAdded), this);
        g_signal_connect(server, "client-socket-removed", G_CALLBACK(viewerRemoved), this);
    }
    if (server)
        gst_object_unref(server);
}

// The first viewer opens the valves. A later one only asks for a key frame: for example the step
// from 1 to 2 viewers changes nothing but the next frame type.
void VideoPipeline::viewerAdded(GstElement*, void*, void* self)
{
    auto* pipeline = static_cast<VideoPipeline*>(self);
    std::lock_guard lock(pipeline->m_viewerMutex);
    if (++pipeline->m_viewers == 1)
        pipeline->setEncodingLocked(true);
    else
        pipeline->requestKeyFrameLocked(); // the newcomer starts at the next key frame
}

// The check keeps the count from going below zero after releaseEncoderElements has reset it. Going
// from 2 viewers to 1 does nothing; from 1 to 0 the valves close.
void VideoPipeline::viewerRemoved(GstElement*, void*, void* self)
{
    auto* pipeline = static_cast<VideoPipeline*>(self);
    std::lock_guard lock(pipeline->m_viewerMutex);
    if (pipeline->m_viewers > 0 && --pipeline->m_viewers == 0)
        pipeline->setEncodingLocked(false);
}

// The caller holds m_viewerMutex. A key frame is asked for before the valves open, so the first
// viewer starts from one.
void VideoPipeline::setEncodingLocked(bool on)
{
    if (!m_streamValve)
        return;
    if (on)
        requestKeyFrameLocked();
    // The video and audio valves open and close together.
    for (GstElement* valve : { m_streamValve, m_audioValve }) {
        if (valve)
            g_object_set(valve, "drop", gboolean(!on), nullptr);
    }
    m_encoding = on;
    qCDebug(lcVideo) << (on ? "a viewer came: encoding" : "the last viewer left: not encoding");
}

void VideoPipeline::requestKeyFrameLocked()
{
    if (!m_encoder)
        return;
    GstPad* pad = gst_element_get_static_pad(m_encoder, "src");
    // Sent upstream into the encoder, asking it for a key unit with all headers as soon as it can.
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(pad);
}

// Called from stop() once the pipeline is in NULL, so no viewer callback can use these elements
// any more.
void VideoPipeline::releaseEncoderElements()
{
    std::lock_guard lock(m_viewerMutex);
    for (GstElement** e : { &m_streamValve, &m_audioValve, &m_encoder }) {
        if (*e)
            gst_object_unref(*e);
        *e = nullptr;
    }
    m_viewers = 0;
    m_encoding = false;
}

// The probes and callbacks are set up before the state change, so the first caps event and the
// first sample are not missed.
bool VideoPipeline::finishStart(QString* error, int waitMs)
{
    watchStreamSize();
    watchPictureSize();
    watchEncoder();
    GstElement* sink = previewSink(m_pipeline);
    if (sink) {
        GstAppSinkCallbacks callbacks {};
        // The appsink calls this on its streaming thread for every frame.
        callbacks.new_sample = [](GstAppSink* s, gpointer self) { return GstFlowReturn(newSample(s, self)); };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_object_unref(sink);
    }
    GstBus* bus = gst_element_get_bus(m_pipeline);
    // The sync handler sees every message on the posting thread, and because it drops them all,
    // nothing waits on the bus.
    gst_bus_set_sync_handler(
        bus, [](GstBus* b, GstMessage* m, gpointer self) { return GstBusSyncReply(busSync(b, m, self)); },
        this, nullptr);
    gst_object_unref(bus);

    GstStateChangeReturn result = gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    // The call waits at most waitMs for an asynchronous start. A timeout leaves the result ASYNC,
    // which counts as success unless an error was posted.
    if (result == GST_STATE_CHANGE_ASYNC && waitMs > 0)
        result = gst_element_get_state(m_pipeline, nullptr, nullptr, GstClockTime(waitMs) * GST_MSECOND);
    // Errors posted while the state changed (a port already in use, a device that does not
    // open) fail the start even when the state change itself went on asynchronously.
    if (result == GST_STATE_CHANGE_FAILURE || !pendingError().isEmpty()) {
        QString message = pendingError();
        {
            std::lock_guard lock(m_mutex);
            // The start counts as an audio failure only when no other error was posted. The
            // message then carries an "audio: " prefix.
            m_audioFailed = message.isEmpty() && !m_startAudioError.isEmpty();
            if (m_audioFailed)
                message = QStringLiteral("audio: ") + m_startAudioError;
        }
        // This covers a refused state change that posted no error at all.
        if (message.isEmpty())
            message = QStringLiteral("the pipeline refused to start");
        if (error)
            *error = message;
        // stop() also bumps the generation, so the error notices already queued by this failed
        // start are dropped.
        stop();
        return false;
    }
    return true;
}

QString VideoPipeline::pendingError()
{
    std::lock_guard lock(m_mutex);
    return m_startError;
}

void VideoPipeline::stop()
{
    if (!m_pipeline)
        return;
    // The generation is bumped first, so any notice queued from here on is dropped when it
    // arrives.
    ++m_generation;
    GstElement* pipeline = m_pipeline;
    m_pipeline = nullptr;
    // The stream server's viewers leave as it stops: this object hears no more of them.
    if (GST_IS_BIN(pipeline)) {
        if (GstElement* server = gst_bin_get_by_name(GST_BIN(pipeline), serverSinkName)) {
            g_signal_handlers_disconnect_by_data(server, this);
            gst_object_unref(server);
        }
    }
    // By the end of the change to NULL the streaming threads have stopped, so the elements below
    // can be released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    releaseEncoderElements();
    if (m_previewSize)
        gst_object_unref(m_previewSize);
    m_previewSize = nullptr;
    GstBus* bus = gst_element_get_bus(pipeline);
    // The handler is cleared before the last unref, so no message reaches this object after it.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    std::lock_guard lock(m_mutex);
    m_frame = QImage();
    m_pictureSize = QSize();
    m_arrived = 0;
    m_framePosted = false;
}

// Moves out the newest frame and clears m_framePosted, so the next sample posts a new notice. For
// example, three samples before a take post one notice, report 3 arrivals, and only the third
// frame is returned.
QImage VideoPipeline::takeFrame(int* arrivedSinceLastTake, QSize* pictureSize)
{
    std::lock_guard lock(m_mutex);
    QImage frame = std::move(m_frame);
    m_frame = QImage();
    if (pictureSize)
        *pictureSize = m_pictureSize.isEmpty() ? frame.size() : m_pictureSize;
    if (arrivedSinceLastTake)
        *arrivedSinceLastTake = m_arrived;
    m_arrived = 0;
    m_framePosted = false;
    return frame;
}

// A null element name means the pipeline itself. An element or property that is not there is
// ignored.
void VideoPipeline::setBoolProperty(const char* element, const char* property, bool value)
{
    if (!m_pipeline)
        return;
    if (!element) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(m_pipeline), property))
            g_object_set(m_pipeline, property, gboolean(value), nullptr);
        return;
    }
    if (!GST_IS_BIN(m_pipeline))
        return;
    if (GstElement* e = gst_bin_get_by_name(GST_BIN(m_pipeline), element)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), property))
            g_object_set(e, property, gboolean(value), nullptr);
        gst_object_unref(e);
    }
}

// Reads the server sink's current-port; the result is 0 while nothing is served or the property
// does not exist.
int VideoPipeline::serverPort() const
{
    int port = 0;
    if (m_pipeline && GST_IS_BIN(m_pipeline)) {
        if (GstElement* e = gst_bin_get_by_name(GST_BIN(m_pipeline), serverSinkName)) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), "current-port"))
                g_object_get(e, "current-port", &port, nullptr);
            gst_object_unref(e);
        }
    }
    return port;
}

int VideoPipeline::viewerCount() const
{
    // num-handles is an unsigned property, so it is read into a guint and converted on return.
    guint count = 0;
    if (m_pipeline && GST_IS_BIN(m_pipeline)) {
        if (GstElement* e = gst_bin_get_by_name(GST_BIN(m_pipeline), serverSinkName)) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(e), "num-handles"))
                g_object_get(e, "num-handles", &count, nullptr);
            gst_object_unref(e);
        }
    }
    return int(count);
}

// Runs on the streaming thread. Every failure only drops that frame, and it returns OK so the
// pipeline keeps running.
int VideoPipeline::newSample(GstAppSink* sink, void* self)
{
    auto* pipeline = static_cast<VideoPipeline*>(self);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    auto* mapped = new MappedSample { sample, buffer, {} };
    // A buffer that does not map is released along with its sample, and the frame is lost.
    if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return GST_FLOW_OK;
    }
    // Caps with a zero denominator, as for a variable rate, keep the previous nominal rate.
    if (info.fps_d > 0)
        pipeline->m_nominalRate = double(info.fps_n) / double(info.fps_d);
    // BGRx in memory is QImage's RGB32 on little-endian machines.
    QImage frame(static_cast<const uchar*>(mapped->map.data), GST_VIDEO_INFO_WIDTH(&info),
        GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32,
        releaseMappedSample, mapped);
    bool post = false;
    // The generation is read before the notice is queued. A pipeline stopped in between then finds
    // it stale and emits nothing.
    const quint64 generation = pipeline->m_generation;
    {
        std::lock_guard lock(pipeline->m_mutex);
        // Replaces any frame not yet taken, so only the newest one is ever kept.
        pipeline->m_frame = std::move(frame);
        ++pipeline->m_arrived;
        // At most one notice is queued at a time, until takeFrame clears the flag.
        post = !pipeline->m_framePosted;
        pipeline->m_framePosted = true;
    }
    if (post) {
        QMetaObject::invokeMethod(
            pipeline,
            [pipeline, generation] {
                if (generation == pipeline->m_generation)
                    emit pipeline->frameReady();
            },
            Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

// Runs on whatever thread posted the message. Errors are stored at once, so finishStart sees them
// right after the state change, and are also queued as signals for the object's thread.
int VideoPipeline::busSync(GstBus*, GstMessage* message, void* self)
{
    auto* pipeline = static_cast<VideoPipeline*>(self);
    const quint64 generation = pipeline->m_generation;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        GError* err = nullptr;
        gchar* debug = nullptr;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &err, &debug);
        else
            gst_message_parse_warning(message, &err, &debug);
        const QString source = elementName(message->src);
        QString text = err ? QString::fromUtf8(err->message) : QString();
        // The last line of the debug text often names the cause ("Address already in use").
        const QString detail
            = debug ? QString::fromUtf8(debug).section(QLatin1Char('\n'), -1).trimmed() : QString();
        // The last debug line is added only when it is not a source location and not already in
        // the text. For example, "Could not open resource" with "Address already in use" becomes
        // "Could not open resource (Address already in use)".
        if (!detail.isEmpty() && !detail.contains(QLatin1String(".c(")) && !text.contains(detail))
            text += QStringLiteral(" (") + detail + QLatin1Char(')');
        // Whether the sender sits in the audio branch decides which start error slot it fills and
        // what the error signal says.
        const bool audio = inAudioBranch(message->src);
        // A stream without sound never brings the pad the sound branch waits for: the
        // demuxer then says that it could not link that branch. That is no fault.
        const bool soundBranchUnlinked = type == GST_MESSAGE_WARNING && debug
            && QString::fromUtf8(debug).contains(QStringLiteral("named ") + QLatin1String(audioBinPrefix))
            && err && err->domain == GST_CORE_ERROR && err->code == GST_CORE_ERROR_PAD;
        qCDebug(lcVideo) << source << text << (debug ? debug : "");
        if (err)
            g_error_free(err);
        g_free(debug);
        if (soundBranchUnlinked) {
            // Dropped: nothing to report.
        } else if (type == GST_MESSAGE_ERROR) {
            {
                std::lock_guard lock(pipeline->m_mutex);
                // Only the first error in each slot is kept, and a later error does not overwrite
                // it.
                QString& slot = audio ? pipeline->m_startAudioError : pipeline->m_startError;
                if (slot.isEmpty())
                    slot = text;
            }
            QMetaObject::invokeMethod(
                pipeline,
                [pipeline, generation, source, text, audio] {
                    if (generation == pipeline->m_generation)
                        emit pipeline->error(source, text, audio);
                },
                Qt::QueuedConnection);
        } else {
            // Warnings are only queued; they never fail a start.
            QMetaObject::invokeMethod(
                pipeline,
                [pipeline, generation, source, text] {
                    if (generation == pipeline->m_generation)
                        emit pipeline->warning(source, text);
                },
                Qt::QueuedConnection);
        }
    } else if (type == GST_MESSAGE_EOS) {
        QMetaObject::invokeMethod(
            pipeline,
            [pipeline, generation] {
                if (generation == pipeline->m_generation)
                    emit pipeline->endOfStream();
            },
            Qt::QueuedConnection);
    }
    // A sync handler that drops a message owns it. Every message holds a reference to the
    // element that posted it, so one left behind keeps the whole pipeline alive: its
    // threads, the decoder, the socket of a player, the listening port of a server.
    gst_message_unref(message);
    // Dropping the message tells the bus not to queue it, since it was released above.
    return GST_BUS_DROP;
}

} // namespace video
