#include "video/PipelineDescription.h"

#include <QUrl>

namespace video {

QString quoted(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString previewTail(bool sync)
{
    return QStringLiteral(
        "videoconvert ! video/x-raw,format=BGRx ! appsink name=%1 sync=%2 max-buffers=2 drop=true "
        "enable-last-sample=false")
        .arg(QLatin1String(previewSinkName), sync ? QLatin1String("true") : QLatin1String("false"));
}

QString capturePreviewTail()
{
    // Nearest neighbour, as the widget itself painted a scaled picture.
    return QStringLiteral("videoconvertscale name=%1 method=nearest-neighbour add-borders=false ! "
                          "capsfilter name=%2 caps=video/x-raw,format=BGRx ! appsink name=%3 sync=false "
                          "max-buffers=2 drop=true enable-last-sample=false")
        .arg(QLatin1String(previewScaleName), QLatin1String(previewSizeName), QLatin1String(previewSinkName));
}

QString pushTail(const QString& url, QString* error)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme == QLatin1String("rtmp") || scheme == QLatin1String("rtmps"))
        return QStringLiteral(
            "flvmux name=mux streamable=true latency=0 ! rtmp2sink name=%1 location=%2 sync=false")
            .arg(QLatin1String(serverSinkName), quoted(url));
    if (scheme == QLatin1String("srt"))
        return QStringLiteral("mpegtsmux name=mux ! srtsink name=%1 uri=%2 sync=false")
            .arg(QLatin1String(serverSinkName), quoted(url));
    if (error)
        *error = QStringLiteral("publishing point \"%1\" is not an rtmp://, rtmps:// or srt:// address")
                     .arg(url);
    return QString();
}

QString captureDescription(const CaptureDescription& d, QString* error)
{
    QString text = d.source + QStringLiteral(" name=") + QLatin1String(sourceName);
    if (!d.sourceCaps.isEmpty())
        text += QStringLiteral(" ! ") + d.sourceCaps;
    if (d.output == CaptureDescription::PreviewOnly)
        return text + QStringLiteral(" ! ") + capturePreviewTail();

    QString tail;
    bool matroska = true;
    if (d.output == CaptureDescription::ServeOnPort) {
        tail = QStringLiteral("matroskamux name=mux streamable=true ! tcpserversink name=%1 host=%2 port=%3 "
                              "sync-method=next-keyframe recover-policy=keyframe unit-format=bytes "
                              "units-soft-max=1000000 units-max=8000000 sync=false async=false")
                   .arg(QLatin1String(serverSinkName),
                       d.address.isEmpty() ? QStringLiteral("0.0.0.0") : quoted(d.address))
                   .arg(d.port);
    } else {
        tail = pushTail(d.pushUrl, error);
        if (tail.isEmpty())
            return QString();
        matroska = false;
    }

    // A served stream's branch starts closed, and frames are dropped before its queue: with
    // nobody watching they cost no thread a wake-up. Its sink does not wait for a first
    // frame before the pipeline plays (async=false), or the preview would wait for a viewer
    // too. A push always has its media server.
    const bool onDemand = d.output == CaptureDescription::ServeOnPort;
    const auto valve = [onDemand](const char* name) {
        return onDemand ? QStringLiteral("valve name=%1 drop=true ! ").arg(QLatin1String(name)) : QString();
    };
    text += QStringLiteral(
                " ! tee name=t "
                "t. ! queue leaky=downstream max-size-buffers=2 max-size-bytes=0 max-size-time=0 ! ")
        + capturePreviewTail();
    // No videorate: the sources deliver the requested rate themselves, and videorate would
    // hold every frame until the next one arrives.
    text += QStringLiteral(" t. ! ") + valve(streamValveName)
        + QStringLiteral("queue leaky=downstream max-size-buffers=4 max-size-bytes=0 max-size-time=0 ! ");
    // The sent size is set on the capsfilter once the captured size is known (the
    // component does that): even in both directions, as the encoder needs.
    text += QStringLiteral(
        "videoscale name=%1 ! capsfilter name=%2 caps=video/x-raw,pixel-aspect-ratio=1/1 ! ")
                .arg(QLatin1String(streamScaleName), QLatin1String(streamCapsName));
    text += QStringLiteral("videoconvert ! video/x-raw,format=I420 ! "
                           "x264enc name=%1 tune=zerolatency speed-preset=ultrafast key-int-max=%2 ! ")
                .arg(QLatin1String(streamEncoderName))
                .arg(qMax(1, d.keyFrameInterval));
    text += matroska ? QStringLiteral("mux. ") : QStringLiteral("h264parse ! mux. ");
    text += tail;
    if (!d.audioSource.isEmpty()) {
        // Every element of the audio branch is named "audio...", so its errors are told apart.
        text += QStringLiteral(" %1 name=%2src ! ").arg(d.audioSource, QLatin1String(audioBinPrefix))
            + valve(audioValveName)
            + QStringLiteral("queue leaky=downstream max-size-time=200000000 name=%1queue ! "
                             "audioconvert ! audioresample ! ")
                  .arg(QLatin1String(audioBinPrefix));
        text += matroska ? QStringLiteral("opusenc name=audioenc ! mux.")
                         : QStringLiteral("avenc_aac name=audioenc ! aacparse name=audioparse ! mux.");
    }
    return text;
}

QString livePlayerDescription(const PlayerDescription& d)
{
    // The decoder runs in the demuxer's thread and slice-threaded: frame threading would
    // hold several frames back, as the socket source is not live.
    QString text = QStringLiteral("socketsrc name=%1 ! matroskademux name=demux "
                                  "demux. ! h264parse ! avdec_h264 thread-type=slice ! ")
                       .arg(QLatin1String(streamSourceName))
        + previewTail(false);
    if (d.renderAudio && !d.audioSink.isEmpty()) {
        // The sound must not hold the picture back: the sink does not wait for a first
        // sound buffer (a stream without sound never brings one). An automatic sink
        // (autoaudiosink) is a bin without the "async" property: it handles that itself.
        const QLatin1String noPreroll = d.audioSink.startsWith(QLatin1String("auto"))
            ? QLatin1String("async-handling=true")
            : QLatin1String("async=false");
        text += QStringLiteral(
            " demux. ! queue leaky=downstream max-size-time=300000000 name=%1queue ! opusdec name=%1dec ! "
            "audioconvert ! audioresample ! volume name=%1volume mute=%2 ! %3 name=%1sink "
            "sync=false %4")
                    .arg(QLatin1String(audioBinPrefix),
                        d.muteAudio ? QLatin1String("true") : QLatin1String("false"), d.audioSink, noPreroll);
    }
    return text;
}

} // namespace video
