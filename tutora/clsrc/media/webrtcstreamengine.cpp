#include "media/webrtcstreamengine.h"

#include "platform/rtccallbackregistry.h"
#include "platform/webrtcsdkinterface.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cstring>

namespace {

QString oneField(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The library's frames not yet delivered, at most one per callback handle: a newer frame
// replaces one still waiting, so pictures never pile up behind a busy GUI thread.
struct PendingFrames
{
    QMutex lock;
    QHash<void *, QImage> latest;

    // Keeps the frame; true when none was waiting, so a delivery must be queued.
    bool keep(void *handle, const QImage &image)
    {
        QMutexLocker locker(&lock);
        const bool first = !latest.contains(handle);
        latest.insert(handle, image);
        return first;
    }
    QImage take(void *handle)
    {
        QMutexLocker locker(&lock);
        return latest.take(handle);
    }
    void drop(void *handle)
    {
        QMutexLocker locker(&lock);
        latest.remove(handle);
    }
};

PendingFrames &pendingFrames()
{
    static PendingFrames frames;
    return frames;
}

} // namespace

WebRtcStreamEngine::WebRtcStreamEngine(QObject *parent) : QObject(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    qRegisterMetaType<WebRtcStreamEngine::PullStreamType>("WebRtcStreamEngine::PullStreamType");
    callbackHandle = RtcCallbackRegistry::add(this);
}

WebRtcStreamEngine::~WebRtcStreamEngine()
{
    LOG_ENTRY(Debug);
    RtcCallbackRegistry::remove(this);
    pendingFrames().drop(callbackHandle);
}

void *WebRtcStreamEngine::liveHandle()
{
    // A release of the library kills every handle; a push after a new start needs a new one.
    if (!RtcCallbackRegistry::contains(callbackHandle)) {
        pendingFrames().drop(callbackHandle);
        callbackHandle = RtcCallbackRegistry::add(this);
    }
    return callbackHandle;
}

QString WebRtcStreamEngine::pushParameters(const QString &videoDeviceName, const QString &audioDeviceName,
                                           const QString &roomId, bool teacher, const QString &userId,
                                           const QString &host, quint16 port, const QString &userName)
{
    const QStringList fields{oneField(videoDeviceName),
                             oneField(audioDeviceName),
                             oneField(roomId),
                             teacher ? QStringLiteral("true") : QStringLiteral("false"),
                             oneField(userId),
                             oneField(host),
                             QString::number(port),
                             oneField(userName)};
    return fields.join(QLatin1Char('\t'));
}

QImage WebRtcStreamEngine::frameImage(int width, int height, const unsigned char *pixels)
{
    // The height may come negative (a bottom-up hint); the rows are taken as they are.
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    if (!pixels || width <= 0 || rows == 0 || width > maxFrameSide || rows > maxFrameSide)
        return QImage();
    const QImage wrapper(pixels, width, static_cast<int>(rows), width * 4, QImage::Format_RGB32);
    return wrapper.copy();
}

void WebRtcStreamEngine::onStartPushStream(WebRtcStreamEngine::PullStreamType type,
                                           const QString &videoDeviceName, const QString &audioDeviceName,
                                           const QSize &size, const QString &roomId, bool teacher,
                                           const QString &userName)
{
    LOG_ENTRY(Debug) << "type:" << type << "size:" << size << "roomId:" << roomId << "teacher:" << teacher;
    qInfo() << "videoDeviceName:" << videoDeviceName;
    qInfo() << "audioDeviceName:" << audioDeviceName;
    const QString parameters = pushParameters(videoDeviceName, audioDeviceName, roomId, teacher, userId,
                                              g_lessonMediaHost, g_lessonMediaPort, userName);
    this->roomId = roomId;
    const QByteArray utf8 = parameters.toUtf8();
    void *handle = liveHandle();
    if (!WebrtcSdkInterface::onRtcStartPushStream(utf8.constData(), handle, &WebRtcStreamEngine::resultCallBack,
                                                  handle, &WebRtcStreamEngine::frameCallBack)) {
        // No library, or no entry to start with: no result would ever come, so say so now
        // (queued, as a result of the library would arrive).
        QMetaObject::invokeMethod(this, [this]() { emit sendStartPushStreamResult(false, QString()); },
                                  Qt::QueuedConnection);
    }
}

void WebRtcStreamEngine::onStopPushStream()
{
    LOG_ENTRY(Debug) << "roomId:" << roomId;
    const QByteArray utf8 = roomId.toUtf8();
    if (!WebrtcSdkInterface::onRtcStopPushStream(utf8.constData())) {
        // Without the library there is no push left to end; the caller must not wait for one.
        QMetaObject::invokeMethod(this, [this]() { emit sendStopPushStreamResult(false, QString()); },
                                  Qt::QueuedConnection);
    }
}

void WebRtcStreamEngine::onSetUserId(const QString &id)
{
    LOG_ENTRY(Debug) << "userId:" << id;
    userId = id;
}

void WebRtcStreamEngine::toKickOneByUserId(const QString &id)
{
    LOG_ENTRY(Debug) << "userId:" << id;
    WebrtcSdkInterface::onRtcEvent(roomId + QLatin1Char(',') + id, 0);
}

void WebRtcStreamEngine::toMuteOneByUserId(const QString &id)
{
    LOG_ENTRY(Debug) << "userId:" << id;
    WebrtcSdkInterface::onRtcEvent(roomId + QLatin1Char(',') + id, 1);
}

void WebRtcStreamEngine::resultCallBack(void *context, int kind, const char *result)
{
    if (!context || (kind != 0 && kind != 1))
        return;
    const bool ok = result && std::strcmp(result, "0") == 0;
    RtcCallbackRegistry::post(context, [kind, ok](QObject *target) {
        auto *engine = static_cast<WebRtcStreamEngine *>(target);
        if (kind == 0)
            emit engine->sendStartPushStreamResult(ok, QString());
        else
            emit engine->sendStopPushStreamResult(ok, QString());
    });
}

void WebRtcStreamEngine::frameCallBack(void *context, int width, int height, unsigned char *pixels)
{
    if (!context || !RtcCallbackRegistry::contains(context))
        return;
    // The library's buffer is valid only during this call: copy it here, on its thread.
    const QImage image = frameImage(width, height, pixels);
    if (image.isNull())
        return;
    PendingFrames &frames = pendingFrames();
    if (!frames.keep(context, image))
        return; // a delivery is queued already and will carry this newer frame
    const bool queued = RtcCallbackRegistry::post(context, [context](QObject *target) {
        const QImage latest = pendingFrames().take(context);
        if (!latest.isNull())
            emit static_cast<WebRtcStreamEngine *>(target)->sendRemoteStream(latest);
    });
    if (!queued)
        frames.drop(context);
}
