#pragma once

#include <QString>

// The pull address of a participant's stream and how it is opened.
//
// The address carries a trailing option list ("rtmp://host:port/live/id live=1 timeout=7")
// that FFmpeg's own RTMP handler does not understand. Before opening, the address is cut at
// its first blank: "live=1" becomes the demuxer option rtmp_live "live", and "timeout=N"
// (seconds) caps the interrupt callback's deadlines. It never becomes FFmpeg's "timeout"
// option, which on RTMP means listening as a server.
struct PullStreamUrl
{
    QString openUrl;    // what is handed to the demuxer
    bool live = false;  // "live=1" was given
    int timeoutMs = 0;  // from "timeout=N"; 0 when absent or invalid

    // "rtmp://<g_mediaHost>:<g_mediaPort>/live/<streamId> live=1 timeout=7", or an empty text
    // (with a warning) for a stream id that is empty or holds a blank, '/', '?', '&', '#' or a
    // control character.
    static QString build(const QString &streamId);
    static bool isValidStreamId(const QString &streamId);
    static PullStreamUrl parse(const QString &url);
};
