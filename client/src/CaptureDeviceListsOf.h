#pragma once
// The device and format lists that the options dialog offers, from the video component.
#include "CaptureDeviceLists.h"

class TVideoGrabber;

// The lists of camera, the camera capture component; before the first connect there is
// none (null), and a component made for the purpose knows the same devices.
TCaptureDeviceLists CaptureDeviceListsOf(const TVideoGrabber* camera);
