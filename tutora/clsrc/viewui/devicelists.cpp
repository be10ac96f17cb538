/*
 * Each lambda asks the capture layer afresh at every call, so devices plugged in later appear.
 */
#include "viewui/devicelists.h"

#include "platform/capturesource.h"

DeviceLists DeviceLists::capture()
{
    DeviceLists lists;
    lists.audioInputs = [] { return CaptureSource::microphoneNames(); };
    lists.cameras = [] { return CaptureSource::cameraNames(); };
    return lists;
}
