#pragma once

#include <QList>
#include <QObject>
#include <QString>

class PullUserInfo;
class PullUserInfoHash;

// Keeps the meeting panel's two chosen pictures: the main picture (a listener's view of the
// host) and the sub picture (the participant the lecturer chose). Each holds one participant;
// choosing another replaces it. On the lecturer's side every sub-picture choice and its end is
// announced to the class. Shares the pull records with the rotation. GUI thread only.
class ManualPullEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualPullEngine)

public:
    ManualPullEngine(PullUserInfoHash &table, const unsigned int showMax, QObject *parent);
    ~ManualPullEngine() override;

    // Tells a participant who joined late which sub picture runs (lecturer only).
    void sendLateState(const QString &uid) const;
    const QList<QString> &showQueue() const { return *showUserIdQueue; }

public slots:
    void startPullStreamIn(const QString &uid, const bool isMain);
    void stopPullStreamIn(const QString &uid);
    void stopManualPullIn(const bool isMain);
    void insertShowQueueIn(const QString &uid);

signals:
    void startPullStreamOut(QString uid);
    void stopPullStreamOut(QString uid);
    void pullStreamChangeOut(QString fromUserId, QString toUserId, bool isAuto, bool isMain);
    void pullStreamNoneOut();
    void autoToManualOut(QString uid);
    void playAudioChangeOut(QString uid, bool on);

private:
    void initial();
    void choosePullExit(PullUserInfo *info, const bool isMain);
    void hideToShow(PullUserInfo *info, const bool isMain);
    void showToHide(PullUserInfo *from, PullUserInfo *to, const bool isMain);
    void startPullStream(PullUserInfo *info, const bool isMain);
    void takeOverFromRotation(PullUserInfo *info, const bool isMain);
    void switchSoundOn(PullUserInfo *info);
    void enterChosenPicture(PullUserInfo *info, const bool isMain);
    void stopPullStream(PullUserInfo *info, const bool isEnd);
    void checkPullNone();
    void insertShowUserIdQueue(const QString &uid);
    void sendStartPullSubStream(const PullUserInfo *info) const;
    void sendStartPullSubStream(const QString &uid, const PullUserInfo *info) const;
    void sendStopPullSubStream(const QString &uid) const;

    bool isLect;
    unsigned int showMax;
    PullUserInfoHash &table;
    QList<QString> *showUserIdQueue = nullptr;
};
