#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Where a camera or microphone name of the device settings is opened: the FFmpeg input
// format, the URL and the options to pass to it.
//
// Cameras are Video4Linux nodes: a name is either a node path ("/dev/video0") or the name the
// driver gives the node (as the device list shows it). Microphones are PulseAudio sources when
// a sound server runs, else ALSA devices.
//
// A substitute replaces every camera or every microphone by a paced lavfi source
// ("testsrc2=size=1280x720:rate=30,realtime", "sine=frequency=440,arealtime"): set it with
// setSubstitutes() (tests) or the settings "CaptureDevice/substituteCamera" and
// "CaptureDevice/substituteMicro" of config.ini (try-outs on a machine without devices).
struct CaptureInput
{
    QString format;
    QString url;
    QList<QPair<QString, QString>> options;
};

class CaptureSource final
{
public:
    CaptureSource() = delete;

    static CaptureInput cameraInput(const QString &deviceName);
    // bufferMs: the capture buffer the microphone is opened with (one packet per buffer).
    static CaptureInput microphoneInput(const QString &deviceName, int bufferMs);

    static void setSubstitutes(const QString &cameraGraph, const QString &microphoneGraph);
    // Reads the two settings; called once at start.
    static void loadSubstitutes();
    static QString cameraSubstitute();
    static QString microphoneSubstitute();

    // Capture devices as the device check offers them, in the system's order: the stand-in
    // ("lavfi") when set, then the sound server's sources or, without one, the sound cards'
    // ALSA devices; the Video4Linux cameras. listed, when given, is set false when the running
    // sound server did not answer within two seconds (the list then lacks its sources).
    static QStringList microphoneNames(bool *listed = nullptr);
    static QStringList cameraNames();
    // The camera used for "the default device": the first one, or empty when there is none.
    static QString defaultCameraDescription();

    static bool soundServerRuns();
};
