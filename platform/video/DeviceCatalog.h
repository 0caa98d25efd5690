#pragma once
// The capture devices the component can use, in the order its index properties refer to:
// video capture devices (V4L2 cameras found by GStreamer's device monitor, class
// "Video/Source") with their picture sizes and subtypes, and audio capture devices
// ("Audio/Source").
//
// With the environment variable KESTROVA_TEST_CAMERA=1 the video device list is one
// test-pattern camera ("Kestrova Test Camera", GStreamer's videotestsrc) and nothing
// else, so tests and demonstrations run the same on machines with and without cameras.
#include <QList>
#include <QString>
#include <QStringList>

namespace video {

struct CaptureDevice {
    QString name; // display name
    QString element; // gst-launch text of the source element
    QString path; // device node ("/dev/video0"); empty for the test camera
    QStringList sizes; // "640x480", in the device's order, each once
    QStringList subtypes; // "YUY2", "MJPG", ..., each once
    // What the device delivers when no subtype is asked for; empty: whatever GStreamer
    // negotiates with it.
    QString ownSubtype;
};

class DeviceCatalog {
public:
    static bool testCameraEnabled();
    static QList<CaptureDevice> videoDevices();
    static QList<CaptureDevice> audioDevices();
    // The capture caps text for a device: subtype and size by index into its lists
    // (an index outside the list leaves that part to the device, which gives its own
    // subtype where it has one), frame rate when above 0.
    // MJPG cameras get a JPEG decoder behind them.
    static QString captureCaps(
        const CaptureDevice& device, int sizeIndex, int subtypeIndex, double frameRate);
    // "15/1", "30000/1001" for a frame rate.
    static QString fraction(double frameRate);
};

} // namespace video
