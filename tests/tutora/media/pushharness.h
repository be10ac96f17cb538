#pragma once

#include "media/pushstreamengine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QSignalSpy>

// One engine with spies on what its creator hears.
struct Push
{
    explicit Push(const QString &url)
        : engine(new PushStreamEngine(url)),
          result(engine, &PushStreamEngine::pushStreamResultOut),
          exit(engine, &PushStreamEngine::pushStreamExitOut),
          broken(engine, &PushStreamEngine::pushStreamBrokenOut),
          images(engine, &PushStreamEngine::showVideoImageOut)
    {
    }
    // The engine ends on its own thread and logs as it goes: it is waited for here, since a
    // message from another thread while the test library moves to the next function can crash
    // the library's logger. A push still running keeps its engine; that wait is bounded.
    ~Push()
    {
        QPointer<PushStreamEngine> alive(engine);
        engine->releaseEngine();
        (void)QTest::qWaitFor([&] { return alive.isNull(); }, 10000);
    }

    void start(const QString &mic, const QString &camera, const QSize &size,
               PushStreamEngine::PushStreamType type = PushStreamEngine::PushAudioVideoNeedAudio)
    {
        QMetaObject::invokeMethod(engine, [=] { engine->startPushStreamIn(type, mic, camera, size); },
                                  Qt::QueuedConnection);
    }
    // As the creators stop: the queued slot, and at once what blocks.
    void stop()
    {
        engine->cutShort();
        QMetaObject::invokeMethod(engine, [this] { engine->stopPushStreamIn(); }, Qt::QueuedConnection);
    }
    bool waitResult(int count = 1, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (result.count() < count && t.elapsed() < ms)
            result.wait(200);
        return result.count() >= count;
    }
    bool waitExit(int ms = 20000)
    {
        return exit.count() > 0 || exit.wait(ms);
    }

    PushStreamEngine *engine;
    QSignalSpy result;
    QSignalSpy exit;
    QSignalSpy broken;
    QSignalSpy images;
};
