#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Runs a private nginx on 127.0.0.1: RTMP (application "live") and static HTTP with byte
// ranges from wwwRoot(). Everything it writes (configuration, logs, pid, temporary folders,
// the served files) lives in a temporary prefix folder removed by the destructor.
//
//   NginxRunner nginx;
//   QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
//   write files under nginx.wwwRoot(), fetch nginx.httpUrl("/a.bin"),
//   push to nginx.rtmpUrl("stream1")
class NginxRunner final
{
public:
    NginxRunner();
    ~NginxRunner();
    NginxRunner(const NginxRunner &) = delete;
    NginxRunner &operator=(const NginxRunner &) = delete;

    // Picks two free high ports, writes the configuration and starts nginx; returns when both
    // ports accept connections (or false after a few seconds, see errorString()).
    bool start();
    // Graceful stop (QUIT), then a kill if nginx has not ended within a few seconds.
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QString prefix() const;
    QString wwwRoot() const;
    quint16 httpPort() const { return m_httpPort; }
    quint16 rtmpPort() const { return m_rtmpPort; }
    // "http://127.0.0.1:<port>" + path (path starts with '/'). Files under "/paced/" are sent
    // at 100 MB/s per connection, as a fast network would, not at the loopback's own speed.
    QString httpUrl(const QString &path) const;
    // "rtmp://127.0.0.1:<port>/live/" + stream
    QString rtmpUrl(const QString &stream) const;
    QString errorLog() const;

    // Whether a publisher is on the live stream of that name now (nginx's own statistics page).
    bool isPublishing(const QString &stream) const;

    // Before start(): nginx also records every published stream whole to recordingPath().
    void setRecording(bool on) { m_recording = on; }
    // The FLV file nginx writes for a published stream (complete once the publisher ended).
    QString recordingPath(const QString &stream) const;
    // A server that stops answering: every nginx process stopped (SIGSTOP), and on again.
    void pause();
    void resume();
    // A server that dies: every nginx process killed at once.
    void killHard();

private:
    bool startOnce();
    bool pidFileIsOurs() const;
    bool writeConfig();
    QList<qint64> processIds() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    quint16 m_httpPort = 0;
    quint16 m_rtmpPort = 0;
    QString m_error;
    bool m_recording = false;
};
