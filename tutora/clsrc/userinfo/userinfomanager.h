#pragma once

#include "userinfo/userinfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QMap>

// Turns the class server's presence lines into participants of g_userInfoHash and into
// signals for the boards' lists, the teacher list, the video panels, the course area and chat.
class UserInfoManager : public QObject
{
    Q_OBJECT

public:
    explicit UserInfoManager(QObject *parent = nullptr);
    ~UserInfoManager() override;

public slots:
    // "3" TAB array: full list; "3" TAB "0" TAB array: arrivals; "3" TAB "1234567" TAB array:
    // departures. Anything else is ignored.
    void slotProtocolAnalysis(const QString &line);

signals:
    void signalUserInfoList(QList<UserInfo> students);
    void signalTeacherInfoList(QList<UserInfo> teachers);
    void signalUserInfoOnline(UserInfo userInfo);
    void signalUserIdOnline(QString userId);
    void signalUserInfoLate(UserInfo userInfo);
    void signalUserIdLate(QString userId);
    void signalUserInfoOffline(UserInfo userInfo);
    void signalUserIdOffline(QString userId);
    void signalUserInfoOfflineHandUp(QString userId, bool handUp);
    void signalLectInfoOnline(UserInfo userInfo);
    void signalLectIdOnline(QString userId);
    void signalLectInfoFirst(UserInfo userInfo);
    void signalLectIdFirst(QString userId);
    void signalLectInfoLate(UserInfo userInfo);
    void signalLectIdLate(QString userId);
    void signalLectInfoOffline(UserInfo userInfo);
    void signalLectIdOffline(QString userId);
    void signalRelativeInfoOnline(UserInfo userInfo);
    void signalRelativeInfoOffline(UserInfo userInfo);

private:
    using Record = QMap<QString, QVariant>;

    void userListIn(const QList<Record> &records);
    void usersArrivedIn(const QList<Record> &records);
    void usersLeftIn(const QList<Record> &records);
    // A relative account of a known user came online; false for an own account.
    bool relativeOnlineIn(const Record &record);
    // The table entry for an own account coming online, stored; false when already online.
    bool ownAccountOnline(const Record &record, bool arrival, const char *duplicateWarning,
                          UserInfo &userInfo);
    // Puts a teacher into g_teacherInfoList (lecturer first) and reports the list when added.
    void addTeacher(const UserInfo &userInfo, bool lecturer);
};

extern UserInfoManager g_userInfoManager;
// The lecturer at index 0 and further teachers after it, without duplicates.
extern QList<UserInfo> g_teacherInfoList;
