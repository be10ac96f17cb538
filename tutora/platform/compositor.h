#pragma once

// Whether the desktop composes translucent windows. Without a compositing manager an X server
// shows a window's transparent pixels as black, so frames with a soft shadow are built opaque.
namespace Compositor {

// Asked of the display each time (a compositing manager may start or stop at any time); true
// on platforms that always compose (offscreen, Wayland).
bool isRunning();

} // namespace Compositor
