#pragma once
// The texts the viewers and the capture windows write about their video components: the
// lines at the start of a picture, the frame counter, and device arrival or removal.
#include <QStringList>
#include <QtGlobal>

class TVideoGrabber;

// A number with two decimals and the locale's decimal separator ("0.00").
QString FormatFloat00(double value);
// Five lines: empty; "video size: WxH"; "display size: WxH"; "current frame rate: R fps.";
// empty.
QStringList PreviewStartedLines(const TVideoGrabber& grabber);
// "frame: N dropped:D time:HH:MM:SS CC" from the component's information on the frame.
QString FrameProgressText(const TVideoGrabber& grabber, quint32 FrameNumber, qint32 FrameId);
// Two lines: "video device " or "audio device " + "arrival:" or "removal:"; the device name.
QStringList DeviceArrivalOrRemovalLines(bool IsDeviceArrival, bool IsVideoDevice, const QString& DeviceName);
