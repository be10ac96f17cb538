#pragma once

#include "message/ctrlmessage.h"

#include <QObject>
#include <QString>

class LatePersonHash;
class QTimer;

// The late joiner's catch-up in counted stages (course files, courseware strokes, board
// strokes). On the lecturer's side it answers each joiner and asks the course area to send a
// stage's items, announcing how many went out; on any other side it asks for the catch-up,
// counts what arrives and confirms each stage once its count is reached. GUI thread only.
class LateCtrlManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LateCtrlManager)
public:
    // A catch-up that makes no progress for this long ends (the joiner may ask once more).
    static constexpr int defaultTimeoutMs = 60000;

    explicit LateCtrlManager(QObject *parent = nullptr);
    ~LateCtrlManager() override;

    void readCtrlMessage(const CtrlMessage &message);
    bool sendCtrlMessageToPerson(const QString &pid, const CtrlMessage &message);

    void setTimeoutMs(int ms);
    // Joiner side: counting items of a running catch-up.
    bool isCounting() const { return counting; }
    int getLateCount() const { return lateCount; }
    int getLateCountSum() const { return lateCountSum; }
    int getStage() const { return stage; }
    const LatePersonHash *personTable() const { return personHash; }

public slots:
    void slotLateMessageStart();
    void slotLateCountInc(CtrlMessage::LateCtrlType type);

signals:
    void signalLateCountInc(CtrlMessage::LateCtrlType type);
    void signalSendFileLate(QString pid, quint32 &count);
    void signalSendDrawLate(QString pid, quint32 &count);
    void signalSendBoardLate(QString pid, quint32 &count);
    void signalSendStatusLate(QString pid);
    void signalChangeUIType(int type);
    // Joiner side: the catch-up stopped without finishing (the stage it was waiting for).
    void signalLateTimeout(int stage);

private:
    CtrlMessage message(CtrlMessage::CtrlMessageType type) const;
    CtrlMessage stageMessage(CtrlMessage::CtrlMessageType type, CtrlMessage::LateCtrlType lct,
                             quint32 count) const;
    void startCounting();
    void stopCounting();
    void completeStageIfDone();
    void sendRequest();
    void onTimeout();
    // Lecturer side.
    void answerRequest(const QString &pid);
    void stageReceived(const QString &pid, const CtrlMessage &received);

    // The id this client signs its messages with.
    static QString ownId();

    LatePersonHash *personHash = nullptr;
    int lateCount = 0;
    int lateCountSum = -1;
    int stage = 0;
    int timeoutMs = defaultTimeoutMs;
    bool counting = false;
    bool requested = false;
    bool retried = false;
    QTimer *timeout;
};
