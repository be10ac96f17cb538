#include "class/devicelisting.h"

#include "media/audiooutputdevices.h"
#include "platform/capturesource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <thread>

// The thread of one kind of listing. Made on the first request and never ended or freed: a
// listing can hang for as long as the sound server is frozen, and nothing may wait for it, not
// even the end of the process.
class DeviceListingWorker
{
public:
    static DeviceListingWorker &of(DeviceListing::Kind kind)
    {
        static DeviceListingWorker *workers[2] = {nullptr, nullptr};
        DeviceListingWorker *&worker = workers[kind];
        if (!worker)
            worker = new DeviceListingWorker(kind);
        return *worker;
    }

    void request()
    {
        std::lock_guard<std::mutex> locker(lock);
        if (asked)
            return;
        asked = true;
        // A listing under way may have started before what is asked about now (a stand-in
        // set, a device plugged in): one more follows it.
        if (!running)
            since.start();
        wake.notify_one();
    }

    qint64 unansweredMs()
    {
        std::lock_guard<std::mutex> locker(lock);
        return asked || running ? since.elapsed() : 0;
    }

    // The listings waiting for answers, touched on the GUI thread only.
    QList<DeviceListing *> listeners;

private:
    explicit DeviceListingWorker(DeviceListing::Kind kind) : kind(kind)
    {
        // Answers are handed out on the thread the listings live on.
        anchor = new QObject;
        anchor->moveToThread(QCoreApplication::instance()->thread());
        std::thread(&DeviceListingWorker::run, this).detach();
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> locker(lock);
                wake.wait(locker, [this] { return asked; });
                asked = false;
                running = true;
            }
            bool listed = true;
            const QStringList names = kind == DeviceListing::Speakers ? AudioOutputDevices::names(&listed)
                                                                      : CaptureSource::microphoneNames(&listed);
            {
                std::lock_guard<std::mutex> locker(lock);
                running = false;
                if (asked)
                    since.start();
            }
            const DeviceListing::Kind answered = kind;
            QMetaObject::invokeMethod(
                anchor,
                [answered, names, listed] {
                    const QList<DeviceListing *> listeners = of(answered).listeners;
                    for (DeviceListing *listing : listeners)
                        emit listing->listedOut(names, listed);
                },
                Qt::QueuedConnection);
        }
    }

    const DeviceListing::Kind kind;
    QObject *anchor = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    // A listing is asked for and not yet started; one is under way.
    bool asked = false;
    bool running = false;
    // When the oldest request not yet answered was made.
    QElapsedTimer since;
};

DeviceListing::DeviceListing(Kind kind, QObject *parent) : QObject(parent), listKind(kind)
{
    DeviceListingWorker::of(kind).listeners.append(this);
}

DeviceListing::~DeviceListing()
{
    DeviceListingWorker::of(listKind).listeners.removeOne(this);
}

void DeviceListing::request()
{
    DeviceListingWorker::of(listKind).request();
}

qint64 DeviceListing::unansweredMs() const
{
    return DeviceListingWorker::of(listKind).unansweredMs();
}
