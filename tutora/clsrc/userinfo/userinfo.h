/*
 * Value record for one classroom participant: identity and class strings, camera, hand, online,
 * mute and relative flags, a praise count and a composed head picture. It is registered as a Qt
 * metatype, so it can travel through QVariant and queued signal connections. The setters only
 * assign. headPicture changes only through setHeadPicture or createHeadPixmap, which callers run
 * after changing the fields it draws from. Equality looks at the user id alone, so list searches
 * and removals can use a record that holds only an id.
 */
#pragma once

#include <QMetaType>
#include <QPixmap>
#include <QString>

// One participant of the joined class with the classroom state the lecturer's views keep.
// Two participants are equal when their user ids are.
class UserInfo
{
public:
    // Needed by Q_DECLARE_METATYPE below, together with the copy members, and by callers that fill
    // a blank record from g_userInfoHash.
    UserInfo();
    UserInfo(const QString &userId, const QString &userName, const QString &userType);
    UserInfo(const UserInfo &other) = default;
    UserInfo &operator=(const UserInfo &other) = default;
    virtual ~UserInfo();

    bool operator==(const UserInfo &other) const { return userId == other.userId; }
    bool operator!=(const UserInfo &other) const { return !(*this == other); }

    // Composes the round face for the user type and mute state, with the relative badge.
    void createHeadPixmap();

    QString getUserId() const { return userId; }
    void setUserId(const QString &value) { userId = value; }
    QString getUserName() const { return userName; }
    void setUserName(const QString &value) { userName = value; }
    QString getUserType() const { return userType; }
    void setUserType(const QString &value) { userType = value; }
    QString getClassCode() const { return classCode; }
    void setClassCode(const QString &value) { classCode = value; }
    QString getClassName() const { return className; }
    void setClassName(const QString &value) { className = value; }
    QString getAccountId() const { return accountId; }
    void setAccountId(const QString &value) { accountId = value; }
    QString getNameInitials() const { return nameInitials; }
    void setNameInitials(const QString &value) { nameInitials = value; }
    int getCameraEnabled() const { return cameraEnabled; }
    void setCameraEnabled(int value) { cameraEnabled = value; }
    int getLoginDevice() const { return loginDevice; }
    void setLoginDevice(int value) { loginDevice = value; }
    QPixmap getHeadPicture() const { return headPicture; }
    void setHeadPicture(const QPixmap &value) { headPicture = value; }
    bool getCameraOn() const { return cameraOn; }
    void setCameraOn(bool value) { cameraOn = value; }
    bool getHandUp() const { return handUp; }
    void setHandUp(bool value) { handUp = value; }
    bool getOnline() const { return online; }
    void setOnline(bool value) { online = value; }
    bool getMuted() const { return muted; }
    void setMuted(bool value) { muted = value; }
    bool getRelativeOnline() const { return relativeOnline; }
    void setRelativeOnline(bool value) { relativeOnline = value; }
    int getPraiseCount() const { return praiseCount; }
    void setPraiseCount(int value) { praiseCount = value; }

private:
    QString userId;
    QString userName;
    QString userType;
    QString classCode;
    QString className;
    QString accountId;
    // Filled on arrival with the pinyin initials of the user name.
    QString nameInitials;
    // Zero means the user has no usable camera: the panel sends a stage request only when this is
    // non-zero.
    int cameraEnabled = 0;
    int loginDevice = 0;
    QPixmap headPicture;
    bool cameraOn = false;
    bool handUp = false;
    bool online = false;
    bool muted = false;
    bool relativeOnline = false;
    int praiseCount = 0;
};

Q_DECLARE_METATYPE(UserInfo)
