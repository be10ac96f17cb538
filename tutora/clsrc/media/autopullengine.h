#pragma once

#include <QList>
#include <QObject>
#include <QString>

class PullUserInfo;
class PullUserInfoHash;
class QTimer;

// Rotates the meeting's participants through the panel's tiles: every interval it swaps those
// shown longest for those who waited longest and fills free tiles. It only decides: pulls are
// started and stopped by the pull manager, and a swap completes there when the taker's first
// frame arrives, so a tile never goes blank. GUI thread only.
class AutoPullEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoPullEngine)

public:
    static constexpr int defaultInterval = 15000;
    // Picks per pass, whatever the number of tiles.
    static constexpr int maxPicksPerPass = 3;

    AutoPullEngine(PullUserInfoHash &table, const unsigned int showMax, QObject *parent);
    ~AutoPullEngine() override;

    // The rotation period; the next start of the rotation uses it (tests shorten it).
    void setInterval(int ms) { interval = ms; }
    int getInterval() const { return interval; }
    bool isRunning() const;
    const QList<QString> &showQueue() const { return *showUserIdQueue; }

public slots:
    void startAutoPullIn();
    void stopAutoPullIn();
    void stopAutoPullStreamIn(const QString &uid);
    void insertShowQueueIn(const QString &uid);
    void autoStartPullIn();

signals:
    void startPullStreamOut(QString uid);
    void stopPullStreamOut(QString uid);
    void pullStreamChangeOut(QString fromUserId, QString toUserId, bool isAuto, bool isMain);

private:
    void initial();
    void autoPullStream(int index);
    PullUserInfo *selectIdleUserId() const;
    bool verifyIdleUserId(const QString &uid, PullUserInfo **info) const;
    bool choosePullExit(PullUserInfo *info);
    void hideToShow(PullUserInfo *info);
    bool showToHide(PullUserInfo *from, PullUserInfo *to);
    void startPullStream(const QString &uid);
    void stopPullStream(PullUserInfo *info);
    void insertShowUserIdQueue(const QString &uid);

    QTimer *timer = nullptr;
    int interval = defaultInterval;
    unsigned int showMax;
    PullUserInfoHash &table;
    QList<QString> *showUserIdQueue = nullptr;
};
