#pragma once
// The capture devices and formats that the client's options dialog offers to choose from,
// as the video component lists them.
#include <QStringList>

struct TCaptureDeviceLists {
    QStringList VideoDevices;
    QStringList VideoSizes; // without the "default" entry the dialog puts first
    QStringList VideoSubtypes; // likewise
    QStringList AudioInputs;
    QStringList AudioDevices;
};
