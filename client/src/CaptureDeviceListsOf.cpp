#include "CaptureDeviceListsOf.h"

#include "TfrmCameraCapture.h"
#include "video/TVideoGrabber.h"

TCaptureDeviceLists CaptureDeviceListsOf(const TfrmCameraCapture* camera)
{
    if (camera)
        return camera->deviceLists();
    const TVideoGrabber own;
    return { own.VideoDevices(), own.VideoSizes(), own.VideoSubtypes(), own.AudioInputs(),
        own.AudioDevices() };
}
