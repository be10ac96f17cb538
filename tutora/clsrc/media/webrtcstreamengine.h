#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// A stream manager's way into the WebRTC SDK library: a push request becomes the library's
// parameter string, the room of the last start is kept for stop, kick and mute, and the
// library's result and frame callbacks become signals. Lives on the GUI thread; the callbacks
// arrive on the library's threads and reach the engine queued, through a handle that dies with
// the engine (or with the library's release), so a late callback finds nothing.
class WebRtcStreamEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebRtcStreamEngine)

public:
    // The kind of a push; the library is given no type, so every value behaves alike.
    enum PullStreamType { PullAudioVideoBoth = 0 };
    Q_ENUM(PullStreamType)

    // Frames with a side above this are refused (a 4K picture still passes).
    static constexpr int maxFrameSide = 4096;

    explicit WebRtcStreamEngine(QObject *parent = nullptr);
    ~WebRtcStreamEngine() override;

    // The eight TAB-separated fields of a push. TAB, CR and LF inside a field become blanks,
    // so a field can never split the string into more fields or lines.
    static QString pushParameters(const QString &videoDeviceName, const QString &audioDeviceName,
                                  const QString &roomId, bool teacher, const QString &userId,
                                  const QString &host, quint16 port, const QString &userName);
    // The library's picture as an image of width by |height| in the same row order; a null
    // image when the frame is refused (no pixels, width <= 0, height 0, a side above the cap).
    static QImage frameImage(int width, int height, const unsigned char *pixels);

    QString getRoomId() const { return roomId; }

public slots:
    void onStartPushStream(WebRtcStreamEngine::PullStreamType type, const QString &videoDeviceName,
                           const QString &audioDeviceName, const QSize &size, const QString &roomId,
                           bool teacher, const QString &userName);
    void onStopPushStream();
    void onSetUserId(const QString &id);
    void toKickOneByUserId(const QString &id);
    void toMuteOneByUserId(const QString &id);

signals:
    // The text of both results is always empty.
    void sendStartPushStreamResult(bool ok, QString msg);
    void sendStopPushStreamResult(bool ok, QString msg);
    void sendRemoteStream(QImage image);

private:
    static void resultCallBack(void *context, int kind, const char *result);
    static void frameCallBack(void *context, int width, int height, unsigned char *pixels);
    void *liveHandle();

    QString userId;
    QString roomId;
    void *callbackHandle = nullptr;
};
