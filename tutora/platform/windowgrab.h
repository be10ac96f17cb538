#pragma once

#include "platform/capturesource.h"

#include <QString>

// Capture of one top-level window by its title, as the screen recorder needs it: the X11
// window whose name is the title, grabbed through FFmpeg's "x11grab" input by its window id on
// the display of the DISPLAY variable.
class WindowGrab final
{
public:
    WindowGrab() = delete;

    // The id of the first viewable window (depth first from the root) named `title`; 0 when
    // there is none or no display can be reached.
    static quint32 findWindow(const QString &title);

    // The input that grabs that window; false (and `input` untouched) when there is no such
    // window.
    static bool windowInput(const QString &title, CaptureInput &input);
};
