#pragma once

#include <QStringList>

#include <functional>

// Where the names of the machine's audio inputs and cameras come from, asked afresh at each
// call. The client asks the capture layer, which opens the chosen names for the push; a test
// hands in fixed lists.
struct DeviceLists
{
    std::function<QStringList()> audioInputs;
    std::function<QStringList()> cameras;

    // The capture layer's microphones and cameras (its stand-ins included where set).
    static DeviceLists capture();
};
