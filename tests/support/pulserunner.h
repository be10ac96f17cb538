#pragma once

#include "pulseserver.h"

// The private sound server as the capture tests first knew it: a sine microphone "mic" (440 Hz
// unless told otherwise) and a null speaker "speakers" (whose monitor is a stereo-mix source).
// A thin shape over PulseServer, kept for the tests written against it.
class PulseRunner final
{
public:
    PulseRunner() = default;
    Q_DISABLE_COPY_MOVE(PulseRunner)

    bool start(int frequency = 440)
    {
        server.addSineSource(QStringLiteral("mic"), frequency);
        return server.start();
    }
    void stop() { server.stop(); }
    QString errorString() const { return server.errorString(); }
    // The daemon\'s process (tests stop and continue it to freeze the sound server).
    qint64 processId() const { return server.pid(); }

private:
    PulseServer server{QStringLiteral("speakers")};
};
