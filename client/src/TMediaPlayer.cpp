/*
 * Plays one sound file through a GStreamer playbin pipeline without a GLib main loop. Open builds
 * the pipeline for FileName, discards its video and sends its audio to the runtime's chosen sink.
 * Play sets the pipeline playing and starts a 50 ms timer. On each tick pollBus pulls
 * end-of-stream and error messages from the pipeline's bus. Any such message, a failed start, a
 * new Open or destruction goes through Stop, which frees the pipeline, so each Open serves at most
 * one run of Play.
 */
#include "TMediaPlayer.h"

#include "ClientLogging.h"
#include "video/GstRuntime.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <gst/gst.h>

TMediaPlayer::TMediaPlayer(QObject* parent)
    : QObject(parent)
    , m_busTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("MediaPlayer1"));
    // The pipeline's bus is read from the GUI thread: no GLib main loop is needed.
    m_busTimer->setInterval(50);
    connect(m_busTimer, &QTimer::timeout, this, &TMediaPlayer::pollBus);
}

TMediaPlayer::~TMediaPlayer()
{
    // Stop puts the pipeline into the NULL state before dropping its reference, so playback has
    // ended before the object goes.
    Stop();
}

bool TMediaPlayer::Open()
{
    // Drops any earlier pipeline first, so an Open that fails below leaves m_pipeline null and
    // Play returns false.
    Stop();
    const QFileInfo info(FileName);
    if (!info.isFile()) {
        qCDebug(lcClientSound) << "no sound file" << FileName;
        return false;
    }
    video::GstRuntime::ensureInitialized();
    const QString sink = video::GstRuntime::audioSinkElement();
    // An empty sink name means there is no sound output; returning before the playbin is made
    // leaves nothing to free.
    if (sink.isEmpty()) {
        qCInfo(lcClientSound) << "no sound output: not playing" << FileName;
        return false;
    }
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) {
        qCWarning(lcClientSound) << "GStreamer playbin is not installed";
        return false;
    }
    const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    // No picture, ever: a sound file with a cover image must not open a window.
    GstElement* fakeVideo = gst_element_factory_make("fakesink", nullptr);
    if (fakeVideo)
        g_object_set(m_pipeline, "video-sink", fakeVideo, nullptr);
    // If this sink cannot be made, the audio-sink property is left unset and playbin keeps its own
    // choice of output.
    GstElement* audio = gst_element_factory_make(sink.toLatin1().constData(), nullptr);
    if (audio)
        g_object_set(m_pipeline, "audio-sink", audio, nullptr);
    return true;
}

bool TMediaPlayer::Play()
{
    if (!m_pipeline)
        return false;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcClientSound) << "cannot play" << FileName;
        // Stop frees the pipeline, so a later Play needs a fresh Open.
        Stop();
        return false;
    }
    m_playing = true;
    m_busTimer->start();
    return true;
}

void TMediaPlayer::Stop()
{
    m_busTimer->stop();
    m_playing = false;
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
}

void TMediaPlayer::pollBus()
{
    if (!m_pipeline)
        return;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    bool ended = false;
    // Only end-of-stream and error messages are popped, and the loop drains every waiting one in a
    // single tick.
    while (GstMessage* msg = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(msg, &error, nullptr);
            qCWarning(lcClientSound) << "sound" << FileName << "failed:" << (error ? error->message : "");
            if (error)
                g_error_free(error);
        }
        gst_message_unref(msg);
        ended = true;
    }
    // gst_element_get_bus returned a new reference, which is dropped on every tick.
    gst_object_unref(bus);
    // Stopping after the loop, not inside it, keeps the pipeline and its bus alive while the
    // messages are read.
    if (ended)
        Stop();
}
