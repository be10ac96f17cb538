/*
 * Parses presence lines from the class server into g_userInfoHash records and the teacher list,
 * then emits signals per user. A line is split on tabs and its JSON array is turned into records.
 * Each record is either a relative account, which only toggles the badge of a user already stored,
 * or an own account, which is merged with any stored record. Full lists and arrivals then split
 * own accounts into the lecturer, further teachers (type "5") kept in g_teacherInfoList, and
 * students. Departures mark the stored user offline with the camera off, or clear the relative
 * badge.
 */
#include "userinfo/userinfomanager.h"

#include "container/userinfohash.h"
#include "utils/globalfunc.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"

UserInfoManager g_userInfoManager;
QList<UserInfo> g_teacherInfoList;

namespace {

const QString kUserId = QStringLiteral("userId");
const QString kAccountId = QStringLiteral("accountId");
const QString kUserName = QStringLiteral("userName");
const QString kUserType = QStringLiteral("userType");

QString text(const QMap<QString, QVariant> &record, const QString &key)
{
    return record.value(key).toString();
}

} // namespace

UserInfoManager::UserInfoManager(QObject *parent)
    : QObject(parent)
{
}

UserInfoManager::~UserInfoManager() = default;

void UserInfoManager::slotProtocolAnalysis(const QString &line)
{
    LOG_ENTRY(Debug);
    // Empty fields are kept so that the field count alone picks the form; for example, a line with
    // an empty middle field still counts as three fields and matches neither three-field form.
    const QStringList fields = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    enum { FullList, Arrivals, Departures } form;
    QString array;
    if (fields.size() == 2) {
        form = FullList;
        array = fields.at(1);
    } else if (fields.size() == 3 && fields.at(1) == QLatin1String("0")) {
        form = Arrivals;
        array = fields.at(2);
    } else if (fields.size() == 3 && fields.at(1) == QLatin1String("1234567")) {
        form = Departures;
        array = fields.at(2);
    } else {
        return;
    }
    RecordList records;
    // A payload that does not parse drops the whole line silently.
    if (!StringUtil::jsonToList(array, records))
        return;
    switch (form) {
    case FullList:
        userListIn(records);
        break;
    case Arrivals:
        usersArrivedIn(records);
        break;
    case Departures:
        usersLeftIn(records);
        break;
    }
}

bool UserInfoManager::relativeOnlineIn(const Record &record)
{
    // A missing isMainAccount reads as 0, so such a record is treated as a relative too.
    if (record.value(QStringLiteral("isMainAccount")).toUInt() != 0)
        return false;
    const QString userId = text(record, kUserId);
    UserInfo stored;
    // A relative of someone we do not know is skipped (selectUserInfo would warn).
    if (g_userInfoHash.containsUserInfo(userId) && g_userInfoHash.selectUserInfo(userId, stored)) {
        stored.setRelativeOnline(true);
        stored.setAccountId(text(record, kAccountId));
        stored.createHeadPixmap();
        g_userInfoHash.insertUserInfo(stored);
        emit signalRelativeInfoOnline(stored);
    }
    // Returns true even for an unknown user, so a relative record is never handled as an own
    // account.
    return true;
}

bool UserInfoManager::ownAccountOnline(const Record &record, bool arrival,
                                       const char *duplicateWarning, UserInfo &userInfo)
{
    const QString userId = text(record, kUserId);
    // When selectUserState reports the id, the record is rejected, so a repeated online report
    // makes no new entry and the caller sends no signal.
    if (g_userInfoHash.selectUserState(userId)) {
        qWarning().noquote() << duplicateWarning << userId;
        return false;
    }
    userInfo = UserInfo(userId, text(record, kUserName), text(record, kUserType));
    // A returning user keeps the name, type and classroom state stored for them.
    if (g_userInfoHash.containsUserInfo(userId))
        g_userInfoHash.selectUserInfo(userId, userInfo);
    // Class fields, online state and login device always come from the record, even over a stored
    // record.
    userInfo.setClassCode(text(record, QStringLiteral("classCode")));
    userInfo.setClassName(text(record, QStringLiteral("className")));
    userInfo.setOnline(true);
    userInfo.setLoginDevice(record.value(QStringLiteral("loginDevice")).toInt());
    // Only arrivals compute initials; a full-list entry keeps whatever is already stored, or none.
    if (arrival)
        userInfo.setNameInitials(StringUtil::pinyinInitials(text(record, kUserName)));
    userInfo.createHeadPixmap();
    g_userInfoHash.insertUserInfo(userInfo);
    return true;
}

void UserInfoManager::addTeacher(const UserInfo &userInfo, bool lecturer)
{
    if (g_teacherInfoList.contains(userInfo))
        return;
    // Further teachers go right behind index 0: [L, T1] plus T2 gives [L, T2, T1]; in an empty
    // list the first one lands at 0.
    if (lecturer)
        g_teacherInfoList.insert(0, userInfo);
    else
        g_teacherInfoList.insert(qMin(1, g_teacherInfoList.size()), userInfo);
    emit signalTeacherInfoList(g_teacherInfoList);
}

void UserInfoManager::userListIn(const QList<Record> &records)
{
    QList<UserInfo> online;
    for (const Record &record : records) {
        if (relativeOnlineIn(record))
            continue;
        UserInfo userInfo;
        if (ownAccountOnline(record, false, "group user online error", userInfo))
            online.append(userInfo);
    }

    QList<UserInfo> students;
    // Unlike arrivals, a full list reports every own account through signalUserInfoOnline and
    // signalUserIdOnline, the teachers and the lecturer included.
    for (const UserInfo &userInfo : qAsConst(online)) {
        const QString userId = userInfo.getUserId();
        emit signalUserInfoOnline(userInfo);
        emit signalUserIdOnline(userId);
        if (GlobalFunc::isUserLect(userId)) {
            emit signalLectInfoOnline(userInfo);
            emit signalLectInfoFirst(userInfo);
            emit signalLectIdOnline(userId);
            emit signalLectIdFirst(userId);
            addTeacher(userInfo, true);
        } else if (userInfo.getUserType() == QLatin1String("5")) {
            addTeacher(userInfo, false);
        } else {
            students.append(userInfo);
        }
    }
    // Sent once per full list, even when the list holds no students.
    emit signalUserInfoList(students);
}

void UserInfoManager::usersArrivedIn(const QList<Record> &records)
{
    for (const Record &record : records) {
        if (relativeOnlineIn(record))
            continue;
        UserInfo userInfo;
        if (!ownAccountOnline(record, true, "single user online error", userInfo))
            continue;
        const QString userId = userInfo.getUserId();
        if (GlobalFunc::isUserLect(userId)) {
            emit signalLectInfoOnline(userInfo);
            emit signalLectInfoLate(userInfo);
            emit signalLectIdOnline(userId);
            emit signalLectIdLate(userId);
            addTeacher(userInfo, true);
        } else if (userInfo.getUserType() == QLatin1String("5")) {
            addTeacher(userInfo, false);
        } else {
            emit signalUserInfoOnline(userInfo);
            emit signalUserInfoLate(userInfo);
            emit signalUserIdOnline(userId);
            emit signalUserIdLate(userId);
        }
    }
}

void UserInfoManager::usersLeftIn(const QList<Record> &records)
{
    for (const Record &record : records) {
        const QString userId = text(record, kUserId);
        UserInfo stored;
        // Departures of ids that were never stored are ignored.
        if (!g_userInfoHash.containsUserInfo(userId) || !g_userInfoHash.selectUserInfo(userId, stored))
            continue;

        // Only a named relative account can match; an absent account id is the user's own.
        const QString accountId = text(record, kAccountId);
        if (!accountId.isEmpty() && accountId == stored.getAccountId()) {
            stored.setRelativeOnline(false);
            stored.createHeadPixmap();
            g_userInfoHash.insertUserInfo(stored);
            emit signalRelativeInfoOffline(stored);
            continue;
        }

        // The signals go out even when the user was already offline; the mismatch is only logged.
        const bool wasOnline = stored.getOnline();
        stored.setOnline(false);
        stored.setCameraOn(false);
        stored.setCameraEnabled(0);
        g_userInfoHash.insertUserInfo(stored);
        emit signalUserInfoOffline(stored);
        emit signalUserIdOffline(userId);
        // The hand-up signal carries false, so listeners are told the leaver's hand is down.
        emit signalUserInfoOfflineHandUp(userId, false);
        if (GlobalFunc::isUserLect(userId)) {
            emit signalLectInfoOffline(stored);
            emit signalLectIdOffline(userId);
        }
        if (!wasOnline)
            qWarning().noquote() << "user offline error" << userId;
    }
}
