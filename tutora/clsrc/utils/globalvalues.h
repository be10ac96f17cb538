#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

class SocketClientManager;
class HttpClientManager;

// Login state, service endpoints and the few process-wide values every subsystem reads.
// All are written and read on the GUI thread, except g_pushing (guarded by g_pushingLock).
// Objects of other subsystems (g_connectServerManager, g_userInfoHash, ...) are declared in the
// headers of their own classes.

// Endpoint table: hosts are names or dotted addresses, ports decimal text.
extern QString g_socketHost;
extern QString g_socketPort;
extern QString g_fileHost;
extern QString g_filePort;
extern QString g_crashHost;
extern QString g_crashPort;
extern QString g_httpHost;
extern QString g_httpPort;
extern bool g_autoRecord;

// The logged-in user. The password is held in memory only and never logged.
extern QString g_userId;
extern QString g_userName;
extern QString g_loginAccount;
extern QString g_loginPassword;
extern QString g_accountId;
extern QString g_loginSignId;
extern QString g_userPhone;
extern int g_userType; // GlobalEnum::UserType; -1 until main sets it

// The joined class.
extern QString g_classId;
extern QString g_classTitle;
extern QString g_lessonTitle;
extern QString g_groupId;
extern QString g_className;
extern QString g_lectId;
extern QString g_lectName;
extern int g_parentId;
extern int g_classType; // GlobalEnum::GroupType; -1 until a class is joined
extern QString g_recordId;

// Media servers from the login reply, and the pair chosen for the lesson.
extern QString g_mediaHost;
extern quint16 g_mediaPort;
extern QString g_rtcHost;
extern quint16 g_rtcPort;
extern QString g_lessonMediaHost;
extern quint16 g_lessonMediaPort;

extern double g_scaleFactor;
extern bool g_timeOutOfSync;
extern bool g_boardShown;
extern QString g_machineId;
extern QString g_appName;
extern QString g_appVersion;
extern QString g_logFilePath;
extern QString g_dbName;

extern SocketClientManager *g_socketClientManager;
extern HttpClientManager *g_httpClientManager;

extern bool g_pushing;
extern QMutex g_pushingLock;

// Values that belong to the streaming, recording, courseware, chat and class-list subsystems.
extern QString g_pushStreamId;
extern QString g_shareRtmpUrl;
extern bool g_shareRecording;
extern QString g_recordName;
extern bool g_recordError;
extern QStringList g_noTalkUserList;
extern QList<QPair<QString, QString>> g_chatPictureList; // (local picture path, sender's user id)
// Paths of the chat pictures already added to the courseware.
extern QStringList g_coursePictureList;
extern QString g_defaultFileId;
extern bool g_courseAreaFlag;
extern int g_reviewLessonType;
extern int g_startCount;
extern QString g_pullHost;
extern quint16 g_pullPort;
extern QMutex g_pullOpenLock;
extern bool g_needBind;
// The course area's record of the user's side (lecturer or not), taken when it is built; the
// course managers send their own courseware actions to the class only when it is set.
extern bool g_isLect;
