#pragma once

#include "message/chatmessage.h"
#include "message/ctrlmessage.h"
#include "message/devicemessage.h"
#include "message/groupinfo.h"
#include "message/pptmessage.h"
#include "message/streammediamessage.h"
#include "message/videocoursemessage.h"
#include "utils/globalenum.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QThread;
class SocketClient;

// The client's one gateway to the class server. It owns the socket (moved to the
// "Socket Client" thread), logs in, turns every received line into a typed signal, composes
// every line the client sends and judges the link by the heartbeat. Lives in the GUI thread.
//
// Received lines carry three characters of framing at each end; the rest is TAB-separated
// fields, field 0 being the decimal type. Sent lines carry no framing.
class SocketClientManager : public QObject
{
    Q_OBJECT

public:
    // Link-quality texts of the heartbeat.
    static const QString qualityNormal;
    static const QString qualityPoor;
    static const QString qualityVeryPoor;
    static const QString qualityMayDrop;
    static const QString qualityDropped;

    static constexpr int heartBeatMs = 2000;

    explicit SocketClientManager(GlobalEnum::UserType userType, QObject *parent = nullptr);
    ~SocketClientManager() override;

    void setServerAddress(const QString &host, quint16 port);
    void connectServerAndLogin(const QString &account, const QString &password);
    bool isConnected() const;
    // The thread the link's socket works on; a test waits on it for the socket's queued work.
    QThread *socketThread() const;
    // Waits here, without the event loop, until the socket thread has written every line sent
    // before this call, at most waitMs; true when it has.
    bool waitLinesWritten(int waitMs) const;

    // Monotonic milliseconds for the beat clock; tests replace it to drive the heartbeat.
    void setClock(const std::function<qint64()> &nowMs);

    // Senders. Each composes one line and hands it to the socket thread. They return false,
    // after a warning, when the link or user type does not allow the line or when a value
    // holds TAB, CR or LF (which would forge fields or lines); nothing is sent then.
    bool sendConnectMessage();
    bool sendLogout();
    bool sendJoinGroupRequest();
    bool sendQuit();
    bool sendUserRequest();
    bool sendFileList();
    bool sendWebFile(const QString &fileId);
    bool sendTFile(const QString &fileId, const QString &targetType, const QString &targetId);
    bool sendDeleteFile(const QString &fileId, const QString &fileType);
    bool sendClassRtmp(const QString &pushStreamId);
    bool sendStartClass(const QString &pushStreamId, const QString &type);
    bool sendEndClass(const QString &pushStreamId);
    bool sendFinishUploadRecord(const QString &a, const QString &b, int n);
    bool sendQuestion(const QString &json);
    bool sendQuestionPerson(const QString &targetId, const QString &json);
    bool sendServerForwardPersonal(const QString &targetId, const QString &data,
                                   const QString &type);
    bool sendServerForwardSchoolClass(const QString &data, const QString &type);
    bool sendAddPushStreamIdToServer(const QString &streamId);
    bool sendRequestStreamIdToServer();
    bool sendClassRequest(const QString &key, int page);
    bool sendSubjectRequest();
    bool sendCreateClass(const QString &text);
    bool sendVerifyRecordFile(const QString &a, const QString &b, const QString &c);
    bool sendPushStreamAddress();

    // Whether a text is a plain id that may become part of a local path: not empty, not ".",
    // no "/" or "\", no "..", no control characters (NUL included).
    static bool isPlainToken(const QString &id);

signals:
    void signalSocketTimeout(bool dropped, const QString &quality);
    void signalSocketElapsed(int ms);
    void signalConnectResult(uint result);
    void signalConnectError();
    void signalCourseInfoResult(bool usable);
    void signalEnterClass(bool joined);
    void signalQuitClass(bool quit);
    void signalPersonalQuit(const QString &text);
    void signalClassQuit(const QString &text);
    void signalClassLockScreen(const QString &text);
    void signalClassCallRoll(const QString &text);
    void signalClassClearScreen();
    void signalForceClassEnd();
    void signalUserInfoProtocol(const QString &message);
    void signalRecvCourseInfo(const QList<GroupInfo> &list, const QString &key);
    void signalRecvSubjectInfo(const QList<GroupInfo> &list);
    void signalFileInfoProtocol(const QString &message);
    void signalRecordFileResult(const QString &text, int code);
    void signalVerifyRecordFileResult(const QString &message);
    void readAddStreamId(const QString &userId, const QString &streamId);
    void readDelStreamId(const QString &userId);
    void readAllStreamId(const QHash<QString, QString> &streamIds);
    void signalShowAnswerInfo(const QString &summary);
    void signalHandUp(const QString &userId, bool raised);
    void signalPeerStartAvAbnormal(const QString &text);
    void signalPullStream(const QString &first, const QString &second);
    void signalStartClass(const QString &text);
    void signalEndClass();
    void signalStartPush();
    void signalEndPush();
    void signalCloseQuestion();
    void signalStopQuestion();
    void signalRecvQuestionID(const QString &questionId);
    void signalShowQuestionInfo(const QVariantMap &question);
    void signalLockScreen(uint lockType);
    void signalHandUpLock(bool locked);
    void connectToServer(const QString &host, ushort port);
    void disconnectFromServer();
    void heartTimerStart(int ms);
    void heartTimerStop();
    void sendMessageOut(const QByteArray &line);
    // Ends the connection at once (the heartbeat gave up); the socket then reports the loss.
    void abortConnectionOut();
    void signalCallRollStart(const QString &text);
    void signalCallRollResponse(const QString &text);
    void signalPraiseMessage(const QString &who, const QString &first, const QString &second);
    void signalEncrptUser(bool flag);
    void signalEncrptionMsg(const QString &userId, bool flag);
    void signalCreateClassOK(const QString &text);
    void signalIntegralResult(const QString &text);
    void signalCreateClassProtocol(const QString &message);
    void signalHttpPictureMsg(const QString &text);
    void signalAliyunShare();
    void serverFileNone(const QString &text);
    void signalVideoMsg(const QString &text);
    void signalStuCheckVideo(const QString &text);
    // Classroom traffic forwarded by the server (type 11), decoded from its packets.
    void readChatMessage(const ChatMessage &message);
    void readPPtMessage(const PPtMessage &message, GlobalEnum::PPMFromType from);
    void readCtrlMessage(const CtrlMessage &message);
    void readStreamMediaMessage(const StreamMediaMessage &message);
    void readDeviceMessage(const DeviceMessage &message);
    void readVideoCourseMessage(const VideoCourseMessage &message, GlobalEnum::PPMFromType from);

public slots:
    void readMessageIn(const QString &line);
    void sockNewConnectOut(const QString &address, ushort port, QThread *thread);
    void sockDisConnectOut(const QString &address, ushort port, QThread *thread);
    void sendHeartBeatIn(bool ok);
    void connectToServerError();
    bool sendCreateTeachClass(const QString &text);

private:
    void initial();

    // Reply handlers; each takes the message (the line without its framing).
    void recvConnectRSP(const QString &message);
    void recvBeatRSP(const QString &message);
    void recvCreateClass(const QString &message);
    void recvEnterClass(const QString &message);
    void recvClassTable(const QString &message);
    void recvStartClass(const QString &message);
    void recvQuestion(const QString &message);
    void recvStreamIdResult(const QString &message);
    void recvIntegralResult(const QString &message);
    void recvClassRequest(const QString &message);
    void recvSubjectRequest(const QString &message);
    void recvQuitRequest(const QString &message);
    void recvAliyunAddress(const QString &message);
    void recvTeacherAssistantRequest(const QString &message);

    // Parses a JSON array into one map per object. Each object gets a map of its own, so a key
    // one entry lacks keeps the record's default instead of the previous entry's value.
    bool jsonToList(const QString &text, QList<QVariantMap> &out);

    // Fills the template with the values and emits it, unless a value would break the line.
    bool sendLine(const char *sender, const QString &lineTemplate, const QStringList &values,
                  const QStringList &secretNames = QStringList());
    bool sendIfConnected(const char *sender, const QString &lineTemplate,
                         const QStringList &values);
    bool checkConnected() const;
    bool checkTeacher(const QString &detail) const;
    void restartBeatClock();
    int beatClockElapsed() const;

    // Server-forward lines (socketclientmanagerforward.cpp).
    static void registerForwardMetaTypes();
    void recvServerForward(const QString &message);
    void recvForwardPacket(const QString &message, const QString &packet);

    GlobalEnum::UserType m_userType;
    SocketClient *m_socket = nullptr;
    QString m_serverHost;
    quint16 m_serverPort = 0;
    bool m_connected = false;
    quint8 m_missedBeats = 0;
    // Set when the heartbeat gave the link up; cleared by the next connection.
    bool m_beatGivenUp = false;
    std::function<qint64()> m_now;
    qint64 m_beatClockStart = 0;
    int m_elapsed = 0;
    qint64 m_chatClockStart = 0;
    QString m_account;
    QString m_password;
    QString m_questionId;
    unsigned int m_socketThreadId = 0;
};
