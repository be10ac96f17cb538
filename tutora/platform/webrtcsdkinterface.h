#pragma once

#include <QString>

// The WebRTC SDK library, loaded at run time. Static functions only: the application object
// loads and releases it, WebRtcStreamEngine makes every other call.
//
// The library is opened by absolute path: the config.ini setting "WebRtc/library" (a relative
// path counts from the program's folder) or, when that is empty, "librtc_sdk.so" in the
// program's folder. It offers six C entry points: rtc_init, rtc_release, rtc_registerLogCB,
// rtc_startPushStream, rtc_stopPushStream and rtc_event. It is never unloaded.
//
// Every call into the library may be made from the GUI thread only; the library calls back on
// its own threads.
class WebrtcSdkInterface final
{
public:
    WebrtcSdkInterface() = delete;

    // Result of a push: kind 0 start, 1 stop; the text "0" means success.
    using EventCallBackType = void (*)(void *context, int kind, const char *result);
    // One remote picture of width by |height| 32-bit RGB pixels, valid during the call only.
    using StreamCallBackType = void (*)(void *context, int width, int height, unsigned char *pixels);
    using LogCallBackType = void (*)(const char *text, int level);

    static constexpr const char *defaultLibraryName = "librtc_sdk.so";

    // Opens the library and initialises it. A missing library logs "hWebrtcModule == NULL" and
    // the client runs on without it. A second call initialises again only after a release.
    static void onRtcInit();
    // The library's release; calls are refused from here on, until the next onRtcInit.
    static void onRtcRelease();

    // Each returns false, with its warning, when the library or the entry point is missing
    // (or released): the caller then knows that no result will follow.
    static bool onRtcStartPushStream(const char *parameters, void *resultContext,
                                     EventCallBackType resultCallBack, void *frameContext,
                                     StreamCallBackType frameCallBack);
    static bool onRtcStopPushStream(const char *roomId);
    // text: room id and user id joined by ","; kind 0 kick, 1 mute.
    static bool onRtcEvent(const QString &text, int kind);

    static void onRtcLog(const char *text, int level);

    // The library is open and not released.
    static bool isLoaded();

    // Where the library is looked for: always an absolute path.
    static QString libraryPath();
    // Tests and tools: use this path instead of the setting (empty: the setting again).
    static void setLibraryPath(const QString &path);
};
