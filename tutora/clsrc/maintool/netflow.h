#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// Measures the computer's upload and download rates once a second from the interface counters
// and reports them in kilobytes (1000 bytes) per second. Lives on the GUI thread.
class NetFlow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetFlow)

public:
    static constexpr int kSampleMs = 1000;

    explicit NetFlow(QObject *parent = nullptr);
    ~NetFlow() override;

    // Where the counters are read from (the kernel's table by default); tests give a fixture.
    void setCountersPath(const QString &path);
    // The millisecond clock of the samples (the boot clock by default); tests drive it.
    void setClock(const std::function<quint64()> &nowMs);

    double getUploadRate() const { return uploadRate; }
    double getDownloadRate() const { return downloadRate; }

public slots:
    void slotGetFlow();

signals:
    void signalNetFlowChange(double up, double down);

private:
    QTimer *timer = nullptr;
    QString countersPath;
    std::function<quint64()> clock;
    // The last sample that could be measured from; zero until the first one, so the first rate
    // covers the time since the computer started.
    quint64 previousReceived = 0;
    quint64 previousSent = 0;
    quint64 previousTick = 0;
    double uploadRate = 0;
    double downloadRate = 0;
};
