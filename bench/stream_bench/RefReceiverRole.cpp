// The reference receiver: the plain pipeline of the same kind (tcpclientsrc, Matroska,
// H.264 decoded in slice threads, converted to BGRx), read for its time stamps in the
// appsink's thread.
#include "Roles.h"
#include "Stamp.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

struct RefState {
    std::mutex mutex;
    std::atomic<bool> measuring { false };
    QVector<double> latencies;
    int frames = 0;
    int unreadable = 0;
};

GstFlowReturn onSample(GstAppSink* sink, gpointer data)
{
    auto* state = static_cast<RefState*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    if (state->measuring) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int width = 0;
        int height = 0;
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const QImage image(map.data, width, height, width * 4, QImage::Format_RGB32);
            quint32 value = 0;
            const bool ok = stamp::read(image, &value) && stamp::age(value) >= 0;
            std::lock_guard lock(state->mutex);
            ++state->frames;
            if (ok)
                state->latencies.append(double(stamp::age(value)));
            else
                ++state->unreadable;
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int runRefReceiver(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    gst_init(nullptr, nullptr);
    const quint16 port = quint16(QString::fromLatin1(argv[2]).toUInt());
    const int warmupMs = int(QString::fromLatin1(argv[3]).toDouble() * 1000);
    const double seconds = QString::fromLatin1(argv[4]).toDouble();

    const QString description = QStringLiteral(
        "tcpclientsrc host=127.0.0.1 port=%1 ! matroskademux ! h264parse ! avdec_h264 thread-type=slice "
        "! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false max-buffers=2 drop=true")
                                    .arg(port);
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
    if (!pipeline)
        return 3;
    RefState state;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &state, nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    qint64 bytes = 0;
    QTcpSocket counter;
    QObject::connect(&counter, &QTcpSocket::readyRead, [&] {
        const qint64 n = counter.readAll().size();
        if (state.measuring)
            bytes += n;
    });
    counter.connectToHost(QHostAddress::LocalHost, port);

    double cpuStart = 0;
    QElapsedTimer window;
    QTimer::singleShot(warmupMs, Qt::PreciseTimer, [&] {
        state.measuring = true;
        cpuStart = processCpuSeconds();
        window.start();
        std::printf("MEASURING\n");
        std::fflush(stdout);
    });
    QTimer::singleShot(warmupMs + int(seconds * 1000), Qt::PreciseTimer, [&] {
        state.measuring = false;
        const double measured = double(window.elapsed()) / 1000.0;
        const double cpu = (processCpuSeconds() - cpuStart) / measured * 100.0;
        std::lock_guard lock(state.mutex);
        std::printf(
            "RESULT fps=%.2f fpsavg=%.2f median=%.1f p95=%.1f cpu=%.1f kbps=%.1f stamped=%d unreadable=%d "
            "inactive=0\n",
            state.frames / measured, state.frames / measured, stamp::percentile(state.latencies, 0.5),
            stamp::percentile(state.latencies, 0.95), cpu, double(bytes) * 8.0 / 1000.0 / measured,
            int(state.latencies.size()), state.unreadable);
        std::fflush(stdout);
        app.quit();
    });
    const int rc = app.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return rc;
}
