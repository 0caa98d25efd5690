#pragma once
// TfrmCameraCapture: the camera capture window, an MDI child holding vgCamera, which
// captures the first video capture device and serves it as the member's camera stream.
#include "TCaptureForm.h"

class TfrmCameraCapture : public TCaptureForm {
    Q_OBJECT
public:
    // FormCreate runs here.
    TfrmCameraCapture(const TConfig& config, FrameTextSetter setFrameText, QWidget* parent = nullptr);

private:
    void FormCreate();
};
