#pragma once

// Run-time load of the WebRTC SDK library. The streaming engine, which resolves and calls the
// SDK's entry points, is not built into the client yet, so the library is never opened and
// every call reports it as not loaded.
class RtcSdkLibrary
{
public:
    // Logs "hWebrtcModule == NULL" and returns false: nothing is loaded.
    static bool load();
    static bool isLoaded();
    // Logs "!funcRelease": there is nothing to release.
    static void release();
};
