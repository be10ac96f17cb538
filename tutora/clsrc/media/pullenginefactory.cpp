/*
 * Keeps a pool of pull engines, keyed by a random 40-character id, and maps each pulling user to
 * the engine that serves them. A start request is queued, then taken straight off and sent to an
 * idle engine or a new one with its own thread, through a connection made for that one emit.
 * Engines report results and exits by their id, which the factory turns into results per user; an
 * exit marks the engine idle for reuse. Pictures come from engine threads through the shared
 * relay, tagged with engine id and user, and are dropped here if that pairing is no longer
 * current.
 */
#include "media/pullenginefactory.h"

#include "utils/logentry.h"
#include "utils/stringutil.h"
#include "utils/threadfactory.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <memory>

namespace {
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Between the engine's id (letters and digits only) and the user id in a relay target.
const QChar kTargetSeparator = QLatin1Char('/');
}

PullEngineFactory::PullEngineFactory(QObject *parent)
    : QObject(parent), pictures(std::make_shared<LatestFrameRelay>())
{
    // Registered so the enum can be carried as an argument when a signal is queued.
    qRegisterMetaType<PullStreamEngine::PullStreamType>("PullStreamEngine::PullStreamType");
    connect(pictures.get(), &LatestFrameRelay::frameOut, this, &PullEngineFactory::showVideoImageIn);
}

PullEngineFactory::~PullEngineFactory()
{
    LOG_ENTRY(Debug);
    // Engines are stopped and freed first; the queued requests are plain data and are freed after
    // them.
    clearPullIdInfo();
    qDeleteAll(pullStreamInfoList);
    pullStreamInfoList.clear();
}

void PullEngineFactory::startPullStreamIn(const QString &userId, const PullStreamEngine::PullStreamType type,
                                          const QString &pullStreamUrl, const bool playAudio)
{
    LOG_ENTRY(Debug) << "uid:" << userId << "pst:" << type << "psu:" << pullStreamUrl << "playAudio:" << playAudio;
    // A user may have only one pull at a time; a second start is dropped without any result
    // signal.
    if (verifyUserIdInfo(userId)) {
        qWarning() << "PullEngineFactory::startPullStreamIn the user is pulling error! uid:" << userId;
        return;
    }
    auto *info = new PullStreamInfo;
    info->userId = userId;
    info->pullStreamType = type;
    info->pullStreamUrl = pullStreamUrl;
    info->playAudio = playAudio;
    pullStreamInfoList.append(info);
    // The request is taken straight back off the list, so between calls the list is empty.
    startPullStream();
}

void PullEngineFactory::startPullStream()
{
    qDebug() << "pullStreamInfoList:" << pullStreamInfoList.size();
    if (pullStreamInfoList.isEmpty())
        return;
    PullStreamInfo *info = pullStreamInfoList.takeFirst();
    PullStreamEngine *engine = selectPullEngine(info->userId);
    // The connection lives for this one emit, so the request reaches this engine alone and no
    // other engine.
    const QMetaObject::Connection connection =
        connect(this, &PullEngineFactory::startPullStreamOut, engine, &PullStreamEngine::startPullStreamIn);
    emit startPullStreamOut(info->userId, info->pullStreamType, info->pullStreamUrl, info->playAudio);
    disconnect(connection);
    // The emit has already made the call or queued it with copies of its arguments, so the request
    // can be freed.
    delete info;
}

PullStreamEngine *PullEngineFactory::selectPullEngine(const QString &userId)
{
    qDebug() << "uid:" << userId << "pse count:" << pullIdInfo.size();
    PullEngineInfo *info = nullptr;
    if (PullStreamEngine *engine = selectPeiInIdle(&info)) {
        // A reused engine stops being idle and now serves this user.
        info->idleFlag = false;
        info->activeFlag = true;
        info->userId = userId;
        userIdInfo.insert(userId, info);
        return engine;
    }
    // No idle engine: a new one gets an id not yet in the pool and a thread from the thread
    // factory.
    const QString pullObjId = calcuPullObjId();
    auto *engine = new PullStreamEngine(pullObjId, nullptr);
    ThreadFactory &factory = ThreadFactory::getInstance();
    QThread *thread = factory.getThread(factory.bindThread());
    // Only the first six characters of the id go into the thread name, so two threads may share a
    // name while their ids differ.
    thread->setObjectName(QStringLiteral("Pull Stream ") + pullObjId.left(6));
    engine->moveThread(thread);
    connect(engine, &PullStreamEngine::pullStreamResultOut, this, &PullEngineFactory::pullStreamResultIn);
    connect(engine, &PullStreamEngine::pullStreamExitOut, this, &PullEngineFactory::pullStreamExitIn);
    // Taken on the engine's thread as it emits; the relay delivers here.
    connect(
        engine, &PullStreamEngine::showVideoImageOut, engine,
        [relay = pictures, pullObjId](const QString &userId, const QImage &image) {
            // The target is engine id, separator, user id; the id never holds the separator, so
            // showVideoImageIn can split at the first one.
            relay->postFrame(pullObjId + kTargetSeparator + userId, image);
        },
        Qt::DirectConnection);
    // The record sits in both tables: by user while it serves one, and by engine id for as long as
    // the factory lives.
    info = new PullEngineInfo;
    info->pullObjId = pullObjId;
    info->pullStreamEngine = engine;
    info->activeFlag = true;
    info->userId = userId;
    userIdInfo.insert(userId, info);
    pullIdInfo.insert(pullObjId, info);
    return engine;
}

PullStreamEngine *PullEngineFactory::selectPeiInIdle(PullEngineInfo **info)
{
    // Takes the first idle engine in hash order; which one is taken is unspecified when several
    // are idle.
    for (PullEngineInfo *record : qAsConst(pullIdInfo)) {
        if (record->idleFlag) {
            *info = record;
            return record->pullStreamEngine;
        }
    }
    return nullptr;
}

QString PullEngineFactory::calcuPullObjId() const
{
    QString id;
    // Draws again only when the id is already in the pool.
    do {
        id = StringUtil::randomString(40, QString::fromLatin1(kAlphabet));
    } while (verifyPullObjId(id));
    return id;
}

bool PullEngineFactory::verifyPullObjId(const QString &pullObjId) const
{
    qDebug() << "poid:" << pullObjId;
    return pullIdInfo.contains(pullObjId);
}

void PullEngineFactory::stopPullStreamIn(const QString &userId)
{
    LOG_ENTRY(Debug) << "uid:" << userId;
    PullEngineInfo *info = nullptr;
    // A user with no pull gets a warning and no result signal.
    if (!selectUserIdInfo(userId, &info)) {
        qWarning() << "the uid not find error! uid:" << userId;
        return;
    }
    const QMetaObject::Connection connection =
        connect(this, &PullEngineFactory::stopPullStreamOut, info->pullStreamEngine, &PullStreamEngine::stopPullStreamIn);
    emit stopPullStreamOut();
    disconnect(connection);
    // The user is removed and a failure with an empty message is emitted once; a later failure or
    // exit from this engine finds activeFlag false and stays silent. The engine becomes idle only
    // when its exit arrives.
    if (info->activeFlag) {
        info->activeFlag = false;
        deleteUserIdInfo(userId, QString());
    }
}

void PullEngineFactory::startPlayAudioIn(const QString &userId, const bool flag)
{
    LOG_ENTRY(Debug) << "uid:" << userId << "flag:" << flag;
    PullEngineInfo *info = nullptr;
    if (!selectUserIdInfo(userId, &info)) {
        qWarning() << "the uid not find error! uid:" << userId;
        return;
    }
    info->pullStreamEngine->setPlayAudio(flag);
}

void PullEngineFactory::pullStreamResultIn(const QString &pullObjId, const bool result, const QString &msg)
{
    LOG_ENTRY(Debug) << "poid:" << pullObjId << "result:" << result << "msg:" << msg;
    PullEngineInfo *info = nullptr;
    if (!selectPullIdInfo(pullObjId, &info)) {
        qWarning() << "the selectPullIdInfo fail error! poid:" << pullObjId;
        return;
    }
    // A success that arrives after its pull was stopped belongs to no one: reporting it would
    // show a participant who is gone (and a later start for that user would be refused).
    if (!info->activeFlag)
        return;
    // Success is passed on with the engine's user; the record stays active.
    if (result) {
        emit pullStreamResultOut(true, info->userId, msg);
        return;
    }
    // A failure ends the pull: the user is removed and the engine's message is reported; the
    // engine is not idle until its exit arrives.
    info->activeFlag = false;
    deleteUserIdInfo(info->userId, msg);
}

void PullEngineFactory::showVideoImageIn(const QString &relayTarget, const QImage &image)
{
    // Example: target "AB12/u7" gives engine id "AB12" and user "u7"; splitting at the first
    // separator keeps a separator inside the user id.
    const int separator = relayTarget.indexOf(kTargetSeparator);
    const QString pullObjId = relayTarget.left(separator);
    const QString userId = relayTarget.mid(separator + 1);
    PullEngineInfo *info = nullptr;
    // A picture is dropped when the user stopped or now pulls from another engine.
    if (selectUserIdInfo(userId, &info) && info->activeFlag && info->pullObjId == pullObjId)
        emit showVideoImageOut(userId, image);
}

void PullEngineFactory::pullStreamExitIn(const QString &pullObjId)
{
    LOG_ENTRY(Debug) << "poid:" << pullObjId;
    removePullIdInfo(pullObjId);
}

bool PullEngineFactory::selectUserIdInfo(const QString &userId, PullEngineInfo **info) const
{
    *info = userIdInfo.value(userId, nullptr);
    return *info != nullptr;
}

bool PullEngineFactory::verifyUserIdInfo(const QString &userId) const
{
    return userIdInfo.contains(userId);
}

bool PullEngineFactory::deleteUserIdInfo(const QString &userId, const QString &msg)
{
    qDebug() << "uid:" << userId << "msg:" << msg;
    // Nothing is emitted when the user was not in the table, so a second removal stays silent.
    if (userIdInfo.remove(userId) == 0)
        return false;
    emit pullStreamResultOut(false, userId, msg);
    return true;
}

bool PullEngineFactory::selectPullIdInfo(const QString &pullObjId, PullEngineInfo **info) const
{
    *info = pullIdInfo.value(pullObjId, nullptr);
    return *info != nullptr;
}

bool PullEngineFactory::removePullIdInfo(const QString &pullObjId)
{
    PullEngineInfo *info = nullptr;
    if (!selectPullIdInfo(pullObjId, &info)) {
        qWarning() << "the selectPullIdInfo fail error! poid:" << pullObjId;
        return false;
    }
    // The engine can now be handed out again; a user it still served is removed and reported as a
    // failure with an empty message.
    info->idleFlag = true;
    if (info->activeFlag) {
        info->activeFlag = false;
        deleteUserIdInfo(info->userId, QString());
    }
    return true;
}

void PullEngineFactory::clearPullIdInfo()
{
    userIdInfo.clear();
    // Every loop is told to end first, then all threads are waited for once, together, and only
    // then are engines and workers freed: nothing is freed under a running loop.
    QList<QThread *> threads;
    for (PullEngineInfo *info : qAsConst(pullIdInfo)) {
        info->pullStreamEngine->abortAll();
        threads << info->pullStreamEngine->threads();
    }
    for (QThread *thread : qAsConst(threads))
        thread->quit();
    // One deadline for all waits, counted from here: 3000 ms in total, not 3000 ms per thread.
    QDeadlineTimer deadline(teardownWaitMs);
    for (QThread *thread : qAsConst(threads)) {
        // A thread still running at the deadline does not hold teardown up; its engine is freed
        // later, when it ends.
        if (!thread->wait(deadline))
            qWarning() << "the pull thread is still running! thread:" << thread << thread->objectName();
    }
    for (PullEngineInfo *info : qAsConst(pullIdInfo)) {
        freeWhenThreadsEnd(info->pullStreamEngine, info->pullObjId);
        // The record goes now; the engine may live on until its threads end.
        delete info;
    }
    pullIdInfo.clear();
}

void PullEngineFactory::freeWhenThreadsEnd(PullStreamEngine *engine, const QString &pullObjId)
{
    // The threads still running; the last one to end frees the engine (its workers and their
    // context with it) and releases the engine's thread. Usually every thread has ended already
    // and this happens here and now.
    struct Pending
    {
        QMutex mutex;
        QSet<QThread *> running;
        bool counting = false;
        bool freed = false;
    };
    // Shared by every finished handler and by this call, so it lives as long as any of them can
    // still run.
    auto pending = std::make_shared<Pending>();
    const QList<QThread *> threads = engine->threads();
    pending->running = QSet<QThread *>(threads.begin(), threads.end());
    auto ended = [pending, engine, pullObjId, threads](QThread *thread) {
        {
            QMutexLocker locker(&pending->mutex);
            pending->running.remove(thread);
            // Returns before counting starts, while other threads still run, or after the free;
            // freed is set under the mutex, so at most one caller goes on.
            if (!pending->counting || !pending->running.isEmpty() || pending->freed)
                return;
            pending->freed = true;
        }
        // The others have reported their end and are at most finishing it.
        for (QThread *other : threads) {
            // Waits out the others so none is still ending when the engine is deleted; the current
            // thread is skipped because a thread cannot wait on itself.
            if (other != QThread::currentThread())
                other->wait();
        }
        // The engine's own thread is read before the delete and handed back to the thread factory
        // after it.
        QThread *own = engine->thread();
        delete engine;
        ThreadFactory &factory = ThreadFactory::getInstance();
        if (!factory.unbindThreadId(factory.getThreadId(own)))
            qWarning() << "the pse thread remove fail error! poid:" << pullObjId << "thread:" << own;
    };
    for (QThread *thread : threads)
        connect(thread, &QThread::finished, thread, [ended, thread] { ended(thread); }, Qt::DirectConnection);
    {
        QMutexLocker locker(&pending->mutex);
        // Set only after every handler is connected; an end reported earlier is ignored and
        // counted again by the loop below.
        pending->counting = true;
    }
    // A thread that ended (or began to) before its signal was connected is counted here; one
    // counted twice is counted once.
    bool waiting = false;
    // Example: thread A has finished, B has not; ended(A) leaves B in the set and returns, and
    // when B finishes its handler empties the set and frees the engine on B.
    for (QThread *thread : threads) {
        if (thread->isFinished())
            ended(thread);
        else
            waiting = true;
    }
    if (waiting)
        qWarning() << "the pull engine is freed when its threads end! poid:" << pullObjId;
}
