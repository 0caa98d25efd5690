#include "CaptureDeviceListsOf.h"

#include "TfrmCameraCapture.h"
#include "video/TVideoGrabber.h"

TCaptureDeviceLists CaptureDeviceListsOf(const TfrmCameraCapture* camera)
{
    if (camera)
        return camera->deviceLists();
    return CaptureDeviceListsOf(TVideoGrabber());
}

TCaptureDeviceLists CaptureDeviceListsOf(const TVideoGrabber& grabber)
{
    return { grabber.VideoDevices(), grabber.VideoSizes(), grabber.VideoSubtypes(), grabber.AudioInputs(),
        grabber.AudioDevices() };
}
