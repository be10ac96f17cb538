#pragma once

namespace ZQ {

// Whether the window system the updater's Qt would use can be reached now. Qt ends the
// process when it cannot open its display, so this is asked before Qt starts.
bool displayUsable();

} // namespace ZQ
