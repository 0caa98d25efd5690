#include "CaptureDeviceListsOf.h"

#include "video/TVideoGrabber.h"

#include <memory>

TCaptureDeviceLists CaptureDeviceListsOf(const TVideoGrabber* camera)
{
    std::unique_ptr<TVideoGrabber> own;
    if (!camera) {
        own = std::make_unique<TVideoGrabber>();
        camera = own.get();
    }
    return { camera->VideoDevices(), camera->VideoSizes(), camera->VideoSubtypes(), camera->AudioInputs(),
        camera->AudioDevices() };
}
