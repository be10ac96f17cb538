/*
 * Holds one stream-control message as plain value fields: a kind from SMMType, an error code and
 * five id strings, each with a getter and setter. The kind and error are plain ints, so any number
 * can be stored; the packet reader and writer accept a kind only from 0 to SMMTypeMax.
 * Q_DECLARE_METATYPE lets the type travel inside QVariant.
 */
#pragma once

#include <QMetaType>
#include <QString>

// Stream control between the clients of one class: who pushes, who pulls which stream.
class StreamMediaMessage
{
public:
    enum SMMType {
        StartPullMainStream = 0,
        StopPullMainStream = 1,
        RequestPushStreamId = 2,
        RequestStopPushStream = 3,
        ResponsePushStreamFail = 4,
        StartPullSubStream = 5,
        StopPullSubStream = 6,
        ResponsePushStreamId = 7,
        // 8 and 9 are not used.
        RequestFirstReply = 10,
        RequestStopReply = 11,
        ResponseFRStart = 12,
        ResponseFRStop = 13,
        PullFRStart = 14,
        PullFRStop = 15,
        RequestPushWebRtcStream = 16,
        ResponsePushWebRtcStreamFail = 17,
        RequestStopPushWebrtcStream = 18,
        ResponsePushWebRtcStreamSucc = 19,
        RequestStartMonitor = 20,
        RequestStopMonitor = 21,
        ResponseMonitorSuccess = 22,
        ResponseMonitorFail = 23
    };
    // This is the upper bound used by range checks on smmType. The unused values 8 and 9 lie
    // inside that range.
    static constexpr int SMMTypeMax = ResponseMonitorFail;

    StreamMediaMessage();
    virtual ~StreamMediaMessage();

    int getSmmType() const { return smmType; }
    void setSmmType(int value) { smmType = value; }
    int getErrorType() const { return errorType; }
    void setErrorType(int value) { errorType = value; }
    QString getFromUserId() const { return fromUserId; }
    void setFromUserId(const QString &value) { fromUserId = value; }
    QString getToUserId() const { return toUserId; }
    void setToUserId(const QString &value) { toUserId = value; }
    QString getTripartiteUserId() const { return tripartiteUserId; }
    void setTripartiteUserId(const QString &value) { tripartiteUserId = value; }
    QString getStreamId() const { return streamId; }
    void setStreamId(const QString &value) { streamId = value; }
    QString getFirstReplyId() const { return firstReplyId; }
    void setFirstReplyId(const QString &value) { firstReplyId = value; }

    bool operator==(const StreamMediaMessage &other) const;

private:
    // A default message has kind 0, error 0 and all ids empty.
    int smmType = StartPullMainStream;
    int errorType = 0;
    QString fromUserId;
    QString toUserId;
    QString tripartiteUserId;
    QString streamId;
    QString firstReplyId;
};

Q_DECLARE_METATYPE(StreamMediaMessage)
