#pragma once
// Builds the GStreamer pipeline texts of the component's roles: capture (camera, screen,
// test pattern) with a preview and, depending on the streaming mode, a stream served on
// a TCP port or pushed to a media server; and the player of a served stream.
//
// The served stream: H.264 (x264, zerolatency, ultrafast, I420, bounded key-frame
// interval) in streamable Matroska over tcpserversink, new viewers starting at the next
// key frame (the component has one made as a viewer joins). A viewer more than about 1 MB
// behind skips to the next key frame; one 8 MB behind is dropped (it reconnects). Audio,
// when captured, is Opus in the same stream. What only the viewers need (scaling,
// conversion, the encoders, the muxer) sits behind valves that start closed: the component
// opens them while anybody watches.
#include <QString>

namespace video {

struct CaptureDescription {
    enum Output { PreviewOnly, ServeOnPort, PushToUrl };

    // gst-launch text of the source element and of what makes it produce raw video,
    // e.g. "v4l2src device=/dev/video0" and "image/jpeg,width=640 ! jpegdec".
    QString source;
    QString sourceCaps;
    Output output = PreviewOnly;
    quint16 port = 0; // ServeOnPort
    QString address; // ServeOnPort: the local IPv4 address to listen on; empty: every interface
    QString pushUrl; // PushToUrl: rtmp://, rtmps:// or srt://
    int keyFrameInterval = 30; // frames between key frames
    QString audioSource; // gst-launch text of the audio capture element; empty: no audio
};

struct PlayerDescription {
    bool renderAudio = false;
    bool muteAudio = false;
    QString audioSink; // element name of the audio output when renderAudio
};

// Name of the preview appsink and of other elements the component looks up.
inline constexpr const char* previewSinkName = "preview";
inline constexpr const char* serverSinkName = "server";
inline constexpr const char* sourceName = "source";
inline constexpr const char* streamSourceName = "stream";
inline constexpr const char* audioBinPrefix = "audio";
// The valves in front of what only a served stream's viewers need, and its video encoder.
inline constexpr const char* streamValveName = "streamvalve";
inline constexpr const char* audioValveName = "audiovalve";
inline constexpr const char* streamEncoderName = "streamenc";
// The scaler of the sent picture and the capsfilter after it that fixes the sent size.
inline constexpr const char* streamScaleName = "streamscale";
inline constexpr const char* streamCapsName = "streamcaps";

// The converter and capsfilter of a capture's own picture: the component sets the size
// it shows the picture at on the capsfilter, so the picture is converted once, at that
// size, and painted without scaling.
inline constexpr const char* previewScaleName = "previewscale";
inline constexpr const char* previewSizeName = "previewsize";

// Appsink tail that turns any raw video into the BGRx frames the widget paints.
QString previewTail(bool sync);
// The same for a capture, converting and scaling in one pass to the size set on the
// capsfilter named previewSizeName (none set: the captured size).
QString capturePreviewTail();

// The capture pipeline. An empty result with *error set when the output cannot be
// built (a push address of an unknown kind).
QString captureDescription(const CaptureDescription& d, QString* error);

// The player of a served stream: the caller puts a connected socket into the socketsrc
// named streamSourceName.
QString livePlayerDescription(const PlayerDescription& d);

// The muxer and sink that push to a media server, by the address's scheme: RTMP (FLV),
// SRT (MPEG-TS). Empty with *error set for any other address.
QString pushTail(const QString& url, QString* error);

// Quotes a value for a gst-launch text.
QString quoted(const QString& value);

} // namespace video
