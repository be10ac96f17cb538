/*
 * Builds JSON presence text for the user-info tests and records what a UserInfoManager emits in
 * reply. The PresenceJson helpers produce user and relative objects and wrap them in an array,
 * which a test sends as a presence line. PresenceLog, connected to the manager before that,
 * appends one "name(argument)" entry per signal to names in emission order, and also keeps the
 * user lists and relative records those signals carried. A test clears names between lines so that
 * it compares only what the latest line caused.
 */
#pragma once

#include "userinfo/userinfomanager.h"

#include <QObject>
#include <QStringList>

namespace PresenceJson {

// All four placeholders are filled in one QString::arg call, so a % inside a value is not
// substituted again. Because %4 sits right after the last field and before the closing brace,
// extra must start with a comma, as ",\"x\":1"; the empty default leaves the object unchanged.
inline QString user(const QString &id, const QString &name, const QString &type,
                    const QString &extra = QString())
{
    return QStringLiteral(R"({"userId":"%1","userName":"%2","userType":"%3","classCode":"c1",)"
                          R"("className":"一班","loginDevice":2,"isMember":0,"isMainAccount":1%4})")
        .arg(id, name, type, extra);
}

inline QString relative(const QString &id, const QString &account)
{
    // Unlike user(), the object carries an accountId; presenceLines expects entries of this form
    // to raise the relative signals instead of the user ones.
    return QStringLiteral(R"({"userId":"%1","accountId":"%2","userName":"家长","userType":"1"})")
        .arg(id, account);
}

inline QString array(const QStringList &objects)
{
    // An empty list gives "[]".
    return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace PresenceJson

// Records every signal of the manager, in order, as "name(first argument)".
class PresenceLog : public QObject
{
    Q_OBJECT

public:
    explicit PresenceLog(UserInfoManager *m)
    {
        // Each factory takes the log name and returns the slot for one signal shape; name points
        // at a string literal, so the captured pointer stays valid.
        auto info = [this](const char *name) {
            return [this, name](const UserInfo &u) { add(name, u.getUserId()); };
        };
        auto id = [this](const char *name) {
            return [this, name](const QString &uid) { add(name, uid); };
        };
        auto list = [this](const char *name) {
            return [this, name](const QList<UserInfo> &users) {
                QStringList ids;
                for (const UserInfo &u : users)
                    ids << u.getUserId();
                add(name, ids.join(QLatin1Char(',')));
                // The whole records are kept next to the id summary, so a test can inspect fields
                // the names entry leaves out.
                lists.append(users);
            };
        };
        // Every connection uses this log as context object, so Qt removes them when the log is
        // destroyed, even if the manager lives on.
        connect(m, &UserInfoManager::signalUserInfoList, this, list("UserInfoList"));
        connect(m, &UserInfoManager::signalTeacherInfoList, this, list("TeacherInfoList"));
        connect(m, &UserInfoManager::signalUserInfoOnline, this, info("UserInfoOnline"));
        connect(m, &UserInfoManager::signalUserIdOnline, this, id("UserIdOnline"));
        connect(m, &UserInfoManager::signalUserInfoLate, this, info("UserInfoLate"));
        connect(m, &UserInfoManager::signalUserIdLate, this, id("UserIdLate"));
        connect(m, &UserInfoManager::signalUserInfoOffline, this, info("UserInfoOffline"));
        connect(m, &UserInfoManager::signalUserIdOffline, this, id("UserIdOffline"));
        connect(m, &UserInfoManager::signalUserInfoOfflineHandUp, this,
                [this](const QString &uid, bool up) {
                    // The flag follows the id after a comma, as
                    // "UserInfoOfflineHandUp(pl-s2,false)".
                    add("UserInfoOfflineHandUp", uid + (up ? ",true" : ",false"));
                });
        connect(m, &UserInfoManager::signalLectInfoOnline, this, info("LectInfoOnline"));
        connect(m, &UserInfoManager::signalLectIdOnline, this, id("LectIdOnline"));
        connect(m, &UserInfoManager::signalLectInfoFirst, this, info("LectInfoFirst"));
        connect(m, &UserInfoManager::signalLectIdFirst, this, id("LectIdFirst"));
        connect(m, &UserInfoManager::signalLectInfoLate, this, info("LectInfoLate"));
        connect(m, &UserInfoManager::signalLectIdLate, this, id("LectIdLate"));
        connect(m, &UserInfoManager::signalLectInfoOffline, this, info("LectInfoOffline"));
        connect(m, &UserInfoManager::signalLectIdOffline, this, id("LectIdOffline"));
        connect(m, &UserInfoManager::signalRelativeInfoOnline, this,
                [this](const UserInfo &u) {
                    add("RelativeInfoOnline", u.getUserId());
                    // Online and offline relative records go into the same list, in arrival order.
                    relatives.append(u);
                });
        connect(m, &UserInfoManager::signalRelativeInfoOffline, this,
                [this](const UserInfo &u) {
                    add("RelativeInfoOffline", u.getUserId());
                    relatives.append(u);
                });
    }

    QStringList names;
    QList<QList<UserInfo>> lists;
    QList<UserInfo> relatives;

private:
    void add(const char *name, const QString &arg)
    {
        // A list of several users reads as "UserInfoList(a,b)", and an empty one as
        // "UserInfoList()".
        names << QStringLiteral("%1(%2)").arg(QLatin1String(name), arg);
    }
};
