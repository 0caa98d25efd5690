#pragma once
// The device and format lists that the options dialog offers, from the camera window.
#include "CaptureDeviceLists.h"

class TfrmCameraCapture;
class TVideoGrabber;

// The lists of the camera window's component; before the first connect there is no window
// (null), and a component made for the purpose knows the same devices.
TCaptureDeviceLists CaptureDeviceListsOf(const TfrmCameraCapture* camera);
// The lists that grabber knows.
TCaptureDeviceLists CaptureDeviceListsOf(const TVideoGrabber& grabber);
