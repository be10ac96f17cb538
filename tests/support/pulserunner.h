#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Runs a private PulseAudio daemon for one test: a sine microphone "mic" (440 Hz unless told
// otherwise) and a null speaker "speakers" (whose monitor is a stereo-mix source). It listens
// on the runtime folder of the test (XDG_RUNTIME_DIR), which each test has to itself.
class PulseRunner final
{
public:
    PulseRunner() = default;
    ~PulseRunner();
    PulseRunner(const PulseRunner &) = delete;
    PulseRunner &operator=(const PulseRunner &) = delete;

    bool start(int frequency = 440);
    void stop();
    QString errorString() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
    QByteArray m_previousServer;
    bool m_serverSet = false;
};
