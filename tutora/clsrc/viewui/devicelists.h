#pragma once

#include <QStringList>

#include <functional>

// Where the names of the machine's audio inputs and cameras come from, asked afresh at each
// call. The client asks Qt Multimedia; a test hands in fixed lists, since a build machine
// lists pseudo-devices or none.
struct DeviceLists
{
    std::function<QStringList()> audioInputs;
    std::function<QStringList()> cameras;

    // Qt Multimedia's audio inputs and cameras.
    static DeviceLists multimedia();
};
