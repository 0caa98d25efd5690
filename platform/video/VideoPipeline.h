#pragma once
// One running GStreamer pipeline of the component. It hands the preview frames and the
// bus messages from GStreamer's threads to the GUI thread (queued invocations), where
// its signals are emitted. Messages of a pipeline that has since been stopped are dropped.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstAppSink GstAppSink;

namespace video {

class VideoPipeline : public QObject {
    Q_OBJECT
public:
    explicit VideoPipeline(QObject* parent = nullptr);
    ~VideoPipeline() override;

    // Builds the pipeline from a gst-launch text and sets it playing. socketFd, when 0 or
    // more, is a connected socket (owned by the pipeline from now on) for the socketsrc
    // named streamSourceName. waitMs > 0 waits that long for the state change to finish.
    // False with *error set when the pipeline cannot be built or refuses to start.
    bool start(const QString& description, QString* error, int socketFd = -1, int waitMs = 0);
    // A ready-made element (a playbin) in place of a description; takes ownership.
    bool startElement(GstElement* element, QString* error, int waitMs = 0);
    void stop();
    // Width of the sent picture for the next start (0: the captured width). The sent size
    // follows the captured one, evened out for the encoder (evenStreamSize).
    void setStreamWidth(int width) { m_streamWidth = width; }
    bool isRunning() const { return m_pipeline != nullptr; }
    // After a failed start: only the audio branch failed, the picture would have run.
    bool audioFailed() const { return m_audioFailed; }

    // The newest frame not yet taken (null when none), and how many frames reached the
    // preview since the last take. *pictureSize: the size the picture was captured at
    // (a capture's frames come at the size set by setPreviewSize).
    QImage takeFrame(int* arrivedSinceLastTake = nullptr, QSize* pictureSize = nullptr);
    // The size a capture's frames are delivered at; empty: the captured size. Nothing for
    // a player.
    void setPreviewSize(const QSize& size);
    // From a streaming thread: the size a capture's picture reaches its converter at.
    void notePictureSize(const QSize& size);
    // The nominal frame rate of the preview caps (0 when unknown).
    double nominalFrameRate() const { return m_nominalRate.load(); }
    // Sets a property of a named element (nullptr: the pipeline itself) if it has it.
    void setBoolProperty(const char* element, const char* property, bool value);
    // The TCP port the stream server listens on (0 when there is none).
    int serverPort() const;
    // Number of viewers connected to the stream server.
    int viewerCount() const;
    // Whether the served stream's encoders run: from the first viewer's arrival to the last
    // one's leaving. A pipeline that pushes to a media server encodes all the time.
    bool encoding() const { return m_encoding.load(); }
    // Frames that reached the stream's video encoder since the start.
    quint64 encodedFrames() const { return m_encodedFrames.load(); }

signals:
    void frameReady();
    // source: name of the element that reported; audio: it belongs to the audio branch.
    void error(const QString& source, const QString& message, bool audio);
    void warning(const QString& source, const QString& message);
    void endOfStream();

private:
    static int busSync(GstBus* bus, GstMessage* message, void* self);
    static int newSample(GstAppSink* sink, void* self);
    // The preview appsink of a pipeline or of a playbin's video sink (a new reference).
    static GstElement* previewSink(GstElement* pipeline);
    // The pipeline's element of that name (a new reference), or nullptr.
    GstElement* element(const char* name) const;
    bool finishStart(QString* error, int waitMs);
    // Sets the sent size on the stream capsfilter whenever the captured size is announced.
    void watchStreamSize();
    // Notes the captured size in front of a capture's picture converter.
    void watchPictureSize();
    // Counts the frames the encoder takes, and opens the served stream's valves while
    // viewers are connected.
    void watchEncoder();
    static void viewerAdded(GstElement* sink, void* socket, void* self);
    static void viewerRemoved(GstElement* sink, void* socket, void* self);
    // Opens or closes the valves (m_viewerMutex held); opening asks for a key frame first.
    void setEncodingLocked(bool on);
    void requestKeyFrameLocked();
    void releaseEncoderElements();
    QString pendingError();

    GstElement* m_pipeline = nullptr;
    std::atomic<quint64> m_generation { 0 };
    std::mutex m_mutex;
    QImage m_frame;
    QSize m_pictureSize; // in front of the picture converter (m_mutex); empty: the frame's
    GstElement* m_previewSize = nullptr; // a capture's picture size capsfilter (a reference)
    QSize m_previewSizeSet;
    int m_arrived = 0;
    bool m_framePosted = false;
    std::atomic<double> m_nominalRate { 0.0 };
    // First error messages while starting, of the video and of the audio branch (m_mutex).
    QString m_startError;
    QString m_startAudioError;
    bool m_audioFailed = false;
    int m_streamWidth = 0;
    // The served stream's valves and encoder (references held until stop), and the viewers
    // the stream server reported; changed on GStreamer's threads under m_viewerMutex.
    std::mutex m_viewerMutex;
    GstElement* m_streamValve = nullptr;
    GstElement* m_audioValve = nullptr;
    GstElement* m_encoder = nullptr;
    int m_viewers = 0;
    std::atomic<bool> m_encoding { false };
    std::atomic<quint64> m_encodedFrames { 0 };
};

} // namespace video
